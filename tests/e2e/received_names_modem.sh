#!/usr/bin/env bash
# What a far end can plant, over the built-in modem: a loopback telnet server of the test is
# called with ATDT and, on the call, its sz (the Zmodem auto-start) and sb (Alt-R, Ymodem batch)
# send YGRX.BAT, JMTX.BAT and QK.CNF. The download path is empty and the program runs in its
# home directory, where they would land: every one is refused by name and nothing of them is
# kept. Then its sz is killed half way: the receive is shown and logged as failed.
source "$(dirname "$0")/lib/tmux.sh"
need python3 sz sb

home="$E2E_DIR/home"
mkdir -p "$home" "$E2E_DIR/peer"
printf 'LG=TRUE\r\nLO=%s\r\nBA=115200\r\nMB=115200\r\n' "$home" > "$home/QK.CNF"
cnf_before=$(cat "$home/QK.CNF")
for f in YGRX.BAT JMTX.BAT; do
  printf '#!/bin/sh\necho planted > "%s/ran.%s"\n' "$E2E_DIR" "$f" > "$E2E_DIR/peer/$f"
done
printf 'PD=EVIL\r\n' > "$E2E_DIR/peer/QK.CNF"
head -c 30000000 /dev/urandom > "$E2E_DIR/peer/big.bin"
telnet_remote
port=$REMOTE_PORT

# remote_run COMMAND: the server runs COMMAND on the call; remote_done N waits for run N's end.
remote_run() { echo "$1" > "$E2E_DIR/control"; }
remote_done() { wait_file "$E2E_DIR/done.$1" 120; }

planted_absent() {
  local f
  for f in YGRX.BAT JMTX.BAT; do
    [ -z "$(find "$home" -iname "$f")" ] || fail "$f was planted in the home directory ($1)"
  done
  [ "$(cat "$home/QK.CNF")" = "$cnf_before" ] || fail "QK.CNF was replaced ($1)"
  [ -z "$(find "$home" -iname 'qk.cnf' ! -name QK.CNF)" ] || fail "a second qk.cnf arrived ($1)"
  ls "$E2E_DIR"/ran.* >/dev/null 2>&1 && fail "a planted batch file ran ($1)"
  return 0
}

start_pane 80 25 "cd $home && QKPATH=$home $BUILD_DIR/qk1501; echo \$? > $E2E_DIR/exit"
past_title
leave_directory
wait_for "OFF LINE"
wait_gone "Initializing Modem"
keys "ATDT 127.0.0.1:$port" Enter
wait_for "CONNECT"

remote_run "sz -b YGRX.BAT JMTX.BAT QK.CNF"
remote_done 1
wait_for "Refused name QK.CNF" 60
planted_absent "sz"
log=$(find "$home" -maxdepth 1 -iname qk.log | head -1)
grep -q "Refused name JMTX.BAT" "$log" || fail "the refusal is not logged: $(cat "$log")"

keys M-r
wait_for "Continue?"
keys y
wait_for "Ymodem Batch"
keys b
wait_for "selected"
keys Enter
remote_run "sb -b YGRX.BAT JMTX.BAT"
wait_for "Refused name YGRX.BAT" 60
wait_for "Strike any key" 60
keys Enter
remote_done 2
planted_absent "sb"

# Killed once its first bytes have arrived; the dead line's cancel sequence ends rz at once.
work="$home/QK\$WORK\$"
remote_run "sz -b big.bin & p=\$!; for i in \$(seq 600); do [ -s '$work/big.bin' ] && break; sleep 0.05; done; kill -9 \$p; wait \$p; printf '\\030\\030\\030\\030\\030\\030\\030\\030\\030\\030\\010\\010\\010\\010\\010'"
remote_done 3
wait_for "Transfer failed (exit status" 120
[ -z "$(find "$home" -maxdepth 1 -iname big.bin)" ] || fail "the partial file was passed off as complete"
kept=$(find "$home" -path '*PARTIAL*' -iname big.bin 2>/dev/null | head -1 || true)
[ -z "$kept" ] || [ "$(stat -c %s "$kept")" -lt 30000000 ] ||
  fail "the partial file is whole: sz was not stopped in time"
grep -q "ZMODEM RX: FAILED  EXIT STATUS" "$log" || fail "the failure is not logged: $(cat "$log")"
grep -q "ZMODEM RX: 1 FILES" "$log" && fail "the failed receive is logged as done: $(cat "$log")"

keys M-q
wait_for "OFF LINE"
keys M-x
wait_for "Exit Program?"
keys y
wait_file "$E2E_DIR/exit"
echo "PASS received_names_modem"
