#!/usr/bin/env bash
# The external Kermit entry through the ready batch files over a socat pty pair, with the far
# end's sender started first: its gkermit sends, waits, and sends its first packet again before
# Alt-R with the Kermit entry (key K) runs KRRX.BAT. The whole file arrives in the current
# directory and the receive is logged.
source "$(dirname "$0")/lib/tmux.sh"
need socat gkermit

transfer_home
pty_pair "$E2E_DIR/com1" "$E2E_DIR/far"
head -c 50000 /dev/urandom > "$E2E_DIR/peer/k.bin"

start_pane 80 25 "cd $E2E_DIR && QKPATH=$home QKCOM1=$E2E_DIR/com1 $BUILD_DIR/qk1501 -C; echo \$? > exit"
past_title
wait_for "CABLE MODE"
wait_gone "Initializing Modem"
ls "$home" | grep -qix 'krrx.bat' || fail "no KRRX.BAT was installed"

(cd "$E2E_DIR/peer" && exec timeout 60 gkermit -i -d "$E2E_DIR/send.log" -s k.bin < "$E2E_DIR/far" > "$E2E_DIR/far" 2>/dev/null) &
sender=$!
for _ in $(seq 300); do grep -q 'resend' "$E2E_DIR/send.log" 2>/dev/null && break; sleep 0.1; done
grep -q 'resend' "$E2E_DIR/send.log" || fail "the sender never sent its first packet again"

keys M-r
wait_for "Continue?"
keys y
wait_for "Kermit"
keys k
wait_for "selected"
keys Enter
wait "$sender" && rc=0 || rc=$?
[ $rc -eq 0 ] || fail "the far end's gkermit ended with $rc"
wait_for "Strike any key" 30
keys Enter
wait_file "$E2E_DIR/k.bin" 30
for _ in $(seq 100); do [ -e "$E2E_DIR/QK\$WORK\$" ] || break; sleep 0.1; done
cmp "$E2E_DIR/peer/k.bin" "$E2E_DIR/k.bin" || fail "the received file is not the one sent"
log=$(find "$home" -maxdepth 1 -iname qk.log | head -1)
grep -q "KERMIT RX: 1 FILES  50000 BYTES" "$log" || fail "the receive is not logged: $(cat "$log")"

keys M-x
wait_for "Exit Program?"
keys y
wait_file "$E2E_DIR/exit"
echo "PASS external_kermit"
