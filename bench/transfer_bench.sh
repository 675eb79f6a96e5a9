#!/usr/bin/env bash
# Block-protocol speed: MEGABYTES of random data over a socat pty pair, each pairing timed in the
# same run. Our sender to rx against sx to rx (Xmodem-1k), our Ymodem batch sender to rb against
# sb to rb, and our receiver against rx with sx -k sending. Prints the seconds of each and the
# ratio of lrzsz's time to ours (1.0 or more: ours at least as fast).
#   bash bench/transfer_bench.sh [BUILD_DIR] [MEGABYTES]
# BUILD_DIR must be configured with -DQK_BENCH=ON; transfer_tool is built if missing.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
mb=${2:-10}
for p in socat sx rx sb rb; do
  command -v $p >/dev/null || { echo "$p is not installed" >&2; exit 2; }
done
cmake --build "$build" --target transfer_tool >/dev/null
tool=$(find "$build" -name transfer_tool -type f -perm -u+x | head -1)

work=$(mktemp -d)
socat_pid=
cleanup() { [ -n "$socat_pid" ] && kill "$socat_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
cd "$work"
socat pty,raw,echo=0,link=a pty,raw,echo=0,link=b 2>/dev/null &
socat_pid=$!
for i in $(seq 100); do [ -e a ] && [ -e b ] && break; sleep 0.05; done
head -c $((mb * 1024 * 1024)) /dev/urandom > DATA.BIN
mkdir -p in

# $1 = receiving command (run in ./in on pty b), $2 = sending command (on pty a); prints seconds
# from the sender's start to the receiver's end. The sender starts first, as a user starts the
# upload before the download: a start character sent before the sender listens is lost, and the
# receiver's retry would be timed instead of the transfer.
timed() {
  rm -f in/*
  local start end
  start=$(date +%s.%N)
  eval "$2" &
  local spid=$!
  sleep 0.2
  (cd in && eval "$1")
  wait $spid || true
  end=$(date +%s.%N)
  cmp -n $((mb * 1024 * 1024)) DATA.BIN in/DATA.BIN >/dev/null || echo "  (copy differs!)" >&2
  echo "$end - $start" | bc
}
ratio() { echo "scale=2; $2 / $1" | bc; }

ours=$(timed "rx -b -c DATA.BIN <../b >../b 2>/dev/null" "'$tool' send F a DATA.BIN")
theirs=$(timed "rx -b -c DATA.BIN <../b >../b 2>/dev/null" "sx -b -k DATA.BIN <a >a 2>/dev/null")
echo "Xmodem-1k to rx:     ours ${ours}s  sx ${theirs}s  ratio $(ratio "$ours" "$theirs")"

ours=$(timed "rb -u -y <../b 2>/dev/null | cat >../b" "'$tool' send G a DATA.BIN")
theirs=$(timed "rb -u -y <../b 2>/dev/null | cat >../b" "sb -b DATA.BIN <a >a 2>/dev/null")
echo "Ymodem batch to rb:  ours ${ours}s  sb ${theirs}s  ratio $(ratio "$ours" "$theirs")"

ours=$(timed "'$tool' recv D ../b DATA.BIN" "sx -b -k DATA.BIN <a >a 2>/dev/null")
theirs=$(timed "rx -b -c DATA.BIN <../b >../b 2>/dev/null" "sx -b -k DATA.BIN <a >a 2>/dev/null")
echo "receiving from sx:   ours ${ours}s  rx ${theirs}s  ratio $(ratio "$ours" "$theirs")"
