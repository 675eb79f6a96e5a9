#!/usr/bin/env bash
# Messages over telnet, three callers on one node. Ann enters a message to Bob, a private one to
# him, and a long one that runs into the line limit (its warnings, then the editor's menu: list,
# continue refused, delete, edit, save). MESSAGE.CTL and the text files hold them at their
# offsets. Bob is asked about his personal mail at logon and reads it, replies to Ann's message
# and to his own reply, then kills the middle one: the links are mended. Carol reads in every
# mode (all joined areas, forward, by number, continuous, reverse, scan, her own mail) and never
# sees the private message; her last read stays in USER_MSG.CTL for her next call.
source "$(dirname "$0")/lib/tmux.sh"
source "$(dirname "$0")/lib/host.bash"
need python3
need ss

home="$E2E_DIR/node1"
area="$E2E_DIR/lan/MAIN"
node_home "$home" 1
board_files "$home"
mkdir -p "$area"
printf 'MP=%s\r\n' "$area" >> "$home/QK.CNF"
printf 'B  %s DN,UP,PR,MS\r\n' "$SYSTEM_PASSWORD" > "$home/QKPASSWD.BBS"
mkdir -p "$E2E_DIR/lan/GEN"
printf 'Welcome to the general area\r\n' > "$E2E_DIR/lan/GEN/WELCOME.BBS"
printf ' %s Main board\r\n %s General chat\r\n' "$area" "$E2E_DIR/lan/GEN" > "$home/QKMDIR.BBS"
port=$(free_port)
start_host "$home" "$port"
wait_listening "$port"
wait_node 1 "1 HOST MODE"

call() { # NAME STEPS...: one call; its transcript is $E2E_DIR/NAME
  local name=$1
  shift
  python3 "$CALLER" "$port" "$E2E_DIR/$name" "$@" "${GOODBYE_STEPS[@]}" closed \
    >"$E2E_DIR/$name.out" 2>&1 ||
    fail "$name's call: $(cat "$E2E_DIR/$name.out"; tail -c 3000 "$E2E_DIR/$name" | cat -v)"
  wait_node 1 "1 HOST MODE"
}
# enter TO SUBJECT KIND LINE...: E from the menu, a message of those lines, saved.
enter() {
  local to=$1 subject=$2 kind=$3 l
  shift 3
  printf '%s\n' "send:E\\r" "expect:      To: " "send:$to\\r" "expect: Subject: " \
    "send:$subject\\r" "expect:(K)ill protect (N)one? " "send:$kind\\r" "expect:70 lines max."
  for l in "$@"; do printf '%s\n' "expect:: " "send:$l\\r"; done
  printf '%s\n' "expect:: " "send:\\r" "expect:S)ave: " "send:s\\r" "expect:Storing message #" \
    "expect:Enter command"
}

# --- Ann: three messages ---
mapfile -t steps < <(logon_steps Ann Able)
mapfile -t one < <(enter "bob baker" "Lunch plans" n "Meet at noon?" "At the usual place.")
mapfile -t two < <(enter "Bob Baker" "Secret plan" p "Only for Bob's eyes.")
long=""
for i in $(seq -w 1 70); do long+="Line $i\\r"; done
call ann "${steps[@]}" "${one[@]}" "${two[@]}" \
  "send:E\\r" "expect:      To: " "send:All\\r" "expect: Subject: " "send:Long one\\r" \
  "expect:(N)one? " "send:n\\r" "expect: 1: " "send:$long" "expect:Last two lines!!" \
  "expect:69: " "expect:70: " "expect:S)ave: " \
  "send:L\\r" "expect:Starting with line?" "send:69\\r" "expect:69: Line 69" "expect:70: Line 70" \
  "expect:S)ave: " "send:C\\r" "expect:S)ave: " \
  "send:D\\r" "expect:Which line(s)?" "send:69-70\\r" "expect:S)ave: " \
  "send:E\\r" "expect:Which line?" "send:1\\r" "expect:Before:" \
  "expect:Enter: /old string/new string/" "send:/Line/Row/\\r" "expect:After:" "expect:1: Row 01" \
  "expect:S)ave: " "send:s\\r" "expect:Storing message #3..." "expect:Enter command"
grep -q "Storing message #1..." "$E2E_DIR/ann" || fail "message 1 was not stored"
grep -q "Check for personal mail" "$E2E_DIR/ann" && fail "Ann was asked about mail she has not got"

