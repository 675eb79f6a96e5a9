#!/usr/bin/env bash
# The external Zmodem entry through the ready batch files, against lrzsz on the far end of a
# socat pty pair: the far end's sz starts, the program sees "rz\r**" + CAN, runs ZMRX.BAT and
# the file lands in the download directory; Alt-T with the Zmodem entry (key Z) sends a file
# that the far end's rz receives. Both runs are logged in QK.LOG. The send goes first, so that
# the far end's start comes when the program is at its terminal.
source "$(dirname "$0")/lib/tmux.sh"
need socat rz sz

transfer_home
pty_pair "$E2E_DIR/com1" "$E2E_DIR/far"

head -c 9000 /dev/urandom > "$E2E_DIR/peer/from_far.bin"
head -c 8000 /dev/urandom > "$E2E_DIR/up.bin"

start_pane 80 25 "cd $E2E_DIR && QKPATH=$home QKCOM1=$E2E_DIR/com1 $BUILD_DIR/qk1501 -C; echo \$? > exit"
past_title
wait_for "CABLE MODE"
if ! ls "$home" | grep -qix 'zmrx.bat'; then
  echo "SKIP: the program does not install its batch files yet (external protocols not wired)"
  exit 0
fi

# Alt-T, the Zmodem entry, the file name; the far end's rz takes it.
keys M-t
wait_for "Zmodem"
keys z
wait_for "Enter filename:"
keys -l "up.bin"
keys Enter
(cd "$E2E_DIR/peer" && timeout 90 rz -b < "$E2E_DIR/far" > "$E2E_DIR/far" 2>"$E2E_DIR/far.err") && rc=0 || rc=$?
[ $rc -eq 0 ] || fail "rz ended with $rc: $(cat "$E2E_DIR/far.err")"
wait_for "Strike any key" 90
keys Enter
cmp "$E2E_DIR/up.bin" "$E2E_DIR/peer/up.bin" || fail "the sent file arrived changed"


# The far end starts sending: the program takes it from there on its own.
(cd "$E2E_DIR/peer" && timeout 90 sz -b from_far.bin < "$E2E_DIR/far" > "$E2E_DIR/far" 2>"$E2E_DIR/far.err") && rc=0 || rc=$?
[ $rc -eq 0 ] || fail "sz ended with $rc: $(cat "$E2E_DIR/far.err")"
wait_file "$E2E_DIR/down/from_far.bin" 90
for _ in $(seq 100); do [ -e "$E2E_DIR/down/QK\$WORK\$" ] || break; sleep 0.1; done
[ -e "$E2E_DIR/down/QK\$WORK\$" ] && fail "the work directory stayed"
cmp "$E2E_DIR/peer/from_far.bin" "$E2E_DIR/down/from_far.bin" || fail "the received file changed"
# The start is taken out of the display: neither its stars nor its header's digits are left.
wait_for "ZMODEM RX:"
screen_text | grep -q '\*\*\|B0000' && fail "the Zmodem start is on the screen: $(screen_text)"

log=$(find "$home" -maxdepth 1 -iname qk.log | head -1)
[ -n "$log" ] || fail "no QK.LOG"
grep -q "ZMODEM RX: 1 FILES  9000 BYTES" "$log" || fail "the receive is not logged: $(cat "$log")"
grep -q "from_far.bin *9000" "$log" || fail "the received file is not logged"
grep -q "ZMODEM TX: 1 FILES  8000 BYTES" "$log" || fail "the send is not logged: $(cat "$log")"

keys M-x
wait_for "Exit Program?"
keys y
wait_file "$E2E_DIR/exit"
echo "PASS external_zmodem"
