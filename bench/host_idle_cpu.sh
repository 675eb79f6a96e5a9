#!/usr/bin/env bash
# Idle CPU of host mode: qk1501 --host without a terminal, first waiting for calls, then with a
# telnet caller connected and idle. Reads the program's CPU time (utime + stime from /proc)
# over 10 seconds each; prints the share of one core and exits non-zero above 1% in either.
#   bash bench/host_idle_cpu.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
dir=$(mktemp -d /tmp/qk-hostidle.XXXXXX)
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
pid=
caller=
trap '[ -z "$caller" ] || kill $caller 2>/dev/null; [ -z "$pid" ] || kill $pid 2>/dev/null; rm -rf "$dir"' EXIT

printf 'Idle bench board\r\n' > "$dir/QKSYSID.BBS"
printf 'Menu\r\n' > "$dir/QKMENU.BBS"
(cd "$dir" && QKPATH="$dir" QKCOM1="modem:$port" exec "$build/qk1501" --host </dev/null >/dev/null 2>&1) &
pid=$!
hz=$(getconf CLK_TCK)
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
status=0
measure() {
  sleep 1
  local before after used percent
  before=$(ticks)
  sleep 10
  after=$(ticks)
  used=$((after - before))
  percent=$(awk -v t="$used" -v hz="$hz" 'BEGIN { printf "%.2f", 100 * t / hz / 10 }')
  echo "$1: ${percent}% of one core over 10 s (${used} ticks at ${hz} Hz)"
  awk -v p="$percent" 'BEGIN { exit !(p < 1.0) }' || status=1
}

sleep 6 # the title window and the modem's initialisation
measure "host waiting for calls"

# A caller who logs on as far as the command prompt and then types nothing.
python3 "$here/../tests/e2e/telnet_caller.py" "$port" "$dir/transcript" "expect:display ANSI" \
  'send:n\r' "expect:FIRST name" 'send:Idle\r' "expect:LAST name" 'send:Caller\r' \
  "expect:Idle Caller?" 'send:y\r' "expect:Enter command" "readyfile:$dir/at-prompt" hold:60 \
  >/dev/null &
caller=$!
for _ in $(seq 300); do [ -e "$dir/at-prompt" ] && break; sleep 0.1; done
[ -e "$dir/at-prompt" ] || { echo "the caller never reached the prompt"; exit 1; }
measure "caller idle at the command prompt"
exit $status
