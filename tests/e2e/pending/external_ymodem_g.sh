#!/usr/bin/env bash
# PENDING (not run by ctest): on a loaded two-core machine this run sometimes never comes back
# from YGTX.BAT: the far end's rb has ended with status 0, the program's screen stays cleared for
# the child and " Strike any key..." does not appear within 200 s, so either sb keeps waiting or
# the program misses its end. Run it by hand (bash tests/e2e/pending/external_ymodem_g.sh build)
# while looking into that; move it back beside the others when it passes reliably.
# The external Ymodem-G entry through the ready batch files over a socat pty pair: Alt-T with
# the Ymodem-G entry (key G) runs YGTX.BAT, whose sb sends the file to the far end's rb (sb
# streams when a receiver asks for G; rb asks for plain Ymodem batch, which sb also speaks); the
# file arrives intact and the send is logged. Alt-R with the same entry finds no YGRX.BAT
# (lrzsz has no Ymodem-G receiver), says so, and the program goes on working at its terminal.
source "$(dirname "$0")/../lib/tmux.sh"
for p in socat rb sb; do
  command -v $p >/dev/null || { echo "SKIP: $p is not installed"; exit 0; }
done

home="$E2E_DIR/home"
mkdir -p "$home" "$E2E_DIR/peer" "$E2E_DIR/down"
printf 'TP=%s\r\nLG=TRUE\r\nLO=%s\r\nBA=115200\r\nMB=115200\r\n' "$E2E_DIR/down" "$home" \
  > "$home/QK.CNF"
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

# Alt-T, the Ymodem-G entry, the file name; the far end's rb takes it. rb is run in a fresh
# directory with its output through a pipe, as it wants.
keys M-t
wait_for "Ymodem-G"
keys g
wait_for "Enter filename:"
keys -l "up.bin"
keys Enter
(cd "$E2E_DIR/peer" &&
  timeout 90 rb -u -y < "$E2E_DIR/far" 2>"$E2E_DIR/far.err" | cat > "$E2E_DIR/far") && rc=0 || rc=$?
[ $rc -eq 0 ] || fail "rb ended with $rc: $(cat "$E2E_DIR/far.err")"
# sb may wait out its own retries (ten 10-second waits) when rb's last ACK is lost on the pty.
wait_for "Strike any key" 200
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
