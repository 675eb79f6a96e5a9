#!/usr/bin/env bash
# Block-protocol speed against lrzsz, MEGABYTES of random data over socat pty pairs. Four
# pairings, each run RUNS times with ours and lrzsz's taking turns, timed from the receiver's
# start to the receiver's end (a sender lingering after the last answer is not timed):
#   Xmodem-1k sending     transfer_tool send F -> rx      against  sx -k -> rx
#   Ymodem batch sending  transfer_tool send G -> rb      against  sb -k -> rb
#   Xmodem-1k receiving   sx -k -> transfer_tool recv D   against  sx -k -> rx
#   Ymodem batch receive  sb -k -> transfer_tool recv G   against  sb -k -> rb
# Then the real program (qk1501 in a tmux pane, driven by its keys: Alt-T or Alt-R, the protocol
# key, the file name) does the same four against the same peers, beside the engine alone.
# Prints medians (and the slowest run), the ratios (lrzsz or engine time over ours: 1.0 or more
# means ours is as fast), the CPU seconds our side used, and the retries lrzsz logged.
#   bash bench/transfer_bench.sh [BUILD_DIR] [MEGABYTES] [RUNS]
# BENCH_ONLY=sender (or receiver) runs only the pairings where ours sends (or receives), as
# for counting stalls over many runs of the sending side; BENCH_ONLY="Ymodem batch send" (a
# pairing's name) runs only that pairing. Each run's time goes to standard error
# as it ends. BENCH_TRACE=DIR runs both ends of every run under strace (reads and writes, with
# times) and keeps in DIR the traces of each run that took more than twice its column's median,
# with the program's QK.LOG beside its own runs (until a pairing is done all its traces are
# there: a pairing of 30 runs of 10 MB takes about 2 GB).
# BUILD_DIR must be configured with -DQK_BENCH=ON (a Release build); transfer_tool and qk1501
# are built if missing.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
mb=${2:-4}
runs=${3:-5}
for p in socat sx rx sb rb tmux python3; do
  command -v $p >/dev/null || { echo "$p is not installed" >&2; exit 2; }
done
cmake --build "$build" --target transfer_tool qk1501 >/dev/null
tool=$(find "$build" -name transfer_tool -type f -perm -u+x | head -1)
program="$build/qk1501"
[ -x "$program" ] || { echo "no $program" >&2; exit 2; }

