#!/usr/bin/env bash
# Two nodes on one port: two qk1501 --host, each with its own home directory and node number,
# sharing the LAN path and the listening port. Two callers at once both reach the command prompt
# (one on each node); a third, with every node busy, is refused; once a caller says goodbye, the
# next caller reaches the node he left.
source "$(dirname "$0")/lib/tmux.sh"
source "$(dirname "$0")/lib/host.bash"
need python3
need ss

port=$(free_port)
for n in 1 2; do
  node_home "$E2E_DIR/node$n" "$n"
  board_files "$E2E_DIR/node$n"
  start_host "$E2E_DIR/node$n" "$port"
done
wait_node 1 "1 HOST MODE"
wait_node 2 "1 HOST MODE"

caller() { # NAME FIRST LAST: a caller who waits at the prompt until told to say goodbye
  mapfile -t steps < <(logon_steps "$2" "$3")
  python3 "$CALLER" "$port" "$E2E_DIR/$1" "${steps[@]}" "readyfile:$E2E_DIR/$1.ready" \
    hold:1 "${GOODBYE_STEPS[@]}" "expect:Goodbye, $2 $3" "expect:END OF BYE" closed \
    >"$E2E_DIR/$1.out" 2>&1
}
mapfile -t first < <(logon_steps Ada Lovelace)
python3 "$CALLER" "$port" "$E2E_DIR/one" "${first[@]}" "readyfile:$E2E_DIR/one.ready" hold:600 \
  >"$E2E_DIR/one.out" 2>&1 &
one=$!
wait_file "$E2E_DIR/one.ready" 40
mapfile -t second < <(logon_steps Alan Turing)
python3 "$CALLER" "$port" "$E2E_DIR/two" "${second[@]}" "readyfile:$E2E_DIR/two.ready" hold:600 \
  >"$E2E_DIR/two.out" 2>&1 &
two=$!
wait_file "$E2E_DIR/two.ready" 40
records="$(node_record 1) / $(node_record 2)"
[ "$records" = "2 CALLER ONLINE / 2 CALLER ONLINE" ] || fail "node records: $records"

rc=0
python3 "$CALLER" "$port" "$E2E_DIR/three" "expect:system ID" >"$E2E_DIR/three.out" || rc=$?
[ "$rc" = 2 ] || fail "a third caller was not refused (rc $rc: $(cat "$E2E_DIR/three.out"))"

# The first caller hangs up; his node answers the next one.
kill "$one"
wait "$one" 2>/dev/null || true
for _ in $(seq 100); do
  [ "$(node_record 1) / $(node_record 2)" != "$records" ] && break
  sleep 0.1
done
caller four Grace Hopper || fail "the fourth caller: $(cat "$E2E_DIR/four.out"; cat -v "$E2E_DIR/four")"
kill "$two" 2>/dev/null || true
echo "PASS host_nodes"
