#!/usr/bin/env bash
# The block-protocol transfers' waits and bookkeeping in the real program on a socat pty pair:
# an Xmodem upload to lrzsz's rx is logged in QK.LOG with its real byte count (a pty is not held
# to the 2400 bps it is set to); Esc during "Wait for receiver to begin." is answered at once,
# not after the 40-second wait; and a line that drops during an Xmodem receive ends it with
# " Carrier Loss".
source "$(dirname "$0")/lib/tmux.sh"
need socat rx

home="$E2E_DIR/home"
mkdir -p "$home" "$E2E_DIR/peer"
printf 'LG=TRUE\r\nLO=%s\r\nBA=2400\r\n' "$home" > "$home/QK.CNF"
pty_pair "$E2E_DIR/com1" "$E2E_DIR/far"
head -c 5000 /dev/urandom > "$E2E_DIR/up.bin"

# Not cable mode: that forces the carrier, and the line's own is what this run watches (a pty
# has it while its far end is open). The modem's set-up strings go to the far end unread.
start_pane 80 25 "cd $E2E_DIR && QKPATH=$home QKCOM1=$E2E_DIR/com1 $BUILD_DIR/qk1501; echo \$? > exit"
past_title
leave_directory

# Alt-T with Xmodem; rx starts on the far end when the wait for it begins.
keys M-t
wait_for "Xmodem"
keys x
wait_for "Enter filename:"
keys -l "up.bin"
keys Enter
wait_for "Wait for receiver to begin."
(cd "$E2E_DIR/peer" && timeout 120 rx -b -c got.bin < "$E2E_DIR/far" > "$E2E_DIR/far" 2>/dev/null)
rc=$?
[ $rc -eq 0 ] || fail "rx ended with $rc"
wait_for "Strike any key" 60
keys Enter
cmp -n 5000 "$E2E_DIR/up.bin" "$E2E_DIR/peer/got.bin" || fail "rx received other bytes"
log=$(find "$home" -maxdepth 1 -iname qk.log | head -1)
[ -n "$log" ] || fail "no QK.LOG in the home directory"
grep -aE 'XMODEM TX: up\.bin +5000  ' "$log" >/dev/null ||
  fail "QK.LOG does not hold the upload's 5000 bytes: $(grep -a 'TX:' "$log")"

# Alt-T again with nobody at the far end: Esc during the start wait asks at once, and "n" ends
# the transfer well before the first 40-second wait could have.
keys M-t
wait_for "Xmodem"
keys x
wait_for "Enter filename:"
keys -l "up.bin"
keys Enter
wait_for "Wait for receiver to begin."
keys Escape
wait_for "Continue? y/n" 5
keys n
wait_for "Transfer startup canceled!" 20
wait_for "Strike any key" 5
keys Enter
wait_gone "Strike any key"

# Alt-R with Xmodem: the receiver asks for the file; the line drops under it.
keys M-r
wait_for "Continue?"
keys y
wait_for "Xmodem"
keys x
wait_for "Enter filename:"
keys -l "in.bin"
keys Enter
wait_for "exit transfer"
sleep 2
kill "$PTY_PAIR_PID"
PTY_PAIR_PID=
wait_for "Carrier Loss" 5
keys Enter

keys M-x
wait_for "Exit Program?" 30
keys y
wait_file "$E2E_DIR/exit"
echo "PASS transfer_waits"
