#!/usr/bin/env bash
# The logon's limits over telnet, on two nodes sharing the LAN path (each on its own port):
# a CLASS line gives a known caller its session length, its authorisation list and its daily
# calls, and the call past them hears the daily call limit; an event 13 minutes away shortens a
# session and asks whether to go on (no takes back the call of the day); names in TRASHCAN.BBS
# and a banned caller are hung up before any password; failed passwords from one address,
# counted on both nodes, lock every name out on either node, and the log holds no password.
source "$(dirname "$0")/lib/tmux.sh"
source "$(dirname "$0")/lib/host.bash"
need python3
need ss

for n in 1 2; do
  node_home "$E2E_DIR/node$n" "$n"
  board_files "$E2E_DIR/node$n"
  printf 'B  %s DN,UP,PR\r\nBC [0:30,2,1:00] CLASS DN,UP,MS\r\n' "$SYSTEM_PASSWORD" \
    > "$E2E_DIR/node$n/QKPASSWD.BBS"
done
one="$E2E_DIR/node1" two="$E2E_DIR/node2"
printf 'JERK\r\nB?D\r\n' > "$one/TRASHCAN.BBS"
printf '%s QUIT 3\r\n' "$(date -d '+13 min' +%H:%M)" > "$two/SCHEDULE.BBS"
port1=$(free_port)
start_host "$one" "$port1"
wait_listening "$port1"
port2=$(free_port)
start_host "$two" "$port2"
wait_listening "$port2"
wait_node 1 "1 HOST MODE"
wait_node 2 "1 HOST MODE"

# call NODE NAME STEP...: one call to node NODE (1 or 2), its transcript in $E2E_DIR/NAME; the
# node is waiting again afterwards.
call() {
  local node=$1 name=$2 port
  shift 2
  [ "$node" = 1 ] && port=$port1 || port=$port2
  python3 "$CALLER" "$port" "$E2E_DIR/$name" "$@" >"$E2E_DIR/$name.out" 2>&1 ||
    fail "call $name: $(cat "$E2E_DIR/$name.out") -- $(cat -v "$E2E_DIR/$name" 2>/dev/null)"
  wait_node "$node" "1 HOST MODE"
}
saw() { grep -q "$2" "$E2E_DIR/$1" || fail "call $1 did not show '$2': $(cat -v "$E2E_DIR/$1")"; }
not_saw() { grep -q "$2" "$E2E_DIR/$1" && fail "call $1 showed '$2': $(cat -v "$E2E_DIR/$1")"; true; }
# user_field NAME OFFSET SIZE: bytes of NAME's USER.CTL record as hex.
user_field() {
  python3 - "$E2E_DIR/lan/USER.CTL" "$@" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
name, off, size = sys.argv[2].encode(), int(sys.argv[3]), int(sys.argv[4])
for i in range(176, len(data), 176):
    if data[i + 1:i + 32].split(b"\0")[0] == name:
        print(data[i + off:i + off + size].hex())
        break
PY
}

# --- the CLASS line: session length and authorisations, then the daily call limit ---
mapfile -t steps < <(logon_steps Ada Lovelace)
call 1 ada1 "${steps[@]}" "${GOODBYE_STEPS[@]}" closed
mapfile -t steps < <(logon_steps_known Ada Lovelace letmein)
call 1 ada2 "${steps[@]}" "${GOODBYE_STEPS[@]}" closed
saw ada2 "You have called 2 times."
saw ada2 " 30 Minutes left."
grep -q "^B Ada Lovelace DN,UP,MS " "$one/QKUSER.BBS" || fail "QKUSER.BBS: $(cat "$one/QKUSER.BBS")"
mapfile -t steps < <(name_steps Ada Lovelace)
call 1 ada3 "${steps[@]}" "expect:Password:" "send:letmein\\r" \
  "expect:Daily call limit exceeded.  Please call again tommorrow." closed
not_saw ada3 "Enter command"

