#!/usr/bin/env bash
# The unattended host: qk1501 --host with no terminal answers a telnet caller on its listening
# port as far as the command prompt and lets him say goodbye; SIGTERM while a caller sits at the
# prompt ends his call and the program with exit code 0, and the node record reads INACTIVE; a
# QUIT event a minute ahead refuses callers in the pre-event wait and ends the program with the
# event's code.
source "$(dirname "$0")/lib/tmux.sh"
source "$(dirname "$0")/lib/host.bash"
need python3
need ss

home="$E2E_DIR/node1"
node_home "$home" 1
board_files "$home"
rm "$home/QKPASSWD.BBS" # made at the start, with a system password of its own
port=$(free_port)
start_host "$home" "$port"
wait_listening "$port"
wait_node 1 "1 HOST MODE"
SYSTEM_PASSWORD=$(head -1 "$home/QKPASSWD.BBS" | cut -c4- | tr -d '\r')

mapfile -t steps < <(logon_steps Ada Lovelace)
python3 "$CALLER" "$port" "$E2E_DIR/call1" "${steps[@]}" "${GOODBYE_STEPS[@]}" \
  "expect:Goodbye, Ada Lovelace" "expect:END OF BYE" closed ||
  fail "the caller's call: $(cat -v "$E2E_DIR/call1" 2>/dev/null)"
wait_node 1 "1 HOST MODE"

# A caller at the prompt when SIGTERM comes: his call ends, then the program.
mapfile -t steps < <(logon_steps Alan Turing)
python3 "$CALLER" "$port" "$E2E_DIR/call2" "${steps[@]}" "readyfile:$E2E_DIR/at-prompt" closed \
  >"$E2E_DIR/call2.out" &
caller_pid=$!
wait_file "$E2E_DIR/at-prompt" 40
wait_node 1 "2 CALLER ONLINE"
kill -TERM "$HOST_PID"
code=$(ended "$HOST_PID" "$home")
wait "$caller_pid" || fail "the caller at the prompt: $(cat "$E2E_DIR/call2.out")"
[ "$code" = 0 ] || fail "SIGTERM gave exit code $code"
[ "$(node_record 1)" = "0 INACTIVE" ] || fail "node record after SIGTERM: $(node_record 1)"
[ -e "$home/UPSINCE.BBS" ] && fail "UPSINCE.BBS kept after exit code 0"
grep -q "^B  [A-Z]\{8\}"$'\r'"\$" "$home/QKPASSWD.BBS" || fail "QKPASSWD.BBS: $(cat "$home/QKPASSWD.BBS")"

# A QUIT event at the next minute (or the one after, so that the wait lasts a while).
[ "$(date +%S | sed 's/^0//')" -gt 40 ] && sleep 25
event=$(date -d '+1 minute' +%H:%M)
printf '; the nightly stop\r\n%s QUIT 7\r\n' "$event" > "$home/SCHEDULE.BBS"
start_host "$home" "$port"
wait_node 1 "1 HOST MODE"
# The pre-event wait takes the line off the hook: the modem stops listening.
for _ in $(seq 200); do
  ss -ltn "sport = :$port" | grep -q LISTEN || break
  sleep 0.1
done
rc=0
python3 "$CALLER" "$port" "$E2E_DIR/call3" "expect:system ID" >"$E2E_DIR/call3.out" || rc=$?
[ "$rc" = 2 ] || fail "a caller in the pre-event wait was not refused (rc $rc, $(cat "$E2E_DIR/call3.out"))"
code=$(ended "$HOST_PID" "$home" 100)
[ "$code" = 7 ] || fail "the QUIT event gave exit code $code"
grep -q "SCHD: QUIT 7" "$home/QK.LOG" || fail "no SCHD line in the log"
echo "PASS host_service"
