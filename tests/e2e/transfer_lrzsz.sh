#!/usr/bin/env bash
# File transfers driven by the program's own keys, against lrzsz on the far end of a socat pty
# pair: Alt-T with Xmodem-CRC sends a file that rx receives (padding aside), and Alt-R with
# Ymodem batch takes two files from sb byte for byte.
source "$(dirname "$0")/lib/tmux.sh"
need socat rx sb

home="$E2E_DIR/home"
mkdir -p "$home" "$E2E_DIR/peer" "$E2E_DIR/down"
printf 'TP=%s\r\n' "$E2E_DIR/down" > "$home/QK.CNF"
pty_pair "$E2E_DIR/com1" "$E2E_DIR/far"

head -c 5000 /dev/urandom > "$E2E_DIR/up.bin"
head -c 70000 /dev/urandom > "$E2E_DIR/peer/one.bin"
head -c 129 /dev/urandom > "$E2E_DIR/peer/two.bin"

start_pane 80 25 "cd $E2E_DIR && QKPATH=$home QKCOM1=$E2E_DIR/com1 $BUILD_DIR/qk1501 -C; echo \$? > exit"
past_title
wait_for "CABLE MODE"

# Alt-T, Xmodem, the file name; then the far end starts receiving.
keys M-t
wait_for "Xmodem"
keys x
wait_for "Enter filename:"
keys -l "up.bin"
keys Enter
(cd "$E2E_DIR/peer" && timeout 120 rx -b -c got.bin < "$E2E_DIR/far" > "$E2E_DIR/far" 2>/dev/null)
rc=$?
[ $rc -eq 0 ] || fail "rx ended with $rc"
wait_for "Strike any key" 60
keys Enter
size=$(stat -c %s "$E2E_DIR/peer/got.bin")
cmp -n 5000 "$E2E_DIR/up.bin" "$E2E_DIR/peer/got.bin" || fail "rx received other bytes"
[ "$size" -eq 5120 ] || fail "rx received $size bytes, not 5000 padded to 5120"
[ -z "$(tail -c 120 "$E2E_DIR/peer/got.bin" | tr -d '\032')" ] || fail "the padding is not SUB"

# Alt-R: the disk-space question, Ymodem batch; the far end sends two files.
keys M-r
wait_for "Continue?"
keys y
wait_for "Ymodem Batch"
keys b
wait_for "selected"
keys Enter
(cd "$E2E_DIR/peer" && timeout 120 sb -b one.bin two.bin < "$E2E_DIR/far" > "$E2E_DIR/far" 2>/dev/null)
rc=$?
[ $rc -eq 0 ] || fail "sb ended with $rc"
wait_for "Strike any key" 60
keys Enter
for f in one.bin two.bin; do
  got=$(find "$E2E_DIR/down" -maxdepth 1 -iname "$f" | head -1)
  [ -n "$got" ] || fail "$f did not arrive in the download directory"
  cmp "$E2E_DIR/peer/$f" "$got" || fail "$f arrived changed"
done

keys M-x
wait_for "Exit Program?"
keys y
wait_file "$E2E_DIR/exit"
echo "PASS transfer_lrzsz"
