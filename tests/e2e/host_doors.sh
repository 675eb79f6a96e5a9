#!/usr/bin/env bash
# Doors over telnet on the built-in modem's port. A door of the fixture (a script that reads a
# line and answers it) talks to the caller through the pty bridge and he is back at the menu
# afterwards; the answer to the door's question, holding "; touch FILE", reaches the door as one
# argument and runs nothing. The logon and logoff doors run at their moments. Then, with the
# menu doors sent through the door runner (-VD), the program ends for the door, is started
# again by the runner with the caller still on line, and puts him back at the menu; QKDOOR.DAT
# holds the host's fields; the start-up switch comes back with him, and his next door goes through
# the runner again. Last, the logon door through the runner (-VL): the caller it brings back is
# asked about his personal mail before the menu.
source "$(dirname "$0")/lib/tmux.sh"
source "$(dirname "$0")/lib/host.bash"
need python3
need ss

home="$E2E_DIR/node1"
node_home "$home" 1
board_files "$home"
printf 'B  %s DN,UP,PR,DR\r\nB  CLASS DN,UP,PR,DR\r\n' "$SYSTEM_PASSWORD" > "$home/QKPASSWD.BBS"
printf 'Doors: [1] the echo door\r\n' > "$home/QKDOORS.BBS"
printf '   Your word?\r\n' > "$home/QKDDIR.BBS"
# The door, as the README has it: the batch file hands its arguments to a bash script, which
# notes them, reads a line and answers it.
mkdir -p "$home/doors"
printf 'exec bash "$(dirname "$0")/doors/echo.sh" "$@"\n' > "$home/QKDOOR1.BAT"
cat > "$home/doors/echo.sh" <<'DOOR'
#!/bin/bash
printf '%s|' "$@" > "$QKPATH/door1.args"
stty icrnl # the line comes raw, as from a COM port: the caller's Enter is a CR
printf 'Echo door here. Say something: '
IFS= read -r line
printf 'The door heard <%s>\r\n' "$line"
DOOR
printf 'printf "%%s|" "$@" > "$QKPATH/logon.args"\n' > "$home/QKLOGON.BAT"
printf 'printf "%%s|" "$@" > "$QKPATH/newlogon.args"\n' > "$home/QKNLOGON.BAT"
printf 'printf "%%s|" "$@" > "$QKPATH/logoff.args"\n' > "$home/QKLOGOFF.BAT"
# A node that has just started may still be making its line ready (a refused call is BUSY):
# call again, as a caller would.
calls_until_answered() {
  local code i
  for ((i = 0; i < 20; i++)); do
    code=0
    python3 "$CALLER" "$@" || code=$?
    [ "$code" = 2 ] || return "$code"
    sleep 0.5
  done
  return 2
}

port=$(free_port)
start_host "$home" "$port"
wait_listening "$port"
wait_node 1 "1 HOST MODE"

DOOR_STEPS=("send:O\\r" "expect:the echo door" "expect:Enter desired selection" "send:1\\r"
  "expect:Your word?" "send:; touch PWNED\\r" "expect:Say something:" "send:hello door\\r"
  "expect:The door heard <hello door>" "expect:Enter desired selection" "send:\\r"
  "expect:Enter command")
mapfile -t steps < <(logon_steps Mary Jones)
(cd "$E2E_DIR" && calls_until_answered "$port" "$E2E_DIR/call1" "${steps[@]}" "${DOOR_STEPS[@]}" \
  "${GOODBYE_STEPS[@]}" "expect:Goodbye, Mary Jones" closed) ||
  fail "the call with a door: $(cat -v "$E2E_DIR/call1" 2>/dev/null)"
[ "$(cat "$home/door1.args")" = "ctty|1|; TOUCH PWNED|" ] ||
  fail "the door's arguments: $(cat "$home/door1.args")"
