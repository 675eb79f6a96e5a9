#!/usr/bin/env bash
# Host mode from the terminal: Alt-minus shows the waiting screen with its keys; a telnet caller
# on the built-in modem's listening port is answered and the call counter then reads 1; Esc
# goes back to the terminal's phone directory. In the terminal-only edition Alt-minus does
# nothing, and its binary holds none of host mode's texts.
source "$(dirname "$0")/lib/tmux.sh"
source "$(dirname "$0")/lib/host.bash"
need python3
need strings

home="$E2E_DIR/home"
mkdir -p "$home"
port=$(free_port)
start_pane 80 25 "cd $home && QKPATH=$home QKCOM1=modem:$port exec $BUILD_DIR/qk1501"
past_title
leave_directory
keys M--
wait_for "Waiting For Call"
wait_for "Host Mode Calls   : 0"
wait_for "[Esc] to exit HOST mode."
wait_for "[◄─┘] for local testing."
wait_for "[^L]  Log Printer : OFF"
wait_for "[^S]  Load New Schedule"
wait_gone "Initializing Modem"

python3 "$CALLER" "$port" "$E2E_DIR/call" "expect:QK Kivra - 15.01" closed ||
  fail "the caller was not answered: $(cat "$E2E_DIR/call" 2>/dev/null)"
wait_for "Host Mode Calls   : 1"
keys C-d
wait_for "Nothing scheduled."
keys Enter
wait_gone "Nothing scheduled."
keys Escape
wait_for "Phone Dir:"
wait_gone "Waiting For Call"

# The terminal-only edition.
tmux -L "$TMUX_SOCKET" kill-server
start_pane 80 25 "cd $home && QKPATH=$home QKCOM1=modem:$port exec $BUILD_DIR/qko1501"
past_title
leave_directory
wait_for "OFF LINE"
keys M--
sleep 1
screen_text | grep -q "Waiting For Call" && fail "Alt-minus entered host mode in qko1501"
keys M-h
wait_for "Start Host mode ..  n/a"
# Texts longer than a short string's few bytes stand whole in the binary that has them.
strings "$BUILD_DIR/qk1501" > "$E2E_DIR/qk.strings"
strings "$BUILD_DIR/qko1501" > "$E2E_DIR/qko.strings"
for text in "NO CALLS ARE NOW BEING ACCEPTED" "5 MINUTE PRE-EVENT WAIT" "Unable to initialize modem!" \
            "System on RING-BACK." "Host Mode Calls   : %d" "SCHD:    CANNOT EXECUTE"; do
  grep -qF "$text" "$E2E_DIR/qk.strings" || fail "qk1501 lacks '$text'"
  grep -qF "$text" "$E2E_DIR/qko.strings" && fail "qko1501 holds '$text'"
done
if command -v nm >/dev/null; then
  nm -C "$BUILD_DIR/qko1501" > "$E2E_DIR/qko.symbols"
  grep -q " host::" "$E2E_DIR/qko.symbols" && fail "qko1501 holds host mode's code"
fi
echo "PASS host_waiting"
