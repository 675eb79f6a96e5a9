#!/usr/bin/env bash
# A call on the built-in modem survives the door runner: Exec Port (Shift-F11) writes QKDOOR.DAT
# and executes DOOR.EXE from the home directory with the line settings and state code; the door
# runner runs the command typed (a door that talks to the caller) on the socket named in
# QKLINEFD, then starts the program again with -E. The restarted program takes the call over: the caller's bytes show on its screen,
# typed keys reach the caller and nothing else does (no modem commands leak onto the call), and
# hanging up ends the call at the far end.
source "$(dirname "$0")/lib/tmux.sh"
need python3

home="$E2E_DIR/home"
mkdir -p "$home" "$E2E_DIR/peer"
printf 'LO=%s\r\n' "$home" > "$home/QK.CNF"
# The door runner of the README, recording what it was given: $1 mode, $2 the program to start again, $3 port, $4 speed, $5 parity,
# $6 data bits, $7 stop bits, $8 state code, $9 connection speed.
cat > "$home/DOOR.EXE" <<'DOOR'
#!/bin/bash
printf '%s\n' "$@" > "$QKPATH/door.args"
printf '%s\n' "${QKLINEFD:-none}" > "$QKPATH/door.fd"
cmd=$(head -n 1 "$(dirname "$2")/QKDOOR.DAT" | tr -d '\r')
if [ -n "$QKLINEFD" ]; then eval "$cmd" <&"$QKLINEFD" >&"$QKLINEFD"; else eval "$cmd"; fi
exec "$QKPROGRAM" -E "$4" "$5" "$6" "$7" "$8" "$9"
DOOR
chmod +x "$home/DOOR.EXE"

telnet_remote
port=$REMOTE_PORT

start_pane 80 25 "cd $E2E_DIR && QKPATH=$home $BUILD_DIR/qk1501; echo \$? > exit"
past_title
leave_directory
wait_for "OFF LINE"
wait_gone "Initializing Modem"
keys "ATDT 127.0.0.1:$port" Enter
wait_for "CONNECT"

# The far end: what the door says, then (once the program is back) a line for its screen and
# whatever reaches the call from then on.
echo "IFS= read -r line; printf '%s\n' \"\$line\" > door.got; while [ ! -e ../go ]; do sleep 0.1; done;" \
  "printf 'back in the terminal\r\n'; timeout 20 head -c 11 > typed.got" > "$E2E_DIR/control"

wait_for "127.0.0.1:$port " # the status line names the call
keys S-F11
wait_for "Enter name of child:"
keys -l "printf 'door says hello\r\n'"
keys Enter
wait_file "$home/door.args"
[ "$(sed -n 1p "$home/door.args")" = "-exl" ] || [ "$(sed -n 1p "$home/door.args")" = "-exr" ] ||
  fail "the door runner's mode: $(cat "$home/door.args")"
[ "$(sed -n 3p "$home/door.args")" = 1 ] || fail "the door runner's port: $(cat "$home/door.args")"
[ "$(cat "$home/door.fd")" != none ] || fail "no QKLINEFD for the door runner"
wait_file "$E2E_DIR/peer/door.got"
grep -q "door says hello" "$E2E_DIR/peer/door.got" ||
  fail "the door's words did not reach the caller: $(od -c "$E2E_DIR/peer/door.got")"
grep -q "printf 'door says hello" "$(find "$home" -maxdepth 1 -iname qkdoor.dat | head -1)" ||
  fail "QKDOOR.DAT does not name the door"

# The program is back, still on the call; outside host mode it opens its directory as at start.
leave_directory
wait_gone "OFF LINE" 5
wait_for "127.0.0.1:$port " # still named, its time going on
touch "$E2E_DIR/go"
wait_for "back in the terminal"
keys -l "typed-after"
wait_file "$E2E_DIR/done.1" 30
[ "$(cat "$E2E_DIR/peer/typed.got")" = "typed-after" ] ||
  fail "after the restart the call carried: $(od -c "$E2E_DIR/peer/typed.got")"

# Hanging up ends the call at the far end.
keys M-q
wait_for "OFF LINE"
for _ in $(seq 100); do kill -0 $REMOTE_PID 2>/dev/null || break; sleep 0.1; done
kill -0 $REMOTE_PID 2>/dev/null && fail "the far end still has the call after hanging up"

keys M-x
wait_for "Exit Program?"
keys y
wait_file "$E2E_DIR/exit"
[ "$(cat "$E2E_DIR/exit")" = 0 ] || fail "the program ended with $(cat "$E2E_DIR/exit")"
echo "PASS door_restart_modem"