python3 - "$area" <<'PY' || fail "MESSAGE.CTL or the texts do not hold Ann's messages"
import sys, os
area = sys.argv[1]
ctl = open(os.path.join(area, "MESSAGE.CTL"), "rb").read()
assert len(ctl) == 4 * 128, len(ctl)
assert ctl[34:41] == b"SYS CTL", ctl[:128]
field = lambda r, o, n: r[o:o + n].split(b"\0")[0]
one = ctl[128:256]
assert one[0] == 0
assert field(one, 3, 31) == b"Ann Able", one
assert field(one, 34, 31) == b"Bob Baker", one
assert field(one, 65, 31) == b"Lunch plans", one
assert len(field(one, 96, 9)) == 8 and field(one, 107, 6)[2:3] == b":", one
assert one[118] == 0 and one[119] == 0, one
assert one[120:128] == bytes(8), one
assert ctl[256 + 118] == 1, "message 2 is not private"
text = lambda n: open(os.path.join(area, "QKMSGS", "%05d.MSG" % n), "rb").read()
assert text(1) == b"Meet at noon?\nAt the usual place.\n", text(1)
lines = text(3).split(b"\n")
assert len(lines) == 69 and lines[0] == b"Row 01" and lines[67] == b"Line 68", lines[:3]
PY

# --- Bob: told of his mail at logon, reads it, replies twice, kills the first reply ---
mapfile -t steps < <(logon_steps Bob Baker)
unset 'steps[-1]' # the mail check comes before the command prompt
call bob "${steps[@]}" "expect:Check for personal mail? [Y/n] " "send:\\r" \
  "expect:Subject: Lunch plans" "expect:Meet at noon?" "expect:next: " "send:\\r" \
  "expect:(PRIVATE)" "expect:Only for Bob's eyes." "expect:next: " "send:\\r" \
  "expect:Enter command" \
  "send:R\\r" "expect:You last read #2." "expect:Msg Area(+,-): " "send:1\\r" \
  "expect:(RECV'D)" "expect:Msg Area(+,-): " "send:R\\r" "expect:REPLY TO MESSAGE #1." \
  "expect:      To: Ann Able" "expect: Subject: Lunch plans" "send:\\r" "expect:(N)one? " \
  "send:n\\r" "expect: 1: " "send:Noon works.\\r" "expect: 2: " "send:\\r" "expect:S)ave: " \
  "send:s\\r" "expect:Storing message #4..." "expect:Msg Area(+,-): " "send:4\\r" \
  "expect:ALSO SEE: 1." "expect:Msg Area(+,-): " "send:R\\r" "expect:REPLY TO MESSAGE #4." \
  "expect: Subject: " "send:\\r" "expect:(N)one? " "send:n\\r" "expect: 1: " \
  "send:Or one?\\r" "expect: 2: " "send:\\r" "expect:S)ave: " "send:s\\r" \
  "expect:Storing message #5..." "expect:Msg Area(+,-): " "send:Q\\r" "expect:Enter command" \
  "send:K\\r" "expect:Killing messages in" "expect:Msg#: " "send:4\\r" \
  "expect:Message #4 deleted." "expect:Msg#: " "send:Q\\r" "expect:Enter command"

python3 - "$area" <<'PY' || fail "the replies are not linked, or the kill did not mend them"
import sys, os, struct
area = sys.argv[1]
ctl = open(os.path.join(area, "MESSAGE.CTL"), "rb").read()
rec = lambda n: ctl[128 * n:128 * n + 128]
links = lambda n: struct.unpack("<4H", rec(n)[120:128])
assert len(ctl) == 6 * 128, len(ctl)
assert rec(1)[119] & 0x0F, "Bob's reading did not mark message 1 received"
assert rec(2)[119] & 0x0F, "Bob's reading did not mark message 2 received"
assert rec(4)[0] == 1, "message 4 is not deleted"
assert not os.path.exists(os.path.join(area, "QKMSGS", "00004.MSG"))
assert links(1) == (0, 0, 0, 0), links(1)   # 4 is gone from message 1's replies
assert links(5) == (0, 0, 0, 1), links(5)   # 5 answered 4 and now answers 1
assert rec(5)[34:43] == b"Bob Baker", rec(5)[34:60]
assert open(os.path.join(area, "QKMSGS", "00005.MSG"), "rb").read() == b"Or one?\n"
PY

