#!/usr/bin/env bash
# The unattended host: qk1501 --host with no terminal answers a telnet caller on its listening
# port; SIGTERM ends it with exit code 0 and its node record reads INACTIVE; a QUIT event a
# minute ahead refuses callers in the pre-event wait and ends the program with the event's code.
source "$(dirname "$0")/lib/tmux.sh"
source "$(dirname "$0")/lib/host.bash"
need python3
need ss

home="$E2E_DIR/node1"
node_home "$home" 1
port=$(free_port)
start_host "$home" "$port"
wait_listening "$port"
wait_node 1 "1 HOST MODE"

python3 "$CALLER" "$port" "$E2E_DIR/call1" "expect:QK Kivra - 15.01" closed ||
  fail "the caller was not answered: $(cat "$E2E_DIR/call1" 2>/dev/null)"
wait_node 1 "1 HOST MODE"

kill -TERM "$HOST_PID"
code=$(ended "$HOST_PID" "$home")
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
python3 "$CALLER" "$port" "$E2E_DIR/call2" "expect:QK Kivra" >"$E2E_DIR/call2.out" || rc=$?
[ "$rc" = 2 ] || fail "a caller in the pre-event wait was not refused (rc $rc, $(cat "$E2E_DIR/call2.out"))"
code=$(ended "$HOST_PID" "$home" 100)
[ "$code" = 7 ] || fail "the QUIT event gave exit code $code"
grep -q "SCHD: QUIT 7" "$home/QK.LOG" || fail "no SCHD line in the log"
echo "PASS host_service"