work=$(mktemp -d /tmp/qk-xfer-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
python3 - "$tool" "$program" "$work" "$mb" "$runs" <<'PY'
import os, re, shutil, signal, statistics, subprocess, sys, time

tool, program, work, mb, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
size = mb * 1024 * 1024
os.chdir(work)
with open("DATA.BIN", "wb") as f:
    f.write(os.urandom(size))
HEAD_START = 0.5   # the sender starts first, as a user starts the upload before the download
RUN_LIMIT = 120.0  # a run that takes longer counts as a stall and is ended
LINGER = 25.0      # how long a sender may go on after the receiver has ended

started = []  # what this script started, ended by pid at exit
def cleanup():
    for p in started:
        if p.poll() is None:
            p.kill()
            p.wait()
    subprocess.run(["tmux", "-L", tmux_socket, "kill-server"], stderr=subprocess.DEVNULL)
tmux_socket = "qk-xfer-bench-%d" % os.getpid()

def pty_pair(name):
    p = subprocess.Popen(["socat", "pty,raw,echo=0,link=%s/%sa" % (work, name),
                          "pty,raw,echo=0,link=%s/%sb" % (work, name)], stderr=subprocess.DEVNULL)
    started.append(p)
    for _ in range(200):
        if os.path.exists(name + "a") and os.path.exists(name + "b"):
            return os.path.join(work, name + "a"), os.path.join(work, name + "b")
        time.sleep(0.02)
    sys.exit("socat made no pty pair")

def device(path):
    return os.open(path, os.O_RDWR | os.O_NOCTTY)

def retries(path):
    try:
        with open(path, "rb") as f:
            return len(re.findall(rb"Retry \d+", f.read()))
    except OSError:
        return 0

def cpu_of(rusage):
    return rusage.ru_utime + rusage.ru_stime

# A peer or our engine as a process on a pty end. lrzsz's standard error goes to a log of its
# own, where its retries are counted.
peer_logs = []
trace_dir = os.environ.get("BENCH_TRACE", "")
if trace_dir:
    trace_dir = os.path.abspath(trace_dir)
    os.makedirs(trace_dir, exist_ok=True)
run_traces = []  # the traces of the run under way
def traced(cmd):
    if not trace_dir:
        return cmd
    out = os.path.join(work, "trace%d.strace" % len(run_traces))
    run_traces.append(out)
    return ["strace", "-f", "-tt", "-e", "trace=read,write", "-o", out] + cmd

# Keeps the traces of the run just ended until its pairing is done; then only those of the
# stalls (more than twice the median of their column) stay.
column_runs = {}
kept = {}
def keep_traces(column, seconds, home=None):
    times = column_runs.setdefault(column, [])
    times.append(seconds)
    print("  %-28s run %2d %7.3f s" % (column, len(times), seconds), file=sys.stderr)
    if not trace_dir:
        return
    name = "%s-%02d" % (re.sub(r"[^A-Za-z0-9]+", "_", column), len(times))
    saved = []
    for i, tr in enumerate(run_traces):
        if os.path.exists(tr):
            dest = os.path.join(trace_dir, "%s.%d.strace" % (name, i))
            shutil.move(tr, dest)
            saved.append(dest)
    run_traces.clear()
    if home and os.path.exists(os.path.join(home, "QK.LOG")):
        dest = os.path.join(trace_dir, name + ".QK.LOG")
        shutil.copy(os.path.join(home, "QK.LOG"), dest)
        saved.append(dest)
    kept.setdefault(column, []).append((seconds, saved))

def judge_traces(label):
    for column in [c for c in kept if c.startswith(label + " ")]:
        m = statistics.median(column_runs[column])
        for seconds, paths in kept.pop(column):
            if seconds <= 2 * m:
                for path in paths:
                    os.remove(path)

def spawn(cmd, dev, cwd, pipe_out=False):
    peer = os.path.basename(cmd[0]) in ("sx", "rx", "sb", "rb")
    cmd = traced(cmd)
    fd = device(dev)
    if peer:
        log = os.path.join(work, "peer%d.log" % len(peer_logs))
        peer_logs.append(log)
        err = open(log, "wb")
    else:
        err = subprocess.DEVNULL
    if pipe_out:
        # rb's output goes through cat: rb flushes its terminal as it ends, and would otherwise
        # throw away its own last answer.
        p = subprocess.Popen(cmd, stdin=fd, stdout=subprocess.PIPE, stderr=err, cwd=cwd,
                             start_new_session=bool(trace_dir))
        cat = subprocess.Popen(["cat"], stdin=p.stdout, stdout=fd)
        p.stdout.close()
        started.append(cat)
    else:
        p = subprocess.Popen(cmd, stdin=fd, stdout=fd, stderr=err, cwd=cwd,
                             start_new_session=bool(trace_dir))
    os.close(fd)
    if err is not subprocess.DEVNULL:
        err.close()
    started.append(p)
    return p

def logged_retries():
    n = sum(retries(log) for log in peer_logs)
    for log in peer_logs:
        os.remove(log)
    peer_logs.clear()
    return n

def reap(p, limit):
    """Wait for p at most limit seconds (then end it): (ended in time, rusage)."""
    end = time.monotonic() + limit
    while True:
        pid, status, ru = os.wait4(p.pid, os.WNOHANG)
        if pid:
            p.returncode = os.waitstatus_to_exitcode(status)
            return True, ru
        if time.monotonic() > end:
            if trace_dir:
                os.killpg(p.pid, signal.SIGKILL)  # strace and what it traces
            else:
                p.kill()
            pid, status, ru = os.wait4(p.pid, 0)
            p.returncode = os.waitstatus_to_exitcode(status)
            return False, ru
        time.sleep(0.002)

def same_data(path):
    try:
        with open(path, "rb") as f:
            got = f.read(size)
    except OSError:
        return False
    with open("DATA.BIN", "rb") as f:
        return got == f.read()

def fresh_dir(name):
    shutil.rmtree(name, ignore_errors=True)
    os.makedirs(name)
    return os.path.join(work, name)

# One timed run between processes: sender on end a, receiver on end b.
def run_pair(sender, receiver, ours_side):
    a, b = engine_pair
    into = fresh_dir("in")
    s = spawn(sender[0], a, work)
    time.sleep(HEAD_START)
    t0 = time.monotonic()
    r = spawn(receiver[0], b, into, pipe_out=receiver[1])
    ok, r_ru = reap(r, RUN_LIMIT)
    seconds = time.monotonic() - t0
    _, s_ru = reap(s, LINGER)
    ours_cpu = cpu_of(s_ru if ours_side == "sender" else r_ru)
    good = ok and same_data(os.path.join(into, "DATA.BIN"))
    return seconds, ours_cpu, good, logged_retries()

# --- the real program in tmux, on its own pty pair ---
def tmux(*args, check=True):
    return subprocess.run(["tmux", "-L", tmux_socket] + list(args), check=check,
                          capture_output=True, text=True).stdout

def screen():
    return tmux("capture-pane", "-p", "-t", "qk", check=False)

def wait_screen(text, limit=30.0):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        if text in screen():
            return True
        time.sleep(0.02)
    sys.exit("the program did not show %r; its screen:\n%s" % (text, screen()))

def keys(*k):
    tmux("send-keys", "-t", "qk", *k)

def cpu_ns(pid):
    with open("/proc/%d/schedstat" % pid) as f:
        return int(f.read().split()[0])

# The program's side of a traced run: strace attached to it for the run.
def attach_trace(pid):
    if not trace_dir:
        return None
    out = os.path.join(work, "trace%d.strace" % len(run_traces))
    run_traces.append(out)
    p = subprocess.Popen(["strace", "-f", "-tt", "-e", "trace=read,write", "-p", str(pid), "-o", out],
                         stderr=subprocess.PIPE)
    started.append(p)
    p.stderr.readline()  # "Process N attached"
    return p

def detach_trace(p):
    if p is not None:
        p.send_signal(signal.SIGINT)
        p.wait()

def log_lines(home):
    try:
        with open(os.path.join(home, "QK.LOG"), "rb") as f:
            return f.read().count(b" RX: ")
    except OSError:
        return 0

class Program:
    def __init__(self):
        self.a, self.b = pty_pair("prog")
        self.home = fresh_dir("home")
        self.down = fresh_dir("down")
        with open(os.path.join(self.home, "QK.CNF"), "w") as f:
            # The log line of a received file marks the receiver's end.
            f.write("TP=%s\r\nCK=FALSE\r\nLG=TRUE\r\nLO=%s\r\n" % (self.down, self.home))
        pidfile = os.path.join(work, "qk.pid")
        cmd = "echo $$ > %s; cd %s && exec env QKPATH=%s QKCOM1=%s TERM=screen-256color %s -C" % (
            pidfile, work, self.home, self.a, program)
        tmux("-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "25", "-s", "qk", cmd)
        tmux("set-option", "-g", "status", "off")
        for _ in range(500):
            if os.path.exists(pidfile) and open(pidfile).read().strip():
                break
            time.sleep(0.01)
        self.pid = int(open(pidfile).read())
        wait_screen("CABLE MODE")

    def begin(self, direction, key, name):
        keys("M-t" if direction == "send" else "M-r")
        wait_screen("Select protocol")
        keys(key)
        wait_screen("selected")
        if name is not None:
            wait_screen("Enter filename:")
            keys("-l", name)

    def finish(self):
        wait_screen("Strike any key", 60)
        keys("Enter")
        wait_screen("CABLE MODE")

    # The program sends to a peer receiver on the far end.
    def send(self, key, receiver):
        self.begin("send", key, "DATA.BIN")
        into = fresh_dir("in")
        tr = attach_trace(self.pid)
        c0 = cpu_ns(self.pid)
        keys("Enter")
        time.sleep(HEAD_START)
        t0 = time.monotonic()
        r = spawn(receiver[0], self.b, into, pipe_out=receiver[1])
        ok, _ = reap(r, RUN_LIMIT)
        seconds = time.monotonic() - t0
        cpu = (cpu_ns(self.pid) - c0) / 1e9
        detach_trace(tr)
        self.finish()
        return seconds, cpu, ok and same_data(os.path.join(into, "DATA.BIN")), logged_retries()

    # The program receives from a peer sender; its end is the log line of the file.
    def receive(self, key, sender, name):
        for f in os.listdir(self.down):
            os.remove(os.path.join(self.down, f))
        self.begin("receive", key, name)
        tr = attach_trace(self.pid)
        s = spawn(sender[0], self.b, work)
        time.sleep(HEAD_START)
        before = log_lines(self.home)
        c0 = cpu_ns(self.pid)
        t0 = time.monotonic()
        keys("Enter")
        end = t0 + RUN_LIMIT
        while log_lines(self.home) == before and time.monotonic() < end:
            time.sleep(0.002)
        seconds = time.monotonic() - t0
        cpu = (cpu_ns(self.pid) - c0) / 1e9
        ok = time.monotonic() < end
        reap(s, LINGER)
        detach_trace(tr)
        self.finish()
        got = [f for f in os.listdir(self.down) if f.upper() == "DATA.BIN"]
        good = ok and bool(got) and same_data(os.path.join(self.down, got[0]))
        return seconds, cpu, good, logged_retries()

    def close(self):
        keys("M-x")
        wait_screen("Exit Program?")
        keys("y")
        for _ in range(500):
            if not os.path.exists("/proc/%d" % self.pid):
                break
            time.sleep(0.01)

rx = (["rx", "-b", "-c", "DATA.BIN"], False)
rb = (["rb", "-u", "-y"], True)
sx = (["sx", "-b", "-k", "DATA.BIN"], False)
sb = (["sb", "-b", "-k", "DATA.BIN"], False)

pairings = [
    # label, ours (sender, receiver), theirs, our side, program (direction, key, peer, name);
    # the engine names the pty end it stands on (socat's links "enga" and "engb")
    ("Xmodem-1k send", ((["%s" % tool, "send", "F", os.path.join(work, "enga"), "DATA.BIN"], False), rx),
     (sx, rx), "sender", ("send", "y", rx, None)),
    ("Ymodem batch send", ((["%s" % tool, "send", "G", os.path.join(work, "enga"), "DATA.BIN"], False), rb),
     (sb, rb), "sender", ("send", "b", rb, None)),
    ("Xmodem-1k receive", (sx, (["%s" % tool, "recv", "D", os.path.join(work, "engb"), "DATA.BIN"], False)),
     (sx, rx), "receiver", ("receive", "x", sx, "DATA.BIN")),
    ("Ymodem batch receive", (sb, (["%s" % tool, "recv", "G", os.path.join(work, "engb"), "./"], False)),
     (sb, rb), "receiver", ("receive", "b", sb, None)),
]

only = os.environ.get("BENCH_ONLY", "")
pairings = [p for p in pairings if not only or only in (p[3], p[0])]

try:
    engine_pair = pty_pair("eng")
    prog = Program()
    results = []
    for label, ours, theirs, side, (direction, key, peer, name) in pairings:
        o_sender, o_receiver = ours
        o_runs, t_runs, p_runs = [], [], []
        for i in range(runs):
            o_runs.append(run_pair(o_sender, o_receiver, side))
            keep_traces(label + " engine", o_runs[-1][0])
            t_runs.append(run_pair(theirs[0], theirs[1], side))
            keep_traces(label + " lrzsz", t_runs[-1][0])
            if direction == "send":
                p_runs.append(prog.send(key, peer))
            else:
                p_runs.append(prog.receive(key, peer, name))
            keep_traces(label + " program", p_runs[-1][0], prog.home)
        judge_traces(label)
        results.append((label, o_runs, t_runs, p_runs))
        print("%-21s done" % label, file=sys.stderr)
    prog.close()
finally:
    cleanup()

def med(rs, i=0):
    return statistics.median(r[i] for r in rs)
def worst(rs):
    return max(r[0] for r in rs)
def bad(rs):
    return sum(1 for r in rs if not r[2])

print()
print("%d MB, %d runs each, medians (slowest in brackets), seconds from the receiver's start to its end" % (mb, runs))
print("%-21s %15s %15s %6s %15s %6s %8s %8s %7s" % (
    "", "engine", "lrzsz", "ratio", "program", "ratio", "eng CPU", "prog CPU", "lrzsz"))
print("%-21s %15s %15s %6s %15s %6s %8s %8s %7s" % (
    "", "", "", ">=1.0", "", ">=0.95", "s", "s", "e/l/p"))
for label, o, t, p in results:
    cell = lambda rs: "%6.3f (%6.3f)" % (med(rs), worst(rs))
    print("%-21s %15s %15s %6.2f %15s %6.2f %8.3f %8.3f %7s" % (
        label, cell(o), cell(t), med(t) / med(o), cell(p), med(o) / med(p), med(o, 1), med(p, 1),
        "%d/%d/%d" % tuple(sum(r[3] for r in rs) for rs in (o, t, p))))
failed = [(label, bad(o), bad(t), bad(p)) for label, o, t, p in results if bad(o) or bad(t) or bad(p)]
for label, bo, bt, bp in failed:
    print("%s: runs that stalled or gave other bytes: engine %d, lrzsz %d, program %d" % (label, bo, bt, bp))
PY
