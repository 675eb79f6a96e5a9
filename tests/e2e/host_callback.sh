#!/usr/bin/env bash
# A call-back over the built-in modem: a caller whose own password line carries a call-back
# number (host:port, where his terminal listens) asks for it; the host sends the music request,
# hangs up, dials the number, and once the caller's terminal answers shows the welcome again and
# asks for the password once more before the command prompt. A call-back to a number where
# nobody answers is dialled three times, and the call ends.
source "$(dirname "$0")/lib/tmux.sh"
source "$(dirname "$0")/lib/host.bash"
need python3
need ss

home="$E2E_DIR/node1"
node_home "$home" 1
board_files "$home"
back=$(free_port)
dead=$(free_port) # nobody listens there
printf 'B  %s DN,UP,PR\r\nS  TOPSECRET SY,DN,UP,PR Joe Tester 127.0.0.1:%s\r\n' \
  "$SYSTEM_PASSWORD" "$back" > "$home/QKPASSWD.BBS"
printf 'S  NOWHERE SY,DN Joe Tester 127.0.0.1:%s\r\n' "$dead" >> "$home/QKPASSWD.BBS"
port=$(free_port)
start_host "$home" "$port"
wait_listening "$port"
wait_node 1 "1 HOST MODE"

mapfile -t steps < <(logon_steps Joe Tester)
python3 "$CALLER" "$port" "$E2E_DIR/register" "${steps[@]}" "${GOODBYE_STEPS[@]}" closed ||
  fail "Joe's first call: $(cat -v "$E2E_DIR/register" 2>/dev/null)"
wait_node 1 "1 HOST MODE"

mapfile -t steps < <(name_steps Joe Tester)
python3 - "$(dirname "$CALLER")" "$port" "$back" "$E2E_DIR/call" "${steps[@]}" <<'PY' ||
import socket
import sys

sys.path.insert(0, sys.argv[1])
from telnet_caller import Caller

port, back, transcript, steps = int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5:]


class Answered(Caller):
    """The caller's terminal answering the host's call on its listening port."""

    def __init__(self, sock, transcript):
        self.sock = sock
        self.sock.setblocking(False)
        self.text = bytearray()
        self.mark = 0
        self.state = 0
        self.verb = 0
        self.closed = False
        self.transcript = open(transcript, "wb")


def run(c, steps):
    for step in steps:
        kind, _, arg = step.partition(":")
        arg = arg.replace("\\r", "\r")
        if kind == "expect" and c.expect(arg) != 0:
            sys.exit("no '%s' in %r" % (arg, bytes(c.text[-400:])))
        if kind == "send":
            c.send(arg)
        if kind == "closed" and c.wait_closed() != 0:
            sys.exit("the host did not hang up")


listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", back))
listener.listen(1)
first = Caller(port, transcript + ".first")
run(first, steps + ["expect:Password:", "send:topsecret\\r",
                    "expect:Call back available to 127.0.0.1:%d.  Do you want it?" % back,
                    "send:y\\r", "expect:\x1b{b", "send:\x06", "closed"])
listener.settimeout(60)  # the host waits 15 seconds before it dials
conn, _ = listener.accept()
second = Answered(conn, transcript + ".back")
run(second, ["expect:Welcome to the fixture", "expect:Press RETURN", "send:\\r",
             "expect:Password:", "send:topsecret\\r", "expect:Enter command", "send:G\\r",
             "expect:DISCONNECT?", "send:y\\r", "expect:Goodbye, Joe Tester", "closed"])
if b"Call back available" in second.text:
    sys.exit("the call-back was offered again")
PY
  fail "the call-back: $(cat -v "$E2E_DIR/call.first" "$E2E_DIR/call.back" 2>/dev/null)"
wait_node 1 "1 HOST MODE"
grep -q "CALL BACK: Joe Tester" "$home/QK.LOG" || fail "no call-back line: $(cat "$home/QK.LOG")"

# The number where nobody answers: the caller is hung up on, and after the dials the node waits
# for the next call.
python3 "$CALLER" "$port" "$E2E_DIR/nowhere" "${steps[@]}" "expect:Password:" "send:nowhere\\r" \
  "expect:Call back available to 127.0.0.1:$dead." "send:y\\r" closed ||
  fail "the call-back nowhere: $(cat -v "$E2E_DIR/nowhere" 2>/dev/null)"
wait_node 1 "1 HOST MODE" 90
grep -q "CALL BACK FAILED: Joe Tester" "$home/QK.LOG" ||
  fail "no failed call-back line: $(cat "$home/QK.LOG")"
grep -qi "topsecret\|nowhere" "$home/QK.LOG" && fail "a password is in the log"
echo "PASS host_callback"
