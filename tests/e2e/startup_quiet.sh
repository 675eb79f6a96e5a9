#!/usr/bin/env bash
# -Q starts with beeps off and says so: the status line shows Q, and a bell (Ctrl-G echoed in
# half duplex) stays silent. Alt-9 turns beeps on (Q gone, the bell rings) and off again.
source "$(dirname "$0")/lib/tmux.sh"
here=$(cd "$(dirname "$0")" && pwd)
source "$here/terminal_checks.bash"

home="$E2E_DIR/home"
mkdir -p "$home"
start_pane 80 25 "cd $E2E_DIR && QKPATH=$home exec $BUILD_DIR/qk1501 -C -Q"
# Every bell the pane rings is a line in $E2E_DIR/bells.
tmux -L "$TMUX_SOCKET" set -g monitor-bell on
tmux -L "$TMUX_SOCKET" set -g bell-action any
tmux -L "$TMUX_SOCKET" set-hook -g alert-bell "run-shell 'echo bell >> $E2E_DIR/bells'"
bells() { [ -e "$E2E_DIR/bells" ] && wc -l < "$E2E_DIR/bells" || echo 0; }

past_title
wait_status "CABLE MODE"
quiet='│   │Q│'
wait_status "$quiet"

keys M-e # half duplex: what is typed is echoed, a Ctrl-G as the bell
wait_status "│HDX│"
keys C-g
sleep 1.5
[ "$(bells)" = 0 ] || fail "a bell rang with -Q"

keys M-9
wait_status "│HDX│ │"
keys C-g
for _ in $(seq 30); do [ "$(bells)" != 0 ] && break; sleep 0.1; done
[ "$(bells)" != 0 ] || fail "no bell after Alt-9 turned beeps on"

keys M-9
wait_status "│HDX│Q│"
before=$(bells)
sleep 0.5
keys C-g
sleep 1.5
[ "$(bells)" = "$before" ] || fail "a bell rang after the second Alt-9"

keys M-x
wait_for "Exit Program?"
keys y
echo "PASS startup_quiet"
