#!/usr/bin/env bash
# Sets up, builds and starts the terminal. With nothing configured, COM1 is the built-in modem,
# so no hardware is needed: type ATDT host:port on the online screen to call a telnet BBS.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQK_SANITIZE=OFF >/dev/null
cmake --build build
exec bash scripts/start.sh "$@"
