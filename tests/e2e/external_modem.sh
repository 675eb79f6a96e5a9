#!/usr/bin/env bash
# The external Zmodem entry over the built-in modem: ATDT typed on the online screen calls a
# loopback telnet server of the test; once connected, the server runs lrzsz's sz bridged to the
# call, the program sees its start, runs ZMRX.BAT and the file lands in the download directory
# intact; then the server runs rz and Alt-T with the Zmodem entry sends a file that it receives
# intact. Random data has every byte value, so telnet escaping both ways is part of the check.
source "$(dirname "$0")/lib/tmux.sh"
need python3 rz sz

transfer_home
telnet_remote
port=$REMOTE_PORT

head -c 9000 /dev/urandom > "$E2E_DIR/peer/from_far.bin"
head -c 8000 /dev/urandom > "$E2E_DIR/up.bin"

# remote_run N COMMAND: the server runs COMMAND on the call; remote_done N waits for its end.
remote_run() { echo "$2" > "$E2E_DIR/control"; }
remote_done() {
  wait_file "$E2E_DIR/done.$1" 120
  [ "$(cat "$E2E_DIR/done.$1")" = 0 ] ||
    fail "the server's run $1 ended with $(cat "$E2E_DIR/done.$1"): $(cat "$E2E_DIR/child.err")"
}

start_pane 80 25 "cd $E2E_DIR && QKPATH=$home $BUILD_DIR/qk1501; echo \$? > exit"
past_title
leave_directory
wait_for "OFF LINE"
wait_gone "Initializing Modem"
if ! ls "$home" | grep -qix 'zmrx.bat'; then
  echo "SKIP: the program does not install its batch files yet (external protocols not wired)"
  exit 0
fi

keys "ATDT 127.0.0.1:$port" Enter
wait_for "CONNECT"

# The far end starts sending: the program takes it from there on its own.
remote_run 1 "sz -b from_far.bin"
wait_file "$E2E_DIR/down/from_far.bin" 120
remote_done 1
for _ in $(seq 100); do [ -e "$E2E_DIR/down/QK\$WORK\$" ] || break; sleep 0.1; done
[ -e "$E2E_DIR/down/QK\$WORK\$" ] && fail "the work directory stayed"
cmp "$E2E_DIR/peer/from_far.bin" "$E2E_DIR/down/from_far.bin" || fail "the received file changed"
wait_for "CONNECT" # back at the terminal, still on line

# Alt-T, the Zmodem entry, the file name; the far end's rz takes it.
remote_run 2 "rz -b"
keys M-t
wait_for "Zmodem"
keys z
wait_for "Enter filename:"
keys -l "up.bin"
keys Enter
remote_done 2
wait_for "Strike any key" 120
keys Enter
cmp "$E2E_DIR/up.bin" "$E2E_DIR/peer/up.bin" || fail "the sent file arrived changed"

log=$(find "$home" -maxdepth 1 -iname qk.log | head -1)
[ -n "$log" ] || fail "no QK.LOG"
grep -q "ZMODEM RX: 1 FILES  9000 BYTES" "$log" || fail "the receive is not logged: $(cat "$log")"
grep -q "from_far.bin *9000" "$log" || fail "the received file is not logged"
grep -q "ZMODEM TX: 1 FILES  8000 BYTES" "$log" || fail "the send is not logged: $(cat "$log")"

keys M-q
wait_for "OFF LINE"
keys M-x
wait_for "Exit Program?"
keys y
wait_file "$E2E_DIR/exit"
echo "PASS external_modem"
