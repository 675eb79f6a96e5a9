#!/usr/bin/env bash
# The program on a socat pty pair as COM1: at start the far end receives exactly the modem
# initialisation string; a COM2 that names no terminal is refused with a clear message.
source "$(dirname "$0")/lib/tmux.sh"
need socat

home="$E2E_DIR/home"
mkdir -p "$home"
pty_pair "$E2E_DIR/com1" "$E2E_DIR/peer"
timeout 60 cat "$E2E_DIR/peer" > "$E2E_DIR/peer.out" 2>/dev/null &

start_pane 80 25 "cd $E2E_DIR && QKPATH=$home QKCOM1=$E2E_DIR/com1 $BUILD_DIR/qk1501; echo \$? > exit"
past_title
wait_for "Alt-H=Help"
for _ in $(seq 100); do [ "$(wc -c < "$E2E_DIR/peer.out")" -ge 26 ] && break; sleep 0.1; done
expected=$'AT V1 Q0 E0 X1 S0=0 S2=43\r'
[ "$(cat "$E2E_DIR/peer.out")" = "$expected" ] ||
  fail "the far end received '$(od -c "$E2E_DIR/peer.out" | head -3)'"
keys M-x
wait_for "Exit Program?"
keys y
wait_file "$E2E_DIR/exit"
[ "$(cat "$E2E_DIR/exit")" = 0 ] || fail "exit code $(cat "$E2E_DIR/exit")"
tmux -L "$TMUX_SOCKET" kill-server

# A regular file is no serial line.
rm -f "$E2E_DIR/exit"
touch "$E2E_DIR/notatty"
start_pane 80 25 "cd $E2E_DIR && QKPATH=$home QKCOM1=$E2E_DIR/notatty $BUILD_DIR/qk1501 -C; echo \$? > exit"
wait_for "Cannot open COM1"
past_title
keys M-x
wait_for "Exit Program?"
keys y
wait_file "$E2E_DIR/exit"
echo "PASS serial_pty"
