#!/usr/bin/env bash
# The sysop's console while a caller is on line. A node runs with --host in a tmux pane (someone
# at its console); a caller with an ANSI terminal calls over telnet. From the pane's keys: Ctrl-P
# starts chat, the sysop's line reaches the caller in the chat local colour and the caller's
# answer shows on the console (echoed to him in the chat remote colour); Ctrl-Z ends chat and the
# caller is back at his prompt; the status line shows him with his city; Alt-D (the dialer) is
# refused; Ctrl-N takes a CLASS line over,
# which the caller's statistics (Y) and his minutes left then show; his page, answered with the
# space bar, is a chat too and the status line says he paged; Ctrl-X throws him off, the
# log says the carrier went and his record keeps the new level. A node without a terminal has
# nobody at its console: a page there says at once that the sysop is not available.
source "$(dirname "$0")/lib/tmux.sh"
source "$(dirname "$0")/lib/host.bash"
need python3
need ss

home="$E2E_DIR/node1"
node_home "$home" 1
board_files "$home"
printf 'C [00:30,3,03:00] CLASS DN,UP,PR,SH\r\n' >> "$home/QKPASSWD.BBS"
printf 'OFFICE 00:00-23:59\r\n' > "$home/SCHEDULE.BBS"
port=$(free_port)
start_pane 80 25 "cd $home && QKPATH=$home QKCOM1=modem:$port exec $BUILD_DIR/qk1501 --host"
wait_for "Waiting For Call"
wait_listening "$port"

# A new caller who says his terminal shows ANSI colours; each "waitfile" waits for the console.
d=$E2E_DIR
steps=("expect:system ID" "expect:display ANSI" "send:y\\r" "expect:FIRST name" "send:Ada\\r"
  "expect:LAST name" "send:Lovelace\\r" "expect:Ada Lovelace?" "send:y\\r"
  "expect:to continue: " "send:\\r" "expect:calling from" "send:London, UK\\r"
  "expect:phone number" "send:5551234567\\r" "expect:Password: " "send:$SYSTEM_PASSWORD\\r"
  "expect:personal password: " "send:letmein\\r" "expect:verify it: " "send:letmein\\r"
  "expect:Enter command" "readyfile:$d/at_prompt"
  "expect:SYSOP INITIATED CHAT." "expect:Hello from the console" "send:Hi sysop, Ada here\\r"
  "expect:END OF CHAT.  Press RETURN..." "send:\\r" "expect:Enter command"
  "readyfile:$d/after_chat" "waitfile:$d/class_changed"
  "send:Y\\r" "expect:display ANSI" "send:y\\r" "expect:Enter command" "readyfile:$d/stats"
  "send:P\\r" "expect:here is the SYSOP." "expect:Ada here again" "send:Fine\\r"
  "expect:END OF CHAT." "send:\\r" "expect:Enter command" "readyfile:$d/after_page" closed)
python3 "$CALLER" "$port" "$d/call" "${steps[@]}" > "$d/caller.out" 2>&1 &
caller_pid=$!

wait_file "$d/at_prompt" 60
wait_for "Enter command"
# Row 25: his name and city, then his time on line.
screen_text | tail -n 1 | grep -qE '^ Ada Lovelace~London, Uk +│00:0[0-9]│' ||
  fail "the status line does not show the caller"
keys C-p
wait_for "Use ^Z to exit CHAT."
keys "Hello from the console" Enter
wait_for "Hi sysop, Ada here"
keys C-z
wait_file "$d/after_chat" 30

# The terminal's dialer would take the caller's line: refused.
keys M-d
wait_for "SYSOP: Not while a caller is on line."

keys C-n
# The console writes where the cursor stands: the offer may run over the screen's edge (the
# rows are read joined, without their blanks).
for ((i = 0; i < 200; i++)); do
  screen_text | tr -d '\n ' | grep -qF "ThisCLASS?C[00:30,3,03:00]CLASSDN,UP,PR,SH:" && break
  sleep 0.1
done
((i < 200)) || fail "no CLASS line offered"
keys y
wait_for "ACCESS LEVEL  : C"
wait_for "TIME LIMIT    : 00:30"
touch "$d/class_changed"
wait_file "$d/stats" 30

wait_for "Press SPACE BAR to answer the PAGE."
keys Space
wait_for "here is the SYSOP."
screen_text | tail -n 1 | grep -qE '^ Ada Lovelace - HAS PAGED! +│' ||
  fail "the status line does not show the page"
keys "Ada here again" Enter
wait_for "Fine"
keys C-z
wait_file "$d/after_page" 30

keys C-x
wait_for "Dump this caller!?  Are you sure?"
keys y Enter
wait "$caller_pid" || fail "the caller's call: $(cat "$d/caller.out"); $(cat -v "$d/call")"
wait_for "Waiting For Call"

python3 - "$d/call" <<'PY' || fail "the caller's transcript: $(cat -v "$d/call")"
import re, sys
t = open(sys.argv[1], "rb").read().decode("cp437")
chat = t[t.index("SYSOP INITIATED CHAT."):t.index("END OF CHAT.")]
# The sysop's words in the chat local colour (green), the caller's echo in the remote one
# (light cyan).
assert re.search(r"\x1b\[(0;)?32(;40)?mHello from the console", chat), repr(chat)
assert re.search(r"\x1b\[1;36(;40)?mHi sysop, Ada here", chat), repr(chat)
assert t.index("Hello from the console") < t.index("Hi sysop, Ada here")
after = t[t.index("END OF CHAT."):]
# Back at his prompt; then the statistics with the new level, and the class's 30 minutes.
stats = after[after.index("Access Level"):]
assert re.match(r"Access Level \. \x1b\[[0-9;]*mC", stats), repr(stats[:40])
assert "Shell to DOS" in stats or "SHELL" in stats.upper(), repr(stats[:600])
left = [int(n) for n in re.findall(r"(\d+)\x1b\[[0-9;]*m Minutes left", stats)]
assert left and left[-1] <= 30, (left, repr(stats[-300:]))
PY
grep -q "CARRIER LOSS" "$home/QK.LOG" || fail "no carrier loss in the log: $(cat "$home/QK.LOG")"
python3 - "$E2E_DIR/lan/USER.CTL" <<'PY' || fail "Ada's record does not keep level C"
import sys
data = open(sys.argv[1], "rb").read()
r = data[176:]
assert r[1:13] == b"Ada Lovelace", r[1:13]
assert r[134:135] == b"C", r[134:135]
PY

# A node without a terminal: nobody answers a page, and nothing rings first.
home2="$E2E_DIR/node2"
node_home "$home2" 2
board_files "$home2"
cp "$home/SCHEDULE.BBS" "$home2/"
port2=$(free_port)
start_host "$home2" "$port2"
wait_listening "$port2"
mapfile -t steps2 < <(logon_steps Charles Babbage)
python3 "$CALLER" "$port2" "$d/call2" "${steps2[@]}" "send:P\\r" \
  "expect:Sorry, the SYSOP is not available." "expect:Enter command" "${GOODBYE_STEPS[@]}" \
  closed || fail "the page on the unattended node: $(cat -v "$d/call2")"
python3 - "$d/call2" <<'PY' || fail "the unattended page rang: $(cat -v "$d/call2")"
import sys
t = open(sys.argv[1], "rb").read().decode("cp437")
page = t[t.index("office hours"):t.index("Sorry, the SYSOP")]
assert page.count(".") == 1, repr(page)  # the full stop of the hours line, no ring marks
PY
echo "host_console: ok"
