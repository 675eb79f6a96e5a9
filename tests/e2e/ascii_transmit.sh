#!/usr/bin/env bash
# ASCII transmit (Alt-A) through the built-in modem to a loopback telnet peer, checked on the
# bytes the peer received: with EL CRLF and BP TRUE a blank line goes as two blanks and CR LF,
# and with PC CR (the peer answering each CR) no line goes before the answer to the one before;
# with EL LF and BP FALSE lines end in LF alone, a blank line is LF alone, and a long line goes
# whole.
source "$(dirname "$0")/lib/tmux.sh"
here=$(cd "$(dirname "$0")" && pwd)
need python3

# run_case NAME QKCNF PEER-MODE: the program calls the peer, sends send.txt from its home
# directory with Alt-A, hangs up and exits; the peer's bytes are left in $E2E_DIR/NAME/received.
run_case() {
  local name=$1 cnf=$2 mode=$3 work="$E2E_DIR/$1" port pid
  mkdir -p "$work/home"
  printf '%b' "$cnf" > "$work/home/QK.CNF"
  cp "$E2E_DIR/send.txt" "$work/home/send.txt"
  python3 "$here/ascii_remote.py" "$work" $mode 2>"$work/remote.err" &
  REMOTE_PID=$!
  for _ in $(seq 100); do [ -e "$work/port" ] && break; sleep 0.05; done
  [ -e "$work/port" ] || fail "the telnet peer did not start: $(cat "$work/remote.err")"
  port=$(cat "$work/port")

  start_pane 80 25 "cd $work/home && QKPATH=$work/home exec $BUILD_DIR/qk1501"
  past_title
  leave_directory
  wait_for "OFF LINE"
  wait_gone "Initializing Modem"
  keys "ATDT 127.0.0.1:$port" Enter
  wait_for "CONNECT"
  keys M-a
  wait_for "Enter Filename:"
  keys "send.txt" Enter
  wait_gone "Transmit ASCII File" 30
  keys M-q
  wait_file "$work/closed" 20
  keys M-x
  wait_for "Exit Program?"
  keys y
  for _ in $(seq 100); do
    tmux -L "$TMUX_SOCKET" capture-pane -p -t qk >/dev/null 2>&1 || break
    pgrep -f "$BUILD_DIR/qk1501" -P "$(tmux -L "$TMUX_SOCKET" display -p -t qk '#{pane_pid}')" \
      >/dev/null || break
    sleep 0.1
  done
  tmux -L "$TMUX_SOCKET" kill-server 2>/dev/null || true
  kill "$REMOTE_PID" 2>/dev/null || true
  REMOTE_PID=
}

long=$(printf 'L%.0s' $(seq 600))
printf 'first\r\n\r\nthird line\r\n%s\r\nlast\n' "$long" > "$E2E_DIR/send.txt"

run_case paced 'EL=CRLF\r\nBP=TRUE\r\nPC=CR\r\n' echo-cr
python3 - "$E2E_DIR/paced/received" "$E2E_DIR/paced/chunks" "$long" <<'EOF' || fail "EL CRLF, BP TRUE, PC CR: the peer received the wrong bytes"
import sys
got = open(sys.argv[1], "rb").read()
want = b"first\r\n  \r\nthird line\r\n" + sys.argv[3].encode() + b"\r\nlast\r\n"
if got != want:
    sys.exit("received %r\nwanted   %r" % (got, want))
# Paced: each line waited for the peer's CR, so no piece the peer read ran past a line end.
for line in open(sys.argv[2]).read().split():
    chunk = bytes.fromhex(line)
    ends = chunk.count(b"\r\n")
    assert ends == 0 or (ends == 1 and chunk.endswith(b"\r\n")), "a line went early: %r" % chunk
EOF

run_case plain 'EL=LF\r\nBP=FALSE\r\nPC=\r\n' plain
python3 - "$E2E_DIR/plain/received" "$long" <<'EOF' || fail "EL LF, BP FALSE: the peer received the wrong bytes"
import sys
got = open(sys.argv[1], "rb").read()
want = b"first\n\nthird line\n" + sys.argv[2].encode() + b"\nlast\n"
if got != want:
    sys.exit("received %r\nwanted   %r" % (got, want))
EOF
echo "PASS ascii_transmit"
