#!/usr/bin/env bash
# A door on a local logon: a node runs with --host in a tmux pane and the sysop logs on at its
# keyboard (Enter on the waiting screen). His door (the README's bash door behind its batch file)
# gets "rem" as its console word and the terminal itself: its question and his answer are on
# the pane, and afterwards the program's screen is back with the door menu. The answer to the
# door's question, holding "; touch FILE", reaches it as one argument and runs nothing.
source "$(dirname "$0")/lib/tmux.sh"
source "$(dirname "$0")/lib/host.bash"

home="$E2E_DIR/node1"
node_home "$home" 1
board_files "$home"
printf 'B  %s DN,UP,PR,DR\r\n' "$SYSTEM_PASSWORD" > "$home/QKPASSWD.BBS"
printf 'Doors: [1] the echo door\r\n' > "$home/QKDOORS.BBS"
printf '   Your word?\r\n' > "$home/QKDDIR.BBS"
mkdir -p "$home/doors"
printf 'exec bash "$(dirname "$0")/doors/echo.sh" "$@"\n' > "$home/QKDOOR1.BAT"
cat > "$home/doors/echo.sh" <<'DOOR'
#!/bin/bash
printf '%s|' "$@" > "$QKPATH/door1.args"
printf 'Echo door here. Say something: '
IFS= read -r line
printf '%s' "$line" > "$QKPATH/door1.heard"
DOOR
port=$(free_port)
start_pane 80 25 "cd $home && QKPATH=$home QKCOM1=modem:$port exec $BUILD_DIR/qk1501 --host"
wait_for "Waiting For Call"

keys Enter
wait_for "display ANSI"
keys n Enter
wait_for "FIRST name"
keys Sysop Enter
wait_for "LAST name"
keys Person Enter
wait_for "Sysop Person?"
keys y Enter
wait_for "Press RETURN"
keys Enter
wait_for "calling from"
keys "Springfield, IL" Enter
wait_for "phone number"
keys 5551234567 Enter
wait_for "SYSTEM Password:"
keys "$SYSTEM_PASSWORD" Enter
wait_for "personal password"
keys letmein Enter
wait_for "verify it"
keys letmein Enter
wait_for "Enter command"

keys O Enter
wait_for "Enter desired selection"
keys 1 Enter
wait_for "Your word?"
keys "; touch PWNED" Enter
wait_for "Echo door here. Say something:"
keys "hello door" Enter
wait_file "$home/door1.heard"
[ "$(cat "$home/door1.heard")" = "hello door" ] || fail "the door heard: $(cat "$home/door1.heard")"
[ "$(cat "$home/door1.args")" = "rem|1|; TOUCH PWNED|" ] ||
  fail "the door's arguments: $(cat "$home/door1.args")"
found=$(find "$E2E_DIR" -iname pwned | head -1)
[ -z "$found" ] || fail "the answer to the door's question ran a command: $found"
# The program's screen is back: the door menu again, and the sysop on the status line.
wait_for "Enter desired selection: "
wait_for "Doors: [1] the echo door"
screen_text | tail -n 1 | grep -qF " Sysop Person~Springfield, Il" || fail "no status line after the door"
wait_gone "Echo door here"
keys Enter
wait_for "Enter command"
keys G Enter
wait_for "DISCONNECT?"
keys y Enter
wait_for "Waiting For Call"
echo "host_local_door: ok"
