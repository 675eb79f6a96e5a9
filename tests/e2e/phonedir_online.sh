#!/usr/bin/env bash
# A call from the phone directory. An entry with VT-100 mode on (the setting VT left FALSE) puts
# the emulator in VT-100 mode for its call: the status line shows VT, the remote's ESC [ c is
# answered, PgUp sends the keypad's ESC O r instead of opening Transmit, and Alt-W keeps the mode
# and its indicator. Dialing from the directory while the call is up asks to hang up first;
# kept, the call goes on and the far end receives no dial command.
source "$(dirname "$0")/lib/tmux.sh"
here=$(cd "$(dirname "$0")" && pwd)
need python3
source "$here/terminal_checks.bash"

home="$E2E_DIR/home"
mkdir -p "$home"
python3 "$here/terminal_remote.py" tcp "$E2E_DIR" 2>"$E2E_DIR/remote.err" &
REMOTE_PID=$!
for _ in $(seq 100); do [ -e "$E2E_DIR/port" ] && break; sleep 0.05; done
[ -e "$E2E_DIR/port" ] || fail "the telnet server did not start"
port=$(cat "$E2E_DIR/port")

start_pane 80 25 "cd $E2E_DIR && QKPATH=$home exec $BUILD_DIR/qk1501"
past_title
wait_for "BBS Description"

# Add the entry: name, number, then T at the Misc Fields' VT-100 question.
keys a
sleep 0.3
keys "VT Board" Enter Enter "127.1:$port" Enter Enter Enter Enter Enter
wait_for "Misc Fields"
keys Enter Enter
wait_for "VT-100 Mode"
keys T Enter Enter Enter
wait_for "Comments"
keys Enter Enter
wait_for "Transfer Method"
keys Enter
wait_gone "Transfer Method"

keys Home Enter
wait_for "CONNECT with VT Board" 30
keys Space
wait_status "│VT│"

keys "ident" Enter
wait_received $'\e[?6c'

keys PPage
wait_received $'\eOr'
sleep 0.5
screen_text | grep -qF "Protocol Menu" && fail "PgUp opened Transmit in VT-100 mode"

keys M-w
sleep 0.5
wait_status "│VT│"
keys "ident" Enter
for _ in $(seq 100); do
  [ "$(grep -aoF $'\e[?6c' "$E2E_DIR/received" | wc -l)" -ge 2 ] && break
  sleep 0.1
done
[ "$(grep -aoF $'\e[?6c' "$E2E_DIR/received" | wc -l)" -ge 2 ] ||
  fail "after Alt-W ESC [ c was not answered"

keys M-d
wait_for "BBS Description"
keys Home Enter
wait_for "Hang up first?"
keys n
wait_gone "Hang up first?"
keys Escape
wait_gone "BBS Description"
wait_status "│00:[0-9][0-9]│"
sleep 1
grep -qaF "ATD" "$E2E_DIR/received" && fail "the dial command reached the far end"
keys "still-here" Enter
wait_received "still-here"

keys M-q
wait_status "OFF LINE"
keys M-x
wait_for "Exit Program?"
keys y
echo "PASS phonedir_online"
