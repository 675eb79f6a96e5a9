#!/usr/bin/env bash
# Terminal flood: MEGABYTES of coloured, scrolling ANSI text (bench/flood_remote.py) reach an
# 80 x 25 tmux pane three ways: the program calling a loopback telnet server with ATDT, cat of
# the same bytes, and telnet to the same server. Each run is timed from the key that starts it to
# the moment its final screen ("FLOOD END") stands in the pane; the program's own CPU time
# (utime + stime from /proc) and its count of writes are read over its run. Prints the best of RUNS for each, the
# program's time against cat's, and exits non-zero when that is above 1.2.
#   bash bench/terminal_flood.sh [BUILD_DIR] [MEGABYTES] [RUNS]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
mb=${2:-20}
runs=${3:-3}
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d /tmp/qk-flood.XXXXXX)
sock=
panes=0
remote_pid=
trap '[ -z "$remote_pid" ] || kill "$remote_pid" 2>/dev/null; [ -z "$sock" ] || tmux -L $sock kill-server 2>/dev/null || true; rm -rf "$dir"' EXIT

python3 "$here/flood_remote.py" file "$dir/flood.ans" "$mb"
python3 "$here/flood_remote.py" tcp "$dir" "$mb" &
remote_pid=$!
for _ in $(seq 200); do [ -e "$dir/port" ] && break; sleep 0.05; done
[ -e "$dir/port" ] || { echo "the flood server did not start" >&2; exit 2; }
port=$(cat "$dir/port")
bytes=$(stat -c %s "$dir/flood.ans")
hz=$(getconf CLK_TCK)

pane() { # COMMAND: a fresh 80 x 25 pane running it, on a tmux server of its own
  [ -z "$sock" ] || tmux -L "$sock" kill-server 2>/dev/null || true
  sock="qk-flood-$$-$((panes += 1))"
  tmux -L "$sock" -f /dev/null new-session -d -x 80 -y 25 -s qk "env TERM=screen $*"
  tmux -L "$sock" set-option -g status off >/dev/null
}
screen_text() { tmux -L "$sock" capture-pane -p -t qk; }
keys() { tmux -L "$sock" send-keys -t qk "$@"; }
wait_for() { # TEXT [SECONDS]
  local i
  for ((i = 0; i < ${2:-20} * 50; i++)); do
    screen_text | grep -qF -- "$1" && return 0
    sleep 0.02
  done
  echo "did not see '$1'; the pane shows:" >&2
  screen_text >&2
  exit 2
}
wait_gone() { # TEXT
  local i
  for ((i = 0; i < 1000; i++)); do
    screen_text | grep -qF -- "$1" || return 0
    sleep 0.02
  done
  echo "'$1' stayed on the screen" >&2
  exit 2
}
now() { date +%s.%N; }
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
io() { awk -v k="$1:" '$1 == k {print $2}' "/proc/$2/io"; } # FIELD PID
# timed TEXT KEYS...: seconds from typing KEYS until TEXT stands in the pane.
timed() {
  local text=$1 start
  shift
  start=$(now)
  keys "$@"
  wait_for "$text" 600
  awk -v a="$start" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }'
}
best() { printf '%s\n' "$@" | sort -g | head -1; }

qk_times=() qk_cpu=() qk_writes=() cat_times=() telnet_times=()
for ((r = 0; r < runs; r++)); do
  mkdir -p "$dir/home"
  pane "bash -c 'cd $dir && QKPATH=$dir/home exec $build/qk1501'"
  wait_for "Phone Dir:"
  keys Escape
  wait_gone "Phone Dir:"
  wait_gone "Initializing Modem"
  pid=$(tmux -L "$sock" list-panes -t qk -F '#{pane_pid}')
  keys "ATDT 127.0.0.1:$port" Enter
  wait_for "CONNECT"
  sleep 0.5
  before=$(ticks "$pid")
  writes_before=$(io syscw "$pid")
  qk_times+=("$(timed "FLOOD END" go Enter)")
  used=$(($(ticks "$pid") - before))
  qk_cpu+=("$(awk -v t="$used" -v hz="$hz" 'BEGIN { printf "%.2f", t / hz }')")
  qk_writes+=("$(($(io syscw "$pid") - writes_before))")

  pane "bash --norc --noprofile"
  sleep 0.3
  keys "clear" Enter
  sleep 0.3
  cat_times+=("$(timed "FLOOD END" "cat $dir/flood.ans" Enter)")

  if command -v telnet >/dev/null; then
    pane "telnet 127.0.0.1 $port"
    wait_for "Escape character"
    sleep 0.3
    telnet_times+=("$(timed "FLOOD END" go Enter)")
  fi
done
tmux -L "$sock" kill-server 2>/dev/null || true

qk=$(best "${qk_times[@]}")
cat_best=$(best "${cat_times[@]}")
ratio=$(awk -v a="$qk" -v b="$cat_best" 'BEGIN { printf "%.2f", a / b }')
echo "flood of $bytes bytes in an 80 x 25 tmux pane, best of $runs"
echo "  qk1501 (ATDT, loopback telnet): ${qk} s   runs: ${qk_times[*]}"
echo "  qk1501 CPU time during the flood: $(best "${qk_cpu[@]}") s   runs: ${qk_cpu[*]}"
echo "  qk1501 writes during the flood (terminal and line): ${qk_writes[*]}"
echo "  cat of the same bytes:          ${cat_best} s   runs: ${cat_times[*]}"
[ ${#telnet_times[@]} -eq 0 ] ||
  echo "  telnet to the same server:      $(best "${telnet_times[@]}") s   runs: ${telnet_times[*]}"
echo "  qk1501 / cat: ${ratio} (goal 1.2 or less)"
awk -v r="$ratio" 'BEGIN { exit !(r <= 1.2) }'
