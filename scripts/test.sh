#!/usr/bin/env bash
# Sets up, builds (with AddressSanitizer and UBSan) and runs every test: unit tests, the
# end-to-end runs in tmux and the interop tests with outside programs, then a short run of each
# fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQK_SANITIZE=ON >/dev/null
cmake --build build
jobs=$(nproc)
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600
# A short run of every fuzz target from its seeds, in a clang build of their own (libFuzzer
# needs clang; without it the step is skipped).
if command -v clang++ >/dev/null; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQK_FUZZ=ON -DQK_SANITIZE=ON >/dev/null
  cmake --build build-fuzz --target fuzz_targets
  ctest --test-dir build-fuzz -L fuzz --output-on-failure -j "$jobs"
else
  echo "test: clang++ not found; the fuzz targets' short runs are skipped"
fi
