#!/usr/bin/env bash
# An external protocol run by a script: a protocol program that fails sets %FAIL and the script
# goes on; one stopped with Esc cancels the script ("... script canceled."), as Esc during a
# WAIT does. The Zmodem entry's batch files are the test's own: ZMTX.BAT fails at once,
# ZMRX.BAT hangs until it is stopped.
source "$(dirname "$0")/lib/tmux.sh"

home="$E2E_DIR/home"
mkdir -p "$home"
printf 'LG=TRUE\r\nLO=%s\r\n' "$home" > "$home/QK.CNF"
printf 'echo "sender gives up" >&2\nexit 1\n' > "$home/ZMTX.BAT"
printf 'echo started > %s/rx.started\nexec sleep 120\n' "$E2E_DIR" > "$home/ZMRX.BAT"
echo "up" > "$home/up.txt"
cat > "$home/XFER.SCR" <<'SCR'
ZMODEM SEND up.txt
LOG after the failure: %FAIL
ZMODEM RECV in.txt
LOG not reached
SCR

start_pane 80 25 "cd $home && QKPATH=$home $BUILD_DIR/qk1501 -C xfer; touch $E2E_DIR/ended"
wait_file "$E2E_DIR/rx.started" 30
log=$(find "$home" -maxdepth 1 -iname qk.log | head -1)
grep -qF "after the failure: 1" "$log" || fail "the failure did not set %FAIL: $(cat "$log")"
keys Escape
wait_for "XFER.SCR script canceled." 20
grep -qF "not reached" "$log" && fail "the script went on after Esc stopped its transfer"
[ ! -e "$E2E_DIR/ended" ] || fail "the program ended with the script"
keys M-x
wait_for "Exit Program?"
keys y
for _ in $(seq 100); do [ -e "$E2E_DIR/ended" ] && break; sleep 0.1; done
[ -e "$E2E_DIR/ended" ] || fail "the program did not end"
echo "PASS script_external"
