#!/usr/bin/env bash
# Logon over telnet on the built-in modem's port: a new caller registers (city, phone, the
# system password, his own password); USER.CTL holds his record at its offsets with the
# password hashed, QKUSER.BBS his line, QK.LOG his ANSWER line. His second call gets in with
# his password ("You have called 2 times."); a call with three wrong passwords is hung up, and
# no password is in the log.
source "$(dirname "$0")/lib/tmux.sh"
source "$(dirname "$0")/lib/host.bash"
need python3
need ss

home="$E2E_DIR/node1"
node_home "$home" 1
board_files "$home"
port=$(free_port)
start_host "$home" "$port"
wait_listening "$port"
wait_node 1 "1 HOST MODE"

mapfile -t steps < <(logon_steps Mary Jones)
python3 "$CALLER" "$port" "$E2E_DIR/call1" "${steps[@]}" "${GOODBYE_STEPS[@]}" \
  "expect:Goodbye, Mary Jones" closed ||
  fail "the new caller's call: $(cat -v "$E2E_DIR/call1" 2>/dev/null)"
wait_node 1 "1 HOST MODE"

python3 - "$E2E_DIR/lan/USER.CTL" <<'PY' || fail "USER.CTL does not hold the new caller's record"
import sys
data = open(sys.argv[1], "rb").read()
assert len(data) == 2 * 176, len(data)
r = data[176:]
field = lambda o, n: r[o:o + n].split(b"\0")[0]
assert data[150:154] == b"\1\0\0\0", data[150:154]           # the last caller number
assert field(1, 31) == b"Mary Jones", field(1, 31)
assert r[66:68] == b"\1\0", r[66:68]                           # calls
assert field(71, 31) == b"Springfield, Il", field(71, 31)
assert field(102, 11) == b"5551234567", field(102, 11)
assert r[113] == 1, r[113]                                     # the hash's marker
assert r[150:154] == b"\1\0\0\0", r[150:154]                   # caller number 1
assert b"LETMEIN" not in data.upper(), "the clear password is in USER.CTL"
PY
[ -s "$E2E_DIR/lan/USER.IDX" ] || fail "no USER.IDX"
grep -q "^B Mary Jones DN,UP,PR .* NOANSI " "$home/QKUSER.BBS" ||
  fail "QKUSER.BBS: $(cat "$home/QKUSER.BBS")"
grep -q "ANSWER .*  Mary Jones" "$home/QK.LOG" || fail "no ANSWER line: $(cat "$home/QK.LOG")"

# The second call: her own password.
mapfile -t steps < <(logon_steps_known Mary Jones letmein)
python3 "$CALLER" "$port" "$E2E_DIR/call2" "${steps[@]}" "${GOODBYE_STEPS[@]}" \
  "expect:Goodbye, Mary Jones" closed ||
  fail "the second call: $(cat -v "$E2E_DIR/call2" 2>/dev/null)"
grep -q "You have called 2 times." "$E2E_DIR/call2" || fail "the second call: $(cat -v "$E2E_DIR/call2")"
wait_node 1 "1 HOST MODE"

# Three wrong passwords: the call is hung up.
python3 "$CALLER" "$port" "$E2E_DIR/call3" "${LOGON_STEPS[@]}" "send:Mary\\r" \
  "expect:LAST name" "send:Jones\\r" "expect:Mary Jones?" "send:y\\r" \
  "expect:Password:" "send:guess1\\r" "expect:Wrong." "expect:Password:" "send:guess2\\r" \
  "expect:Wrong." "expect:Password:" "send:guess3\\r" "expect:Wrong." closed ||
  fail "the call with wrong passwords: $(cat -v "$E2E_DIR/call3" 2>/dev/null) LOG: $(cat -v "$home/QK.LOG")"
grep -q "Enter command" "$E2E_DIR/call3" && fail "wrong passwords reached the command prompt"
grep -qi "guess\|letmein" "$home/QK.LOG" && fail "a password is in the log: $(cat "$home/QK.LOG")"
grep -q "WRONG PASSWORD: Mary Jones" "$home/QK.LOG" || fail "no wrong-password line in the log"
echo "PASS host_logon"
