#!/usr/bin/env bash
# Host mode from the terminal: Alt-minus shows the waiting screen with its keys. Debian's telnet
# in a tmux pane calls the built-in modem's listening port: it is answered, sees the system ID
# screen and the welcome file, gives a name, reaches the command prompt, V shows the version, and
# G with "y" shows "Goodbye, ..." and the goodbye file before the connection closes; the call
# counter then reads 1. A second caller, the test client keeping a transcript, goes the same
# way. Esc goes back to the terminal's phone directory. In the terminal-only edition Alt-minus
# does nothing, and its binary holds none of host mode's texts.
source "$(dirname "$0")/lib/tmux.sh"
source "$(dirname "$0")/lib/host.bash"
need python3
need strings
need telnet
need ss

home="$E2E_DIR/home"
mkdir -p "$home"
board_files "$home"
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

# Debian's telnet in a pane of its own.
tmux -L "$TMUX_SOCKET" new-session -d -x 80 -y 25 -s tn "telnet 127.0.0.1 $port; sleep 600"
tn_text() { tmux -L "$TMUX_SOCKET" capture-pane -p -t tn -S -100; }
tn_keys() { tmux -L "$TMUX_SOCKET" send-keys -t tn "$@"; }
tn_wait() {
  for _ in $(seq 200); do
    tn_text | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  fail "telnet never showed '$1'; it shows: $(tn_text)"
}
tn_wait "Kivra Fixture Board - system ID"
tn_wait "Can your terminal display ANSI graphics?"
tn_keys n Enter
tn_wait "Welcome to the fixture board"
tn_wait "Your FIRST name:"
tn_keys Grace Enter
tn_wait "LAST name:"
tn_keys Hopper Enter
tn_wait "Grace Hopper? [y/n]:"
tn_keys y Enter
# A new caller: the new callers' screen, city, phone, the system password and her own.
tn_wait "Press RETURN"
tn_keys Enter
tn_wait "calling from?"
tn_keys "Arlington, VA" Enter
tn_wait "phone number?"
tn_keys 5551234567 Enter
tn_wait "SYSTEM Password:"
tn_keys "$SYSTEM_PASSWORD" Enter
tn_wait "personal password:"
tn_keys cobol59 Enter
tn_wait "verify it:"
tn_keys cobol59 Enter
tn_wait "Enter command"
tn_keys V Enter
tn_wait "QK Kivra - 15.01"
tn_keys G Enter
tn_wait "DISCONNECT? [Y/n]"
tn_keys y Enter
tn_wait "Goodbye, Grace Hopper"
tn_wait "END OF BYE"
tn_wait "Connection closed by foreign host."
wait_for "Host Mode Calls   : 1"

mapfile -t steps < <(logon_steps Ada Lovelace)
python3 "$CALLER" "$port" "$E2E_DIR/call" "${steps[@]}" "${GOODBYE_STEPS[@]}" \
  "expect:Goodbye, Ada Lovelace" "expect:END OF BYE" closed ||
  fail "the second caller's call: $(cat -v "$E2E_DIR/call" 2>/dev/null)"
wait_for "Host Mode Calls   : 2"
keys C-d
wait_for "Nothing scheduled."
keys Enter
wait_gone "Nothing scheduled."
keys Escape
wait_for "Phone Dir:"
wait_gone "Waiting For Call"

# The terminal-only edition, in a pane of its own on the same tmux server (the telnet session
# keeps the server up).
tmux -L "$TMUX_SOCKET" kill-session -t qk
for _ in $(seq 100); do # the program in the killed session has let its port go
  ss -ltn "sport = :$port" | grep -q LISTEN || break
  sleep 0.1
done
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
