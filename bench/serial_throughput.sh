#!/usr/bin/env bash
# Serial throughput: COUNT bytes go into one pseudo-terminal pair, across to a second pair and
# out of it, first relayed by two SerialPorts (bench/serial_relay.cpp), then by socat copying
# between the same kind of pair. A small Python feeder holds both masters, writes and reads at
# full speed, and times each run. Prints the best of three rates for each and their ratio (the
# goal is 0.8 or better).
#   bash bench/serial_throughput.sh [BUILD_DIR] [MEGABYTES]
# BUILD_DIR must be configured with -DQK_BENCH=ON; serial_relay is built if missing.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
mb=${2:-32}
command -v socat >/dev/null || { echo "socat is not installed" >&2; exit 2; }
cmake --build "$build" --target serial_relay >/dev/null
relay="$build/bench/serial_relay"
[ -x "$relay" ] || relay=$(find "$build" -name serial_relay -type f -perm -u+x | head -1)

run() { # $1 = relay | socat
  python3 - "$1" "$relay" "$mb" <<'PY'
import os, pty, select, subprocess, sys, time, tty
mode, relay, mb = sys.argv[1], sys.argv[2], int(sys.argv[3])
count = mb * 1024 * 1024
m1, s1 = pty.openpty()
m2, s2 = pty.openpty()
for fd in (s1, s2):
    tty.setraw(fd)
n1, n2 = os.ttyname(s1), os.ttyname(s2)
if mode == "relay":
    proc = subprocess.Popen([relay, n1, n2, str(count)], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE)
    proc.stdout.readline()  # "ready": both ports are open
else:
    proc = subprocess.Popen(["socat", "-b", "65536", "-u",
                             "FILE:%s,raw,echo=0" % n1, "FILE:%s,raw,echo=0" % n2])
    time.sleep(0.5)  # socat has no ready signal
os.close(s1)
os.close(s2)
for fd in (m1, m2):
    os.set_blocking(fd, False)
block = bytes(range(256)) * 256
sent = got = 0
start = time.monotonic()
while got < count:
    want_write = [m1] if sent < count else []
    r, w, _ = select.select([m2], want_write, [], 10)
    if not r and not w:
        sys.exit("stalled after %d bytes" % got)
    if w:
        try:
            sent += os.write(m1, block[: min(len(block), count - sent)])
        except BlockingIOError:
            pass
    if r:
        try:
            got += len(os.read(m2, 65536))
        except BlockingIOError:
            pass
elapsed = time.monotonic() - start
if proc.stdin:
    proc.stdin.close()
proc.terminate()
proc.wait()
print("%.1f" % (count / elapsed / 1e6))
PY
}

# The machine may be shared: the best of three runs each, taken in turns.
best() { awk -v a="$1" -v b="$2" 'BEGIN { print (a > b ? a : b) }'; }
ours=0
theirs=0
for _ in 1 2 3; do
  ours=$(best "$ours" "$(run relay)")
  theirs=$(best "$theirs" "$(run socat)")
done
echo "SerialPort relay: ${ours} MB/s"
echo "socat:            ${theirs} MB/s"
awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "ratio: %.2f (goal >= 0.80)\n", a / b }'
