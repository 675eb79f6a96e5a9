#!/usr/bin/env bash
# Starts the built terminal in its home directory, so that what it receives into the current
# directory (a download path left empty) lands there and never in the checkout. The home
# directory is QKPATH, or ~/.qkkivra; QK_BUILD_DIR names another build directory.
#   bash scripts/start.sh [program options]
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${QK_BUILD_DIR:-$repo/build}" && pwd)
export QKPATH="${QKPATH:-$HOME/.qkkivra}"
mkdir -p "$QKPATH"
cd "$QKPATH"
exec "$build/qk1501" "$@"
