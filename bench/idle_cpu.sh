#!/usr/bin/env bash
# Idle CPU: starts the program in a tmux pane, lets it settle on its online screen, then reads
# its own CPU time (utime + stime from /proc) over 10 seconds. Prints the share of one core and
# exits non-zero above 1%.
#   bash bench/idle_cpu.sh [BUILD_DIR]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
dir=$(mktemp -d /tmp/qk-idle.XXXXXX)
sock="qk-idle-$$"
trap 'tmux -L $sock kill-server 2>/dev/null || true; rm -rf "$dir"' EXIT

tmux -L "$sock" -f /dev/null new-session -d -x 80 -y 25 -s qk \
  "cd $dir && QKPATH=$dir exec $build/qk1501 -C"
for _ in $(seq 100); do
  tmux -L "$sock" capture-pane -p -t qk | grep -q "Alt-H=Help" && break
  sleep 0.1
done
pid=$(tmux -L "$sock" list-panes -t qk -F '#{pane_pid}')
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
sleep 1
before=$(ticks)
sleep 10
after=$(ticks)
used=$((after - before))
percent=$(awk -v t="$used" -v hz="$hz" 'BEGIN { printf "%.2f", 100 * t / hz / 10 }')
echo "idle CPU over 10 s: ${percent}% of one core (${used} ticks at ${hz} Hz)"
awk -v p="$percent" 'BEGIN { exit !(p < 1.0) }'