found=$(find "$E2E_DIR" -iname pwned | head -1)
[ -z "$found" ] || fail "the answer to the door's question ran a command: $found"
grep -q "  OPEN DOOR #1" "$home/QK.LOG" || fail "no door line in the log: $(cat "$home/QK.LOG")"
[ "$(cat "$home/newlogon.args" 2>/dev/null)" = "ctty|1|" ] || fail "no new-caller logon door"
[ "$(cat "$home/logon.args" 2>/dev/null)" = "ctty|1|" ] || fail "no logon door"
wait_file "$home/logoff.args"
[ "$(cat "$home/logoff.args")" = "rem|1|" ] || fail "the logoff door: $(cat "$home/logoff.args")"
wait_node 1 "1 HOST MODE"
rm -f "$home"/*.args

# The second call: a caller who has called before gets the logon door but not the new caller's.
mapfile -t steps < <(logon_steps_known Mary Jones letmein)
python3 "$CALLER" "$port" "$E2E_DIR/call2" "${steps[@]}" "${GOODBYE_STEPS[@]}" \
  "expect:Goodbye, Mary Jones" closed || fail "the second call: $(cat -v "$E2E_DIR/call2")"
[ -e "$home/logon.args" ] || fail "no logon door on the second call"
[ -e "$home/newlogon.args" ] && fail "the new caller's logon door ran for a known caller"
kill "$HOST_PID"
[ "$(ended "$HOST_PID" "$home")" = 0 ] || fail "the node did not end cleanly"

# The door runner: it runs the door on the caller's line (QKLINEFD), then starts the program
# again with -E; the arguments are those of the README: $1 mode, $2 the program to start again,
# $3 port, $4 speed, $5 parity, $6 data bits, $7 stop bits, $8 state code, $9 connect speed.
# The call is the raw telnet socket here: the door gets no input from it (it would need the
# telnet client's CR as its line end); the runner itself reads five bytes the caller sends, as a
# door reading the line would, waiting for them.
cat > "$home/DOOR.EXE" <<'RUNNER'
#!/bin/bash
printf '%s\n' "$@" > "$QKPATH/runner.args"
echo run >> "$QKPATH/runner.runs"
cmd=$(head -n 1 "$QKPATH/QKDOOR.DAT" | tr -d '\r')
cp "$QKPATH/QKDOOR.DAT" "$QKPATH/door.dat.seen"
eval "$cmd" </dev/null >&"$QKLINEFD"
head -c 5 <&"$QKLINEFD" > "$QKPATH/runner.got"
exec "$QKPROGRAM" -E "$4" "$5" "$6" "$7" "$8" "$9"
RUNNER
chmod +x "$home/DOOR.EXE"
rm -f "$home/QKLOGON.BAT" "$home/QKNLOGON.BAT" "$home/QKLOGOFF.BAT"
start_host "$home" "$port" -VD
wait_listening "$port"
wait_node 1 "1 HOST MODE"
mapfile -t steps < <(logon_steps_known Mary Jones letmein)
calls_until_answered "$port" "$E2E_DIR/call3" "${steps[@]}" "send:O\\r" \
  "expect:Enter desired selection" "send:1\\r" "expect:Your word?" "send:runner\\r" \
  "expect:Say something:" "expect:The door heard <>" "hold:1" "send:ping!" "expect:Enter command" \
  "send:Y\\r" \
  "expect:Access Level . B" "expect:DCE Baud ..... 19200" "expect:display ANSI" "send:n\\r" \
  "expect:Enter command" "send:O;1\\r" "expect:Your word?" "send:again\\r" \
  "expect:The door heard <>" "hold:1" "send:ping!" "expect:Enter command" \
  "${GOODBYE_STEPS[@]}" "expect:Goodbye, Mary Jones" closed ||
  fail "the call through the door runner: $(cat -v "$E2E_DIR/call3")"
# The second door went through the runner too: the D switch came back across the restart.
[ "$(wc -l < "$home/runner.runs")" = 2 ] || fail "the door runner ran $(wc -l < "$home/runner.runs") times"
[ "$(cat "$home/runner.got")" = "ping!" ] || fail "the runner read: $(cat -v "$home/runner.got")"
[ "$(sed -n 1p "$home/runner.args")" = "-exr" ] || fail "the runner's mode: $(cat "$home/runner.args")"
[ "$(sed -n 8p "$home/runner.args")" = "XAABAB" ] ||
  fail "the runner's state code: $(sed -n 8p "$home/runner.args")"
python3 - "$home/door.dat.seen" <<'PY' || fail "QKDOOR.DAT: $(cat -v "$home/door.dat.seen")"
import re, sys
lines = open(sys.argv[1], "rb").read().split(b"\r\n")
assert len(lines) == 26 and lines[25] == b"", len(lines)
assert b"QKDOOR1.BAT' 'ctty' '1' 'AGAIN'" in lines[0], lines[0]
assert lines[2] == b"Springfield, Il", lines[2]          # city
assert lines[3] == b"Mary Jones", lines[3]               # name
assert re.fullmatch(rb"\d\d:\d\d:\d\d", lines[4]), lines[4]  # the logon time
assert re.fullmatch(rb"\d\d:\d\d", lines[5]), lines[5]       # the session's allowance
assert lines[14] == b"DN,UP,PR,DR", lines[14]            # the rights
flags = lines[24]
assert flags[0:1] == b"B", flags                         # access level
assert flags[1:2] == b"0" and flags[8:9] == b"1", flags  # not ANSI; online
assert flags[33:34] == b"1", flags                       # the D switch
PY
# The program the runner started is back to waiting for calls, and ends cleanly.
wait_node 1 "1 HOST MODE"
kill "$HOST_PID"
[ "$(ended "$HOST_PID" "$home")" = 0 ] || fail "the restarted node did not end cleanly"

# The logon door through the runner (-VL): each caller comes back from it to the logon's mail
# check. Mary, with no mail waiting, is at the menu at once and writes to Bob; Bob, new, is
# asked about his personal mail when the runner has brought him back, and reads it.
printf 'B  %s DN,UP,PR,DR,MS\r\nB  CLASS DN,UP,PR,DR,MS\r\n' "$SYSTEM_PASSWORD" > "$home/QKPASSWD.BBS"
printf 'printf "%%s|" "$@" > "$QKPATH/logon.args"\n' > "$home/QKLOGON.BAT"
rm -f "$home/runner.runs" "$home"/*.args
start_host "$home" "$port" -VL
wait_listening "$port"
wait_node 1 "1 HOST MODE"
mapfile -t steps < <(name_steps Mary Jones)
calls_until_answered "$port" "$E2E_DIR/call4" "${steps[@]}" "expect:Password:" "send:letmein\\r" \
  "hold:1" "send:ping!" "expect:Enter command" "send:E\\r" "expect:      To: " "send:bob baker\\r" \
  "expect: Subject: " "send:After the door\\r" "expect:(N)one? " "send:n\\r" "expect: 1: " \
  "send:Welcome back, Bob.\\r" "expect: 2: " "send:\\r" "expect:S)ave: " "send:s\\r" \
  "expect:Storing message #1" "expect:Enter command" "${GOODBYE_STEPS[@]}" \
  "expect:Goodbye, Mary Jones" closed ||
  fail "Mary's call through the logon door: $(cat -v "$E2E_DIR/call4")"
grep -q "Check for personal mail" "$E2E_DIR/call4" && fail "Mary was asked about mail she has not got"
wait_node 1 "1 HOST MODE"
mapfile -t steps < <(logon_steps Bob Baker)
unset 'steps[-1]' # the menu comes after the logon door and the mail check
python3 "$CALLER" "$port" "$E2E_DIR/call5" "${steps[@]}" "hold:1" "send:ping!" \
  "expect:Check for personal mail? [Y/n]" "send:\\r" "expect:Subject: After the door" \
  "expect:Welcome back, Bob." "expect:next: " "send:\\r" "expect:Enter command" \
  "${GOODBYE_STEPS[@]}" "expect:Goodbye, Bob Baker" closed ||
  fail "Bob's call through the logon door: $(cat -v "$E2E_DIR/call5")"
[ "$(wc -l < "$home/runner.runs")" = 2 ] || fail "the logon door ran $(wc -l < "$home/runner.runs") times"
[ "$(sed -n 8p "$home/runner.args")" = "XAADAB" ] ||
  fail "the logon door's state code: $(sed -n 8p "$home/runner.args")"
wait_node 1 "1 HOST MODE"
kill "$HOST_PID"
[ "$(ended "$HOST_PID" "$home")" = 0 ] || fail "the node of the logon doors did not end cleanly"
echo "PASS host_doors"
