#!/usr/bin/env bash
# The online terminal on a socat pty pair as COM1, the remote playing modem and host at the far
# end: ATDT answered by CONNECT starts the time on line; the banner's glyphs and colours, typed
# keys, the cursor report and the ANSI art flood as over the built-in modem; Alt-Q sends the
# hang-up string and ends the call.
source "$(dirname "$0")/lib/tmux.sh"
here=$(cd "$(dirname "$0")" && pwd)
need socat python3
source "$here/terminal_checks.bash"

home="$E2E_DIR/home"
mkdir -p "$home"
remote_pid=
trap 'kill $remote_pid 2>/dev/null || true; cleanup' EXIT
pty_pair "$E2E_DIR/com1" "$E2E_DIR/peer"
python3 "$here/terminal_remote.py" pty "$E2E_DIR" "$E2E_DIR/peer" 2>"$E2E_DIR/remote.err" &
remote_pid=$!
wait_file "$E2E_DIR/ready"

start_pane 80 25 "cd $E2E_DIR && QKPATH=$home QKCOM1=$E2E_DIR/com1 exec $BUILD_DIR/qk1501"
past_title
leave_directory
wait_gone "Initializing Modem"
# A pty has no carrier line: it counts as present, but no call is up before a CONNECT.
wait_status "OFF LINE.*CD│"
pid=$(qk_pid)
wait_received "AT V1 Q0 E0 X1 S0=0 S2=43"

keys "ATDT 5551234" Enter
wait_for "CONNECT 2400"
wait_status "^ 5551234 .*│00:0[1-9]│"

keys "hello" Enter
wait_for "Welcome to the test board ╔═╗"
check_banner_colours
keys "typed-keys-456" Enter
wait_received "typed-keys-456"
keys "cpr" Enter
wait_received $'\e[5;10R'

check_art_in_few_writes "$pid"

keys M-q
wait_received "+++"
wait_received "ATH"
wait_status "OFF LINE"

keys M-x
wait_for "Exit Program?"
keys y
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the program did not end"
echo "PASS terminal_pty"
