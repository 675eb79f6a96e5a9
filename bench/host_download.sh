#!/usr/bin/env bash
# A caller's Ymodem batch download through the telnet link, against lrzsz on a pty pair, in one
# run: the unattended host (qk1501 --host) offers MEGABYTES of random data; a caller logs on over
# loopback telnet and takes it with lrzsz's rb bridged onto the connection by
# tests/e2e/telnet_caller.py, started the moment the ready notice is read. Against it, sb -k to
# rb over a socat pty pair. RUNS of each, taking turns; each timed from the receiver's start to
# its end. Prints the medians (and the slowest), the ratio (lrzsz's time over ours: 1.0 or more
# means ours is as fast) and the host's CPU seconds in the call.
#   bash bench/host_download.sh [BUILD_DIR] [MEGABYTES] [RUNS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
mb=${2:-50}
runs=${3:-3}
for p in socat sb rb python3 ss; do
  command -v $p >/dev/null || { echo "$p is not installed" >&2; exit 2; }
done
[ -x "$build/qk1501" ] || { echo "no $build/qk1501" >&2; exit 2; }

# The e2e helpers start the node and know the logon steps; they also clean up at exit.
source "$here/../tests/e2e/lib/tmux.sh" "$build"
source "$here/../tests/e2e/lib/host.bash"
home="$E2E_DIR/home"
files="$E2E_DIR/files"
mkdir -p "$files" "$E2E_DIR/peer"
node_home "$home" 1
board_files "$home"
printf ' %s Bench files\r\n' "$files" > "$home/QKDIR.BBS"
head -c $((mb * 1024 * 1024)) /dev/urandom > "$files/BIG.BIN"
ln "$files/BIG.BIN" "$E2E_DIR/peer/BIG.BIN"
port=$(free_port)
start_host "$home" "$port"
wait_listening "$port"

cpu_ticks() { awk '{print $14 + $15}' "/proc/$HOST_PID/stat"; }
hz=$(getconf CLK_TCK)

# ours N: one call that downloads the file; prints the seconds rb ran and the host's CPU.
ours() {
  local into="$E2E_DIR/in$1" before after steps
  rm -rf "$into" && mkdir -p "$into"
  # A new caller each run: his first call has the day's minutes, which the estimate at the
  # nominal 19200 bps needs for 50 MB.
  local names=(Alpha Bravo Charlie Delta Echo Foxtrot Golf Hotel India Juliet Kilo Lima Mike)
  mapfile -t steps < <(logon_steps Bench "${names[$(($1 % ${#names[@]}))]}")
  before=$(cpu_ticks)
  python3 "$CALLER" "$port" "$E2E_DIR/call$1" "${steps[@]}" "send:D\\r" \
    "expect:Select a protocol" "send:B\\r" "expect:Enter filename:" "send:BIG.BIN\\r" \
    "expect:Ctrl-X" "cd:$into" "run:rb -u" "exit:0" "expect:Enter command" \
    "${GOODBYE_STEPS[@]}" closed >"$E2E_DIR/call$1.out" ||
    { echo "the call failed: $(cat "$E2E_DIR/call$1.out") $(tail -c 600 "$E2E_DIR/call$1")" >&2
      exit 1; }
  after=$(cpu_ticks)
  cmp -s "$files/BIG.BIN" "$into/BIG.BIN" || { echo "the download differs" >&2; exit 1; }
  rm -rf "$into"
  wait_node 1 "1 HOST MODE" 30
  echo "$(sed -n 's/^--- exit 0 after \([0-9.]*\) s$/\1/p' "$E2E_DIR/call$1.run" | tail -1)" \
    "$(awk -v t=$((after - before)) -v hz="$hz" 'BEGIN { printf "%.2f", t / hz }')"
}

# theirs N: sb -k on one end of a pty pair, rb on the other (its output through cat: rb flushes
# its terminal as it ends and would throw its own last answer away).
theirs() {
  python3 - "$E2E_DIR" "$1" <<'PY'
import os, subprocess, sys, time
work, n = sys.argv[1], sys.argv[2]
a, b = os.path.join(work, "pa" + n), os.path.join(work, "pb" + n)
pair = subprocess.Popen(["socat", "pty,raw,echo=0,link=" + a, "pty,raw,echo=0,link=" + b],
                        stderr=subprocess.DEVNULL)
while not (os.path.exists(a) and os.path.exists(b)):
    time.sleep(0.02)
into = os.path.join(work, "lin" + n)
os.makedirs(into)
fa, fb = os.open(a, os.O_RDWR | os.O_NOCTTY), os.open(b, os.O_RDWR | os.O_NOCTTY)
started = [pair]
try:
    s = subprocess.Popen(["sb", "-k", "BIG.BIN"], stdin=fa, stdout=fa, stderr=subprocess.DEVNULL,
                         cwd=os.path.join(work, "peer"))
    started.append(s)
    time.sleep(0.5)
    t0 = time.monotonic()
    r = subprocess.Popen(["rb", "-u"], stdin=fb, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, cwd=into)
    started.append(r)
    started.append(subprocess.Popen(["cat"], stdin=r.stdout, stdout=fb))
    r.stdout.close()
    r.wait(900)
    seconds = time.monotonic() - t0
    try:
        s.wait(25)  # a sender may linger after the receiver's last answer: that is not timed
    except subprocess.TimeoutExpired:
        pass
finally:
    for p in started:
        if p.poll() is None:
            p.kill()
            p.wait()
ok = open(os.path.join(into, "BIG.BIN"), "rb").read() == open(os.path.join(work, "peer", "BIG.BIN"), "rb").read()
subprocess.run(["rm", "-rf", into])
if not ok:
    sys.exit("lrzsz's download differs")
print("%.3f" % seconds)
PY
}

ours_times=() ours_cpu=() their_times=()
for ((i = 1; i <= runs; i++)); do
  ours "$i" >"$E2E_DIR/ours$i"
  read -r t c <"$E2E_DIR/ours$i"
  ours_times+=("$t")
  ours_cpu+=("$c")
  theirs "$i" >"$E2E_DIR/theirs$i"
  their_times+=("$(cat "$E2E_DIR/theirs$i")")
  echo "run $i: ours $t s (host CPU $c s), lrzsz ${their_times[-1]} s" >&2
done
python3 - "$mb" "${ours_times[*]}" "${ours_cpu[*]}" "${their_times[*]}" <<'PY'
import statistics, sys
mb = int(sys.argv[1])
ours, cpu, theirs = ([float(x) for x in a.split()] for a in sys.argv[2:5])
def show(what, times):
    m = statistics.median(times)
    print("%-44s median %7.2f s (%6.2f MB/s), slowest %7.2f s" % (what, m, mb / m, max(times)))
    return m
o = show("ours: qk1501 --host sends, telnet, rb", ours)
t = show("lrzsz: sb -k to rb over a pty pair", theirs)
print("ratio (lrzsz / ours): %.2f" % (t / o))
print("host CPU in the call: median %.2f s" % statistics.median(cpu))
PY
