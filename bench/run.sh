#!/usr/bin/env bash
# Every speed figure users feel, in one run: the terminal during a flood against cat, the block
# transfers against lrzsz (engine and the real program driven by its keys, with CPU times), the
# idle main loop's CPU, the memory of a call that a remote floods, the idle host's CPU, and a
# caller's 50 MB Ymodem batch download through the telnet link against lrzsz on a pty pair.
#   bash bench/run.sh [BUILD_DIR]
# BUILD_DIR is a Release build configured with -DQK_BENCH=ON (made as build-bench when missing).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
if [ ! -d "$build" ]; then
  cmake -S "$here/.." -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQK_BENCH=ON >/dev/null
fi
cmake --build "$build" >/dev/null || exit 1
status=0
for step in "terminal_flood.sh $build" "transfer_bench.sh $build" "idle_cpu.sh $build" \
            "line_flood_rss.sh $build" "host_idle_cpu.sh $build" "host_download.sh $build"; do
  echo "=== bench/${step%% *}"
  # shellcheck disable=SC2086
  bash "$here"/$step || status=1
done
exit $status
