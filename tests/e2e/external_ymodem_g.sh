#!/usr/bin/env bash
# The external Ymodem-G entry through the ready batch files over a socat pty pair: Alt-T with
# the Ymodem-G entry (key G) runs YGTX.BAT, whose sb sends the file to the far end's rb (sb
# streams when a receiver asks for G; rb asks for plain Ymodem batch, which sb also speaks); the
# file arrives intact and the send is logged. Alt-R with the same entry finds no YGRX.BAT
# (lrzsz has no Ymodem-G receiver), says so, and the program goes on working at its terminal.
source "$(dirname "$0")/lib/tmux.sh"
need socat rb sb

transfer_home
pty_pair "$E2E_DIR/com1" "$E2E_DIR/far"

head -c 20000 /dev/urandom > "$E2E_DIR/up.bin"

start_pane 80 25 \
  "cd $E2E_DIR && QKPATH=$home QKCOM1=$E2E_DIR/com1 $BUILD_DIR/qk1501 -C; echo \$? > exit"
past_title
wait_for "CABLE MODE"
if ! ls "$home" | grep -qix 'ygtx.bat'; then
  echo "SKIP: the program does not install its batch files yet (external protocols not wired)"
  exit 0
fi
ls "$home" | grep -qix 'ygrx.bat' && fail "a YGRX.BAT was installed; nothing can receive Ymodem-G"

# Alt-T, the Ymodem-G entry, the file name; the far end's rb takes it in a fresh directory.
# rb talks through socat on pipes, as a far machine talks through its own port: what rb has
# written is on the way, and the flush it does as it ends (TCIOFLUSH on its terminal) cannot
# take it back. Run on the pty itself (or writing into it through cat), that flush drops rb's
# last ACK whenever the pty has not passed it on yet, and sb then waits out its retries, a
# minute each, for more than ten minutes.
keys M-t
wait_for "Ymodem-G"
keys g
wait_for "Enter filename:"
keys -l "up.bin"
keys Enter
(cd "$E2E_DIR/peer" && timeout 90 socat FILE:"$E2E_DIR/far",rawer \
  SYSTEM:"rb -u -y 2>$E2E_DIR/far.err; echo \$? >$E2E_DIR/rb.rc",pipes) || true
rc=$(cat "$E2E_DIR/rb.rc" 2>/dev/null || echo "no status")
[ "$rc" = 0 ] || fail "rb ended with $rc: $(cat "$E2E_DIR/far.err")"
wait_for "Strike any key" 30
keys Enter
cmp "$E2E_DIR/up.bin" "$E2E_DIR/peer/up.bin" || fail "the sent file arrived changed"

log=$(find "$home" -maxdepth 1 -iname qk.log | head -1)
[ -n "$log" ] || fail "no QK.LOG"
grep -q "YMODEM-G TX: 1 FILES  20000 BYTES" "$log" || fail "the send is not logged: $(cat "$log")"

# Alt-R, the Ymodem-G entry: no receive batch file; the program says so and carries on.
keys M-r
wait_for "Continue?"
keys y
wait_for "Ymodem-G"
keys g
wait_for "Begin Transfer"
keys Enter
wait_for "Cannot locate requested file" 20
wait_for "Strike any key"
keys Enter
wait_gone "Cannot locate requested file"
[ -e "$E2E_DIR/down/QK\$WORK\$" ] && fail "the work directory stayed after a receive that never ran"
wait_for "CABLE MODE"

# Still working: the terminal passes typed keys to the line, and the program exits cleanly.
keys -l "still-here"
timeout 10 head -c 10 < "$E2E_DIR/far" > "$E2E_DIR/typed" || true
grep -q "still-here" "$E2E_DIR/typed" ||
  fail "typed keys no longer reach the line: $(od -c "$E2E_DIR/typed")"

keys M-x
wait_for "Exit Program?"
keys y
wait_file "$E2E_DIR/exit"
[ "$(cat "$E2E_DIR/exit")" = 0 ] || fail "the program ended with $(cat "$E2E_DIR/exit")"
echo "PASS external_ymodem_g"
