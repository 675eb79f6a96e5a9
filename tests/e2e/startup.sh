#!/usr/bin/env bash
# First start in an empty home directory: Initializing, the title window, the status line, a
# complete QK.CNF; Alt-X and Y end the program with exit code 0 and the terminal as it was.
source "$(dirname "$0")/lib/tmux.sh"

home="$E2E_DIR/home"
mkdir -p "$home"
start_pane 80 25 "cd $E2E_DIR && stty -g > stty.before; QKPATH=$home $BUILD_DIR/qk1501; echo \$? > exit; stty -g > stty.after"

wait_for "Version 15.01"
wait_for "Communications Package"
wait_for "Alt-H=Help"
wait_for "OFF LINE"

cnf="$home/QK.CNF"
[ -f "$cnf" ] || fail "QK.CNF was not written"
[ "$(wc -l < "$cnf")" -eq 136 ] || fail "QK.CNF has $(wc -l < "$cnf") lines, not 136"
[ "$(grep -c $'\r$' "$cnf")" -eq 136 ] || fail "QK.CNF lines do not end in CR LF"
head -1 "$cnf" | grep -q $'^CM=1\r$' || fail "first line is not CM=1"
grep -q $'^BA=1200\r$' "$cnf" || fail "BA is not 1200"
grep -q $'^PR=ATDT\r$' "$cnf" || fail "PR is not ATDT"
grep -q $'^E0=J,N,N,N,JM,Jmodem\r$' "$cnf" || fail "E0 default missing"
tail -1 "$cnf" | grep -q $'^RC=18,18,CONNECT 19200/ARQ\r$' || fail "last line is not RC 18"

keys M-x
wait_for "Exit Program?"
keys y
wait_file "$E2E_DIR/exit"
[ "$(cat "$E2E_DIR/exit")" = 0 ] || fail "exit code $(cat "$E2E_DIR/exit")"
cmp -s "$E2E_DIR/stty.before" "$E2E_DIR/stty.after" || fail "terminal settings changed"
echo "PASS startup"
