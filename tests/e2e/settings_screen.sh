#!/usr/bin/env bash
# Settings read as the loader reads them (lower-case keys, other separators, the short speed
# form) show in Change Parameters; a QKPATH that does not exist is reported and the current
# directory used; an unwritable home directory is reported and the program goes on.
source "$(dirname "$0")/lib/tmux.sh"

home="$E2E_DIR/home"
mkdir -p "$home"
printf 'cm:3\r\nBA=19\r\nPA=2\r\nDA=7\r\nST=2\r\n' > "$home/qk.cnf"
start_pane 80 25 "cd $E2E_DIR && QKPATH=$home $BUILD_DIR/qk1501 -C; echo \$? > exit"
wait_for "CABLE MODE"
keys M-s
wait_for "Current Setting: COM3 19200 O 7 2"
keys Escape
keys M-x
wait_for "Exit Program?"
keys y
wait_file "$E2E_DIR/exit"
[ -f "$home/QK.CNF" ] && fail "a second settings file was written beside qk.cnf"
tmux -L "$TMUX_SOCKET" kill-server

rm -f "$E2E_DIR/exit"
start_pane 80 25 "cd $E2E_DIR && QKPATH=$E2E_DIR/missing $BUILD_DIR/qk1501 -C; echo \$? > exit"
wait_for "ERROR: QKPATH=$E2E_DIR/missing is INVALID"
keys Enter
past_title
[ -f "$E2E_DIR/QK.CNF" ] || fail "the current directory was not used as home"
keys M-x
wait_for "Exit Program?"
keys y
wait_file "$E2E_DIR/exit"
tmux -L "$TMUX_SOCKET" kill-server

# /proc takes no new files, not even from root.
rm -f "$E2E_DIR/exit"
start_pane 80 25 "cd $E2E_DIR && QKPATH=/proc $BUILD_DIR/qk1501 -C; echo \$? > exit"
wait_for "Cannot write QK.CNF"
keys Enter
past_title
keys M-x
wait_for "Exit Program?"
keys y
wait_file "$E2E_DIR/exit"
[ "$(cat "$E2E_DIR/exit")" = 0 ] || fail "exit code $(cat "$E2E_DIR/exit")"
echo "PASS settings_screen"