# --- the event 13 minutes away, on node 2 ---
mapfile -t steps < <(name_steps Alan Turing)
call 2 alan1 "${steps[@]}" "expect:Press RETURN" "send:\\r" "expect:calling from" \
  "send:Bletchley, Bucks\\r" "expect:phone number" "send:555 0199\\r" \
  "expect:SYSTEM Password:" "send:$SYSTEM_PASSWORD\\r" "expect:personal password:" \
  "send:enigma\\r" "expect:verify it:" "send:enigma\\r" \
  "expect:Time available is being reduced due to a prior scheduled event." \
  "expect:minutes available for this session." "expect:continue the logon process?" \
  "send:y\\r" "expect:Minutes left." "${GOODBYE_STEPS[@]}" closed
python3 - "$E2E_DIR/alan1" <<'PY' || fail "the session was not cut to the event: $(cat -v "$E2E_DIR/alan1")"
import re, sys
text = open(sys.argv[1], "rb").read().decode("cp437")
only = int(re.search(r"There are only (\d+) minutes available", text).group(1))
left = int(re.search(r" (\d+) Minutes left\.", text).group(1))
assert 5 <= only <= 7 and left <= only, (only, left)
PY
mapfile -t steps < <(logon_steps_known Alan Turing enigma)
unset 'steps[${#steps[@]}-1]' # not as far as the prompt
call 2 alan2 "${steps[@]}" "expect:continue the logon process?" "send:n\\r" closed
not_saw alan2 "Enter command"
[ "$(user_field "Alan Turing" 135 2)" = 0100 ] ||
  fail "the refused session kept its call of the day: $(user_field "Alan Turing" 135 2)"

# --- refused names and a banned caller: hung up before any password ---
for who in "Joe Jerk" "Bud Smith"; do
  mapfile -t steps < <(name_steps $who)
  call 1 "trash-${who// /}" "${steps[@]}" closed
  not_saw "trash-${who// /}" "Password"
  grep -q "TRASH: $who" "$one/QK.LOG" || fail "no TRASH line for $who: $(cat "$one/QK.LOG")"
done
python3 - "$E2E_DIR/lan/USER.CTL" <<'PY' || fail "cannot ban Ada Lovelace"
import sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
names = [bytes(data[i + 1:i + 32]).split(b"\0")[0] for i in range(176, len(data), 176)]
assert names == [b"Ada Lovelace", b"Alan Turing"], names  # refused callers left no record
data[176 + 68] = 1
open(path, "wb").write(data)
PY
mapfile -t steps < <(name_steps Ada Lovelace)
call 1 banned "${steps[@]}" closed
not_saw banned "Password"
grep -q "BANNED: Ada Lovelace" "$one/QK.LOG" || fail "no BANNED line: $(cat "$one/QK.LOG")"

# --- failures from one address on both nodes: three on node 1, the fifth on node 2 ends that
# call, and then nobody from the address gets a password prompt on either node ---
mapfile -t steps < <(name_steps Alan Turing)
call 1 fail1 "${steps[@]}" "expect:Password:" "send:bombe1\\r" "expect:Wrong." \
  "expect:Password:" "send:bombe2\\r" "expect:Wrong." "expect:Password:" "send:bombe3\\r" \
  "expect:Wrong." closed
call 2 fail2 "${steps[@]}" "expect:Password:" "send:bombe4\\r" "expect:Wrong." \
  "expect:Password:" "send:bombe5\\r" "expect:Wrong." "expect:Too many failed logons." closed
mapfile -t steps < <(name_steps Grace Hopper)
call 1 locked1 "${steps[@]}" "expect:Too many failed logons." closed
mapfile -t steps < <(name_steps Alan Turing)
call 2 locked2 "${steps[@]}" "expect:Too many failed logons." closed
for c in locked1 locked2; do not_saw $c "Password"; done
grep -q "LOCKED OUT: Alan Turing from 127.0.0.1" "$two/QK.LOG" ||
  fail "node 2 logged no lockout: $(cat "$two/QK.LOG")"
grep -q "LOCKED OUT: Grace Hopper from 127.0.0.1" "$one/QK.LOG" ||
  fail "node 1 logged no refusal: $(cat "$one/QK.LOG")"
grep -qi "letmein\|enigma\|bombe\|$SYSTEM_PASSWORD" "$one/QK.LOG" "$two/QK.LOG" \
  "$E2E_DIR/lan/"* && fail "a password is in a log or a shared file"
echo "PASS host_logon_limits"
