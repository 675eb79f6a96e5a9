#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Runs apt-get as root, or through
# sudo for an ordinary user. Safe to run again: installed packages are left alone.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libncurses-dev googletest libgtest-dev libgmock-dev libbenchmark-dev
  libvterm-dev libsodium-dev
  clang
  tmux socat telnet lrzsz gkermit expect iproute2
  python3-xmodem
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "setup: run as root or install sudo to install: ${missing[*]}" >&2; exit 1; }
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
