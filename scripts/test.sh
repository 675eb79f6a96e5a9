#!/usr/bin/env bash
# Sets up, builds (with AddressSanitizer and UBSan) and runs every test: unit tests, the
# end-to-end runs in tmux and the interop tests with outside programs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQK_SANITIZE=ON >/dev/null
cmake --build build
jobs=$(nproc)
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600
