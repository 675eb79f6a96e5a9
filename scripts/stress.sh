#!/usr/bin/env bash
# Runs the built test suite again and again in the two conditions that shake out order and
# timing faults: every test pinned to one CPU, and all tests at once while every core is kept
# busy by a load. Stops at the first failing round and leaves ctest's log in the build directory.
#   bash scripts/stress.sh [ROUNDS] [BUILD_DIR] [CTEST_ARGS...]
# ROUNDS defaults to 10; BUILD_DIR to build (made by scripts/test.sh). Further arguments go to
# ctest, for instance -R Transfer to repeat one part of the suite.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-10}
build=${2:-build}
shift $(($# < 2 ? $# : 2))
[ -d "$build" ] || { echo "stress: no build directory $build (run scripts/test.sh first)" >&2; exit 1; }

cores=$(nproc)
load_pids=()
stop_load() {
  [ ${#load_pids[@]} -eq 0 ] || kill "${load_pids[@]}" 2>/dev/null || true
  load_pids=()
}
trap stop_load EXIT

run_round() {
  local name=$1 round=$2
  shift 2
  if ! "$@" >"$build/stress-$name.log" 2>&1; then
    echo "stress: round $round $name FAILED; see $build/stress-$name.log" >&2
    grep -E "\(Failed\)|\(Timeout\)|\*\*\*" "$build/stress-$name.log" >&2 || true
    exit 1
  fi
  echo "stress: round $round $name passed"
}

for ((r = 1; r <= rounds; r++)); do
  run_round pinned "$r" taskset -c 0 ctest --test-dir "$build" --timeout 1200 "$@"
  for ((c = 0; c < cores; c++)); do
    # A busy loop per core that ends by itself, so that a killed script leaves nothing behind.
    timeout 3600 sh -c 'while :; do :; done' &
    load_pids+=($!)
  done
  run_round loaded "$r" ctest --test-dir "$build" -j "$cores" --timeout 1200 "$@"
  stop_load
done
echo "stress: $rounds rounds passed pinned to one CPU and loaded"
