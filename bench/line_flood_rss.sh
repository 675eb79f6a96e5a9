#!/usr/bin/env bash
# Memory under a flood: the program calls a loopback telnet remote through the built-in modem and
# stays online while the remote sends MB megabytes (500 unless given) of plain text. Prints the
# program's resident memory before, at its highest during, and after the flood, and the rate.
#   bash bench/line_flood_rss.sh [BUILD_DIR] [MB]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
mb=${2:-500}
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d /tmp/qk-flood-rss.XXXXXX)
sock="qk-flood-rss-$$"
remote=
trap '[ -z "$remote" ] || kill $remote 2>/dev/null; tmux -L $sock kill-server 2>/dev/null || true; rm -rf "$dir"' EXIT

python3 "$here/../tests/e2e/hostile_remote.py" "$dir" 2>"$dir/remote.err" &
remote=$!
for _ in $(seq 100); do [ -e "$dir/port" ] && break; sleep 0.05; done
port=$(cat "$dir/port")

screen() { tmux -L "$sock" capture-pane -p -t qk; }
wait_for() {
  local text=$1 limit=$2 i
  for ((i = 0; i < limit * 10; i++)); do
    screen | grep -qF -- "$text" && return 0
    sleep 0.1
  done
  echo "did not see '$text' within ${limit}s" >&2
  exit 1
}
type_line() { tmux -L "$sock" send-keys -t qk "$1" Enter; }

mkdir -p "$dir/home"
tmux -L "$sock" -f /dev/null new-session -d -x 80 -y 25 -s qk \
  "cd $dir && ASAN_OPTIONS=quarantine_size_mb=4 QKPATH=$dir/home exec $build/qk1501 -C"
wait_for "Alt-H=Help" 30
pid=$(tmux -L "$sock" list-panes -t qk -F '#{pane_pid}')
rss() { awk '/^VmRSS/ {print $2}' "/proc/$pid/status"; }

type_line "ATDT 127.0.0.1:$port"
wait_for "CONNECT" 20
type_line "flood 1"
wait_for "FLOOD DONE" 60
tmux -L "$sock" send-keys -t qk M-w
sleep 0.5
before=$(rss)
peak=$before
start=$(date +%s.%N)
type_line "flood $mb"
while ! screen | grep -qF "FLOOD DONE"; do
  now=$(rss)
  [ "$now" -gt "$peak" ] && peak=$now
  sleep 0.2
done
end=$(date +%s.%N)
after=$(rss)
[ "$after" -gt "$peak" ] && peak=$after
awk -v b="$before" -v p="$peak" -v a="$after" -v mb="$mb" -v s="$start" -v e="$end" 'BEGIN {
  printf "flood of %d MB in %.1f s (%.1f MB/s)\n", mb, e - s, mb / (e - s)
  printf "RSS before %.1f MB, highest during %.1f MB, after %.1f MB (growth %.1f MB)\n",
    b / 1024, p / 1024, a / 1024, (p - b) / 1024
}'