# --- Carol: every way of reading, and never the private message ---
mapfile -t steps < <(logon_steps Carol Cole)
call carol "${steps[@]}" "send:N\\r" "expect:without pause." "expect:Enter command" \
  "send:RG\\r" "expect:Subject: Lunch plans" "expect:next: " "send:\\r" \
  "expect:Subject: Long one" "expect:next: " "send:\\r" "expect:Or one?" "expect:next: " \
  "send:\\r" "expect:Enter command" \
  "send:R\\r" "expect:You last read #5." "expect:Msg Area(+,-): " "send:1\\r" \
  "expect:Lunch plans" "expect:Msg Area(+,-): " "send:\\r" "expect:Long one" \
  "expect:Msg Area(+,-): " "send:2\\r" "expect:Msg Area(+,-): " "send:G\\r" "expect:Long one" \
  "expect:Msg Area(+,-): " "send:T\\r" "expect:thread option: " "send:7\\r" \
  "expect:Msg Area(+,-): " "send:\\r" "expect:(REVERSE)" "expect:Lunch plans" \
  "expect:Msg Area(+,-): " "send:T\\r" "expect:thread option: " "send:7\\r" \
  "expect:Msg Area(+,-): " "send:N\\r" "expect:Subject: Long one" "expect:next: " "send:\\r" \
  "expect:Or one?" "expect:next: " "send:Q\\r" \
  "expect:Enter command" "send:R\\r" "expect:Msg Area(+,-): " "send:S\\r" \
  "expect:starting msg#: " "send:1\\r" "expect:Msg No: 5" "expect:Msg Area(+,-): " \
  "send:C\\r" "expect:Your mail:" "expect:are from you." "expect:Msg Area(+,-): " "send:Q\\r" \
  "expect:Enter command"
grep -q "Check for personal mail" "$E2E_DIR/carol" && fail "Carol was asked about mail"
grep -qi "secret\|Bob's eyes\|Msg No: 2\." "$E2E_DIR/carol" &&
  fail "Carol saw the private message: $(grep -ai -B3 -A3 'secret\|eyes\|Msg No: 2\.' "$E2E_DIR/carol")"

# Her last read stays for her next call, which the mail check leaves alone. She joins the
# second area, writes there, and leaves it again.
mapfile -t steps < <(logon_steps_known Carol Cole letmein)
mapfile -t gen < <(enter All "In general" n "Hello, general.")
call carol2 "${steps[@]}" "send:R\\r" "expect:You last read #5." "expect:Msg Area(+,-): " \
  "send:Q\\r" "expect:Enter command" "send:A\\r" "expect:Enter desired area number: " \
  "send:2\\r" "expect:Welcome to the general area" "expect:\"#2 - General chat\" selected." \
  "expect:MESSAGE BASE:" "expect:#2 - General chat" "expect:Enter command" "${gen[@]}" \
  "send:UN\\r" "expect:Conferences Joined: *" "expect:UNjoin: " "send:2\\r" \
  "expect:#2 - General chat   UNjoined" "expect:MESSAGE BASE:" "expect:#1 - Main board" \
  "expect:Enter command"
python3 - "$E2E_DIR/lan/GEN" <<'PY' || fail "the second area does not hold Carol's message and record"
import os, struct, sys
gen = sys.argv[1]
ctl = open(os.path.join(gen, "MESSAGE.CTL"), "rb").read()
assert len(ctl) == 2 * 128 and ctl[128 + 3:128 + 14] == b"Carol Cole\0", ctl[128:160]
data = open(os.path.join(gen, "USER_MSG.CTL"), "rb").read()
assert len(data) == 2 * 16, len(data)
deleted, last, highest, number = struct.unpack("<BHHi", data[16:25])
assert (deleted, number) == (1, 3), data[16:]   # Carol's, marked un-joined
PY
python3 - "$area/USER_MSG.CTL" <<'PY' || fail "USER_MSG.CTL does not hold the last-read numbers"
import struct, sys
data = open(sys.argv[1], "rb").read()
assert len(data) % 16 == 0 and len(data) >= 4 * 16, len(data)
kept = {}
for at in range(16, len(data), 16):
    deleted, last, highest, number = struct.unpack("<BHHi", data[at:at + 9])
    assert deleted == 0 and data[at + 11] == 0, data[at:at + 16]
    kept[number] = (last, highest)
assert kept == {1: (0, 0), 2: (4, 0), 3: (5, 5)}, kept  # Bob read up to 4; Carol read and scanned 5
PY
echo "PASS host_messages"
