#!/usr/bin/env bash
# A terminal smaller than 80x25 gets a clear message; grown to size, the screen appears.
source "$(dirname "$0")/lib/tmux.sh"

home="$E2E_DIR/home"
mkdir -p "$home"
start_pane 60 20 "cd $E2E_DIR && QKPATH=$home $BUILD_DIR/qk1501 -C; echo \$? > exit"
wait_for "at least 80 x 25"
tmux -L "$TMUX_SOCKET" resize-window -t qk -x 80 -y 25
wait_for "Alt-H=Help"
keys M-x
wait_for "Exit Program?"
keys y
wait_file "$E2E_DIR/exit"
echo "PASS small_terminal"
