#!/usr/bin/env bash
# A function-key macro types the dialled entry's password: an entry added in the phone
# directory with its password (holding "|" and "%B", which the macro must type as they stand)
# and a loopback board's number is dialled with Enter; at the board's "Password: " F1, whose
# macro is "%P|", answers, and the board lets the caller in only for the exact password.
source "$(dirname "$0")/lib/tmux.sh"
need python3

home="$E2E_DIR/home"
mkdir -p "$home"
password='Se|sa%Bme 42'
python3 - "$home/QK.KEY" <<'PY'
import sys
lines = [b""] * 40
lines[0] = b"%P|"
open(sys.argv[1], "wb").write(b"".join(l + b"\r\n" for l in lines))
PY

# The board: asks for the password, records the line it gets (telnet commands taken out) and
# answers whether it was right.
cat >"$E2E_DIR/board.py" <<'PY'
import os, socket, sys
work, want = sys.argv[1], sys.argv[2].encode()
srv = socket.socket()
srv.bind(("127.0.0.1", 0))
srv.listen(1)
open(os.path.join(work, "port.tmp"), "w").write(str(srv.getsockname()[1]))
os.rename(os.path.join(work, "port.tmp"), os.path.join(work, "port"))
conn, _ = srv.accept()
conn.sendall(b"\r\nLoopback board\r\nPassword: ")
line, state = b"", 0
while True:
    data = conn.recv(4096)
    if not data:
        break
    for b in data:
        if state == 1:  # after IAC
            state = 2 if b in (251, 252, 253, 254) else 0
        elif state == 2:
            state = 0
        elif b == 255:
            state = 1
        elif b == 13:
            open(os.path.join(work, "typed"), "wb").write(line)
            conn.sendall(b"\r\nAccess granted\r\n" if line == want else b"\r\nWrong password\r\n")
            line = b""
        elif b not in (0, 10):
            line += bytes([b])
PY
python3 "$E2E_DIR/board.py" "$E2E_DIR" "$password" 2>"$E2E_DIR/board.err" &
board_pid=$!
trap 'kill $board_pid 2>/dev/null || true; cleanup' EXIT
for _ in $(seq 100); do [ -e "$E2E_DIR/port" ] && break; sleep 0.05; done
[ -e "$E2E_DIR/port" ] || fail "the board did not start"
port=$(cat "$E2E_DIR/port")

start_pane 80 25 "cd $E2E_DIR && QKPATH=$home exec $BUILD_DIR/qk1501"
past_title
wait_for "BBS Description"
keys a
sleep 0.3
keys "Password Board" Enter Enter "127.1:$port" Enter Enter Enter Enter Enter
wait_for "Misc Fields"
keys Enter
keys -l "$password"
keys Enter Enter Enter Enter
wait_for "Comments"
keys Enter Enter
wait_for "Transfer Method"
keys Enter
wait_gone "Transfer Method"

keys Home Enter
wait_for "CONNECT with Password Board" 30
keys Space
wait_for "Password:"
keys F1
wait_file "$E2E_DIR/typed"
[ "$(cat "$E2E_DIR/typed")" = "$password" ] ||
  fail "the macro typed '$(od -c "$E2E_DIR/typed")', not the entry's password"
wait_for "Access granted"

keys M-q
sleep 0.5
keys M-x
wait_for "Exit Program?"
keys y
echo "PASS macro_password"
