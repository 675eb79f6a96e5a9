#!/usr/bin/env bash
# Net mail over telnet on the built-in modem's port: the default message area is a net-mail area
# ("~" in QKMDIR.BBS), the schedule names net 100 as the system's own, NODELIST.BBS lists nodes of
# nets 100 and 200. A new caller without credit is refused a node of net 200 and sends to 100/5
# for nothing; given one credit in his record, his next call sends to 200/7: MESSAGE.CTL holds
# the destination at its offsets, the text its control lines as stored (".D" and ".FA" without
# their rights made harmless, ".O" as "*O"), and USER.CTL shows the credit spent.
source "$(dirname "$0")/lib/tmux.sh"
source "$(dirname "$0")/lib/host.bash"
need python3
need ss

home="$E2E_DIR/node1"
area="$E2E_DIR/netmail"
node_home "$home" 1
board_files "$home"
mkdir -p "$area"
printf 'MP=%s\r\n' "$area" >> "$home/QK.CNF"
printf ' ~%s Net mail\r\n' "$area" > "$home/QKMDIR.BBS"
printf 'NET 100\r\n' > "$home/SCHEDULE.BBS"
printf '%s\r\n' ";S Fixture node list" "Host 100/0   Springfield Net" \
  "100/5        Fixture BBS         Springfield IL" "200/1        Boston Board        Boston MA" \
  "200/7        Harbor BBS          Boston MA" > "$home/NODELIST.BBS"
port=$(free_port)
start_host "$home" "$port"
wait_listening "$port"
wait_node 1 "1 HOST MODE"

# enter_steps NODE LINE...: E, the addressee, NODE confirmed, a subject, no kill protection, the
# lines, and Save.
enter_steps() {
  local node=$1 n=1 l
  shift
  printf '%s\n' "send:E\\r" "expect:To: " "send:Bob Baker\\r" "expect:NET/NODE: " \
    "send:$node\\r" "expect:correct destination?" "send:y\\r"
  [ "$node" = "200/1" ] && printf '%s\n' "expect:Sorry, you don't have enough credit" \
    "expect:NET/NODE: " "send:100/5\\r" "expect:correct destination?" "send:y\\r"
  printf '%s\n' "expect:Subject: " "send:Net hello\\r" "expect:one? " "send:n\\r" \
    "expect:empty line to end."
  for l in "$@"; do
    printf '%s\n' "expect:$(printf '%2d: ' "$n")" "send:$l\\r"
    n=$((n + 1))
  done
  printf '%s\n' "expect:$(printf '%2d: ' "$n")" "send:\\r" "expect:ave: " "send:s\\r" \
    "expect:Storing message" "expect:Enter command"
}

mapfile -t steps < <(logon_steps Mary Jones)
mapfile -t entry < <(enter_steps 200/1 "Hello from the own net.")
python3 "$CALLER" "$port" "$E2E_DIR/call1" "${steps[@]}" "${entry[@]}" "${GOODBYE_STEPS[@]}" \
  "expect:Goodbye, Mary Jones" closed ||
  fail "the first call: $(cat -v "$E2E_DIR/call1" 2>/dev/null)"
grep -q "Boston Board" "$E2E_DIR/call1" || fail "no node-list line shown: $(cat -v "$E2E_DIR/call1")"
wait_node 1 "1 HOST MODE"

# The sysop gives Mary one credit.
python3 - "$E2E_DIR/lan/USER.CTL" <<'PY' || fail "USER.CTL has no record to give credit to"
import sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
assert data[176 + 1:176 + 11] == b"Mary Jones", data[176:200]
assert data[176 + 62:176 + 66] == b"\0\0\0\0", data[176 + 62:176 + 66]  # the own net was free
data[176 + 62:176 + 64] = b"\1\0"
open(path, "wb").write(data)
PY

mapfile -t steps < <(logon_steps_known Mary Jones letmein)
mapfile -t entry < <(enter_steps 200/7 ".D 1:2/3" ".FA FILE.ZIP" ".O 1:1/1" "Hello Bob.")
python3 "$CALLER" "$port" "$E2E_DIR/call2" "${steps[@]}" "${entry[@]}" "${GOODBYE_STEPS[@]}" \
  "expect:Goodbye, Mary Jones" closed ||
  fail "the second call: $(cat -v "$E2E_DIR/call2" 2>/dev/null)"
for note in "DX DELIVERY is not currently authorized." \
  "FILE REQ/ATTACH is not currently authorized." "Storing message #2..."; do
  grep -qF "$note" "$E2E_DIR/call2" || fail "no '$note': $(cat -v "$E2E_DIR/call2")"
done
wait_node 1 "1 HOST MODE"

python3 - "$area" "$E2E_DIR/lan/USER.CTL" <<'PY' || fail "the net mail is not stored as it should be"
import sys
area, users = sys.argv[1], sys.argv[2]
ctl = open(area + "/MESSAGE.CTL", "rb").read()
assert len(ctl) == 3 * 128, len(ctl)
field = lambda r, o, n: r[o:o + n].split(b"\0")[0]
for n, net, node in ((1, 100, 5), (2, 200, 7)):
    r = ctl[128 * n:128 * (n + 1)]
    assert field(r, 3, 31) == b"Mary Jones", field(r, 3, 31)
    assert field(r, 34, 31) == b"Bob Baker", field(r, 34, 31)
    assert field(r, 65, 31) == b"Net hello", field(r, 65, 31)
    assert r[105:107] == net.to_bytes(2, "little"), (n, r[105:107])
    assert r[116:118] == node.to_bytes(2, "little"), (n, r[116:118])
    assert r[119] == 0x20, (n, r[119])  # entered here, not yet sent on
text = lambda n: open("%s/QKMSGS/%05d.MSG" % (area, n), "rb").read()
assert text(1) == b"Hello from the own net.\n", text(1)
assert text(2) == b" D 1:2/3\n    FILE.ZIP\n*O 1:1/1\nHello Bob.\n", text(2)
u = open(users, "rb").read()[176:352]
assert u[62:64] == b"\0\0", u[62:64]  # the credit spent
assert u[64:66] == b"\1\0", u[64:66]  # one net-mail message sent
PY
echo "PASS host_netmail"
