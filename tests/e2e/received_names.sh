#!/usr/bin/env bash
# What a far end can plant, over a socat pty pair, with the download path empty so that received
# files land in the home directory (the program runs there): YGRX.BAT, JMTX.BAT and QK.CNF sent
# by sz (the Zmodem auto-start, no key pressed) and by sb (Alt-R, Ymodem batch) are refused by
# name and nothing of them is kept; Alt-R with Ymodem-G and Alt-T with Jmodem then find no batch
# file to run. A sz killed half way is shown and logged as a failed transfer, its part kept
# apart in PARTIAL.
source "$(dirname "$0")/lib/tmux.sh"
need socat sz sb

home="$E2E_DIR/home"
mkdir -p "$home" "$E2E_DIR/peer"
printf 'LG=TRUE\r\nLO=%s\r\nBA=115200\r\nMB=115200\r\n' "$home" > "$home/QK.CNF"
cnf_before=$(cat "$home/QK.CNF")
for f in YGRX.BAT JMTX.BAT; do
  printf '#!/bin/sh\necho planted > "%s/ran.%s"\n' "$E2E_DIR" "$f" > "$E2E_DIR/peer/$f"
done
printf 'PD=EVIL\r\n' > "$E2E_DIR/peer/QK.CNF"
head -c 30000000 /dev/urandom > "$E2E_DIR/peer/big.bin"
pty_pair "$E2E_DIR/com1" "$E2E_DIR/far"

start_pane 80 25 "cd $home && QKPATH=$home QKCOM1=$E2E_DIR/com1 $BUILD_DIR/qk1501 -C; echo \$? > $E2E_DIR/exit"
past_title
wait_for "CABLE MODE"
wait_gone "Initializing Modem" # its reply wait takes what comes meanwhile

planted_absent() {
  local f
  for f in YGRX.BAT JMTX.BAT; do
    [ -z "$(find "$home" -iname "$f")" ] || fail "$f was planted in the home directory ($1)"
  done
  [ "$(cat "$home/QK.CNF")" = "$cnf_before" ] || fail "QK.CNF was replaced ($1)"
  [ -z "$(find "$home" -iname 'qk.cnf' ! -name QK.CNF)" ] || fail "a second qk.cnf arrived ($1)"
}

# The far end's sz: the auto-start receives, and refuses every one of the three.
(cd "$E2E_DIR/peer" && timeout 90 sz -b YGRX.BAT JMTX.BAT QK.CNF < "$E2E_DIR/far" > "$E2E_DIR/far" 2>"$E2E_DIR/far.err") || true
wait_for "Refused name QK.CNF" 60
planted_absent "sz"
for _ in $(seq 100); do [ -e "$home/QK\$WORK\$" ] || break; sleep 0.1; done
[ -e "$home/QK\$WORK\$" ] && fail "the work directory stayed"
log=$(find "$home" -maxdepth 1 -iname qk.log | head -1)
grep -q "Refused name YGRX.BAT" "$log" || fail "the refusal is not logged: $(cat "$log")"

# A sender's cancel sequence after the receive has ended (sz sends one when it gives up) starts
# no second receive: it would fail, and swallow the keys while it waited for a sender long gone.
drain_far "$E2E_DIR/far" # the cancel that refused the last name may still wait there
printf '\030\030\030\030\030\030\030\030\010\010\010\010\010\010\010\010\010\010' > "$E2E_DIR/far"
sleep 1
grep -q "ZMODEM RX: FAILED" "$log" && fail "a CAN after the receive started another: $(cat "$log")"

# Alt-R, Ymodem batch, the far end's sb: the first name is refused and the batch cancelled.
keys M-r
wait_for "Continue?" 5
drain_far "$E2E_DIR/far"
keys y
wait_for "Ymodem Batch"
keys b
wait_for "selected"
keys Enter
(cd "$E2E_DIR/peer" && timeout 90 sb -b JMTX.BAT YGRX.BAT < "$E2E_DIR/far" > "$E2E_DIR/far" 2>/dev/null) || true
wait_for "Refused name JMTX.BAT" 60
wait_for "Strike any key" 60
keys Enter
planted_absent "sb"

# Nothing planted runs: Ymodem-G has no receiver, Jmodem no sender.
keys M-r
wait_for "Continue?"
keys y
wait_for "Ymodem-G"
keys g
wait_for "selected"
keys Enter
wait_for "locate requested file" 30
wait_for "Strike any key" 30
keys Enter
wait_gone "locate requested file" 30
keys M-t
wait_for "Jmodem"
keys j
wait_for "Enter filename:"
keys -l "QK.CNF"
keys Enter
wait_for "locate requested file" 30
wait_for "Strike any key" 30
keys Enter
wait_gone "locate requested file" 30
ls "$E2E_DIR"/ran.* >/dev/null 2>&1 && fail "a planted batch file ran"

# A sz killed half way: rz ends with an error, a failed transfer, never a complete file.
drain_far "$E2E_DIR/far"
(cd "$E2E_DIR/peer" && exec sz -b big.bin < "$E2E_DIR/far" > "$E2E_DIR/far" 2>/dev/null) &
sz_pid=$!
for _ in $(seq 300); do
  # || true: until the auto-start has made the work directory find fails, and set -e would end
  # the run
  part=$(find "$home/QK\$WORK\$" -name big.bin 2>/dev/null | head -1 || true)
  [ -n "$part" ] && [ "$(stat -c %s "$part")" -gt 0 ] && break
  sleep 0.05
done
kill -KILL "$sz_pid" 2>/dev/null || fail "sz ended before it could be stopped"
wait "$sz_pid" 2>/dev/null || true
# The line's last word from the dead end: the cancel sequence, so rz gives up at once.
printf '\030\030\030\030\030\030\030\030\030\030\010\010\010\010\010' > "$E2E_DIR/far"
wait_for "Transfer failed (exit status" 120
[ -z "$(find "$home" -maxdepth 1 -iname big.bin)" ] || fail "the partial file was passed off as complete"
# rz deletes what it could not finish; whatever it leaves stays apart in PARTIAL.
kept=$(find "$home" -path '*PARTIAL*' -iname big.bin 2>/dev/null | head -1 || true)
[ -z "$kept" ] || [ "$(stat -c %s "$kept")" -lt 30000000 ] ||
  fail "the partial file is whole: sz was not stopped in time"
grep -q "ZMODEM RX: FAILED  EXIT STATUS" "$log" || fail "the failure is not logged: $(cat "$log")"
grep -q "ZMODEM RX: 1 FILES" "$log" && fail "the failed receive is logged as done: $(cat "$log")"

keys M-x
wait_for "Exit Program?"
keys y
wait_file "$E2E_DIR/exit"
echo "PASS received_names"
