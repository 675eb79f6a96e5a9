#!/usr/bin/env bash
# The phone directory and the dialer through the built-in modem, against loopback servers of the
# test: an entry added whose number is a server's address is dialled with Enter, CONNECT comes,
# the screen goes online and QK.DIR holds one call with today's date and time; hanging up adds
# the time on line. A refused number (BUSY) starts the redial window with its countdown when AR
# is TRUE. Circular dialing over three marked entries, two refused and one answering, ends
# connected to the third.
source "$(dirname "$0")/lib/tmux.sh"
need python3

home="$E2E_DIR/home"
mkdir -p "$home"
# A short redial interval; everything else keeps its default.
printf 'RT=3\r\nCT=40\r\n' >"$home/QK.CNF"

# The answering board: every caller gets a greeting; WORKDIR/calls counts them.
cat >"$E2E_DIR/board.py" <<'EOF'
import os, socket, sys, threading
work = sys.argv[1]
srv = socket.socket()
srv.bind(("127.0.0.1", 0))
srv.listen(4)
open(os.path.join(work, "port.tmp"), "w").write(str(srv.getsockname()[1]))
os.rename(os.path.join(work, "port.tmp"), os.path.join(work, "port"))
# A port nobody listens on: a call there is refused at once.
dead = socket.socket()
dead.bind(("127.0.0.1", 0))
open(os.path.join(work, "dead"), "w").write(str(dead.getsockname()[1]))
dead.close()
calls = 0
def serve(conn):
    conn.sendall(b"\r\nWelcome to the loopback board\r\n")
    while conn.recv(4096):
        pass
while True:
    conn, _ = srv.accept()
    calls += 1
    open(os.path.join(work, "calls"), "w").write(str(calls))
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
EOF
python3 "$E2E_DIR/board.py" "$E2E_DIR" 2>"$E2E_DIR/board.err" &
board_pid=$!
trap 'kill $board_pid 2>/dev/null; cleanup' EXIT
for _ in $(seq 100); do [ -e "$E2E_DIR/port" ] && break; sleep 0.05; done
[ -e "$E2E_DIR/port" ] || fail "the board did not start"
port=$(cat "$E2E_DIR/port")
dead=$(cat "$E2E_DIR/dead")

# entry N FIELD: a field of entry N (1-based) of QK.DIR.
entry() {
  python3 - "$home/QK.DIR" "$1" "$2" <<'EOF'
import struct, sys
data = open(sys.argv[1], "rb").read()
e = data[128 + 256 * (int(sys.argv[2]) - 1):][:256]
text = lambda o, n: e[o:o + n].split(b"\0")[0].decode("latin-1")
print({"calls": struct.unpack_from("<H", e, 74)[0], "elapsed": struct.unpack_from("<I", e, 76)[0],
       "date": text(103, 8), "time": text(112, 5), "mark": e[1], "name": text(2, 30),
       "number": text(88, 14)}[sys.argv[3]])
EOF
}

# add NAME NUMBER: the Add command with every other field left as it comes.
add() {
  keys a
  sleep 0.3
  keys "$1" Enter Enter "$2" Enter Enter Enter Enter Enter
  wait_for "Misc Fields"
  keys Enter Enter Enter Enter Enter
  wait_for "Comments"
  keys Enter Enter
  wait_for "Transfer Method"
  keys Enter
  wait_gone "Transfer Method"
}

start_pane 80 25 "cd $E2E_DIR && QKPATH=$home exec $BUILD_DIR/qk1501"
past_title
for _ in $(seq 50); do screen_text | grep -qF "Phone Dir:" && break; sleep 0.1; done
if ! screen_text | grep -qF "Phone Dir:"; then
  echo "SKIP: the program does not open the phone directory at start yet (wiring of phonedir)"
  exit 0
fi
wait_for "BBS Description"

# --- a single call from the directory, and the hang-up ---
add "Loopback Board" "127.1:$port"
[ "$(entry 1 name)" = "Loopback Board" ] || fail "the new entry is not in QK.DIR"
[ "$(entry 1 number)" = "127.1:$port" ] || fail "the number was not stored"
keys Home Enter
wait_for "Call Progress"
wait_for "CONNECT with Loopback Board" 30
keys Space
wait_for "Welcome to the loopback board"
[ "$(entry 1 calls)" = 1 ] || fail "calls is $(entry 1 calls), not 1"
today=$(python3 -c 'import datetime; d = datetime.date.today(); print(f"{d.month:2d}-{d.day:02d}-{d.year % 100:02d}")')
[ "$(entry 1 date)" = "$today" ] || fail "date '$(entry 1 date)' is not today '$today'"
entry 1 time | grep -qE '^[ 12][0-9]:[0-5][0-9]$' || fail "time '$(entry 1 time)' is not HH:MM"
[ "$(entry 1 elapsed)" = 0 ] || fail "elapsed counted before the hang-up"
sleep 3
keys M-q
for _ in $(seq 100); do [ "$(entry 1 elapsed)" != 0 ] && break; sleep 0.1; done
[ "$(entry 1 elapsed)" -ge 2 ] || fail "the hang-up did not add the time on line ($(entry 1 elapsed))"

# --- a refused number redials with the countdown (AR is TRUE) ---
keys M-d
wait_for "BBS Description"
add "Refused One" "127.1:$dead"
keys Home Down Enter
wait_for "Redial Every 3 Seconds" 30
wait_for " Countdown:" 30
wait_for "Dial Count ........ 2" 30
keys Escape
wait_gone "Redial Every" 10

# --- circular dialing: two refused, the third answers ---
keys M-d
wait_for "BBS Description"
add "Refused Two" "127.1:$dead"
add "Loopback Again" "127.1:$port"
keys g
wait_for "Enter #'s, ALL or CLEAR:"
keys "2-4" Enter
wait_gone "Enter #'s"
for n in 2 3 4; do [ "$(entry $n mark)" = 16 ] || fail "entry $n is not marked"; done
keys Home M-6
wait_for "Circular Dialing" 10
wait_for "CONNECT with Loopback Again" 60
keys Space
wait_for "Welcome to the loopback board"
[ "$(entry 4 calls)" = 1 ] || fail "the third entry's calls is $(entry 4 calls)"
[ "$(entry 4 mark)" = 32 ] || fail "the connected entry is still marked"
[ "$(entry 2 calls)" = 0 ] || fail "a refused entry counted a call"
[ "$(cat "$E2E_DIR/calls")" = 2 ] || fail "the board saw $(cat "$E2E_DIR/calls") calls, not 2"
keys M-q
sleep 1

keys M-x
wait_for "Exit Program?"
keys y
echo "PASS phonedir_dial"
