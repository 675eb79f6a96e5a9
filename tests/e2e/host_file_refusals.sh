#!/usr/bin/env bash
# Downloads over a loopback telnet call, up to the point where the transfer would start: a 10 MB
# file is offered to a caller with a 60-minute session (the estimate is made at the rate the
# connection is measured to carry, not at the nominal 19200 bit/s, which would make it a
# 100-minute transfer), and the refusals: a file too big for the caller's minutes, an event
# closer than twice the estimate, an event less than 31 minutes away (download and upload), and
# three invalid protocol letters, each with the command prompt back after it.
source "$(dirname "$0")/lib/tmux.sh"
source "$(dirname "$0")/lib/host.bash"
need python3
need ss
need truncate

home="$E2E_DIR/node1"
node_home "$home" 1
board_files "$home"
printf 'B [01:00] %s DN,UP,PR\r\n' "$SYSTEM_PASSWORD" > "$home/QKPASSWD.BBS"
mkdir -p "$E2E_DIR/files" "$E2E_DIR/up"
printf '  %s Fixture files\r\n' "$E2E_DIR/files" > "$home/QKDIR.BBS"
printf 'UP=%s\r\n' "$E2E_DIR/up" >> "$home/QK.CNF"
# Sparse files: only their sizes count here.
truncate -s 10000000 "$E2E_DIR/files/TENMEG.ZIP"
truncate -s 100000000000 "$E2E_DIR/files/HUGE.ZIP"
truncate -s 25200000000 "$E2E_DIR/files/LONG.ZIP" # 50 minutes at the fastest rate believed
port=$(free_port)
start_host "$home" "$port"
wait_listening "$port"
wait_node 1 "1 HOST MODE"

# event_in MINUTES: SCHEDULE.BBS with one event that many minutes from now. The host reads it
# at its start and after each call: written before a call, it counts for the next one.
event_in() {
  printf '%s QUIT 7\r\n' "$(date -d "+$1 minutes" +%H:%M)" > "$home/SCHEDULE.BBS"
}
CAN=$'\x18\x18\x18\x18\x18\x18\x18\x18'

# The first call: no events.
event_in 80
mapfile -t steps < <(logon_steps Ann Caller)
python3 "$CALLER" "$port" "$E2E_DIR/call1" "${steps[@]}" \
  "send:D\\r" "expect:Downloading from" "expect:Select a protocol: " "send:X\\r" \
  "expect:Enter filename: " "send:tenmeg.zip\\r" \
  "expect:1 file(s).  10000000 bytes.  78125 blocks." "expect:estimated time." \
  "expect:TRANSMIT ready, you have 40 seconds to begin." "hold:2" "send:$CAN" \
  "expect:File transmission canceled." "expect:Enter command" \
  "send:D\\r" "expect:Select a protocol: " "send:X\\r" "expect:Enter filename: " \
  "send:HUGE.ZIP\\r" "expect:100000000000 bytes." "expect:Sorry.  You don't have enough time!" \
  "expect:Enter command" \
  "send:D\\r" "expect:Select a protocol: " "send:Q\\r" "expect:Invalid protocol selection." \
  "expect:Select a protocol: " "send:;\\r" "expect:Invalid protocol selection." \
  "expect:Select a protocol: " "send:5\\r" "expect:Invalid protocol selection." \
  "expect:Enter command" "${GOODBYE_STEPS[@]}" "expect:Goodbye, Ann Caller" closed ||
  fail "the first call: $(cat -v "$E2E_DIR/call1" 2>/dev/null)"
[ "$(grep -c "Invalid protocol selection." "$E2E_DIR/call1")" = 3 ] ||
  fail "not three invalid selections: $(cat -v "$E2E_DIR/call1")"
# The three wrong letters end the command: no file name is asked after them.
tail_after=$(sed -n '/HUGE.ZIP/,$p' "$E2E_DIR/call1")
grep -q "Enter filename" <<<"${tail_after#*enough time}" &&
  fail "a file name was asked after three invalid protocols: $(cat -v "$E2E_DIR/call1")"
grep -q "TRANSMIT" <<<"${tail_after}" && fail "the huge file was offered: $(cat -v "$E2E_DIR/call1")"
wait_node 1 "1 HOST MODE"

# The second call: an event 80 minutes away, beyond the session's end, but closer than twice
# the 50-minute estimate.
event_in 20
mapfile -t steps < <(logon_steps_known Ann Caller letmein)
python3 "$CALLER" "$port" "$E2E_DIR/call2" "${steps[@]}" \
  "send:D\\r" "expect:Select a protocol: " "send:X\\r" "expect:Enter filename: " \
  "send:LONG.ZIP\\r" "expect:25200000000 bytes." \
  "expect:Sorry.  Too close to a scheduled event for transfer!" "expect:Enter command" \
  "${GOODBYE_STEPS[@]}" "expect:Goodbye, Ann Caller" closed ||
  fail "the second call: $(cat -v "$E2E_DIR/call2" 2>/dev/null)"
grep -q "TRANSMIT" "$E2E_DIR/call2" && fail "the long file was offered: $(cat -v "$E2E_DIR/call2")"
wait_node 1 "1 HOST MODE"

# The third call: an event 20 minutes away (19 when a minute began since it was written), so
# the session is cut to 13 or 14 minutes; neither a download nor an upload starts.
mapfile -t steps < <(name_steps Ann Caller)
python3 "$CALLER" "$port" "$E2E_DIR/call3" "${steps[@]}" "expect:Password:" "send:letmein\\r" \
  "expect:minutes available for this session." "expect:Press RETURN" "send:\\r" \
  "expect:Enter command" \
  "send:D\\r" "expect:Select a protocol: " "send:X\\r" \
  "expect:Sorry.  Too close to a scheduled event for transfer!" "expect:Enter command" \
  "send:U\\r" "expect:Select a protocol: " "send:B\\r" \
  "expect:Sorry.  Too close to a scheduled event for transfer!" "expect:Enter command" \
  "${GOODBYE_STEPS[@]}" "expect:Goodbye, Ann Caller" closed ||
  fail "the third call: $(cat -v "$E2E_DIR/call3" 2>/dev/null)"
grep -q "Enter filename\|TRANSMIT\|RECEIVE" "$E2E_DIR/call3" &&
  fail "a transfer got past the event rule: $(cat -v "$E2E_DIR/call3")"
rm -f "$home/SCHEDULE.BBS"
echo "PASS host_file_refusals"
