#!/usr/bin/env bash
# Two nodes share one message area through the LAN path. A caller on each, told to start at the
# same moment, enters ten messages: the area then holds twenty, with twenty distinct numbers,
# and every text file holds the text of the message its header names.
source "$(dirname "$0")/lib/tmux.sh"
source "$(dirname "$0")/lib/host.bash"
need python3
need ss

area="$E2E_DIR/lan/MAIN"
mkdir -p "$area"
port=$(free_port)
for n in 1 2; do
  node_home "$E2E_DIR/node$n" "$n"
  board_files "$E2E_DIR/node$n"
  printf 'MP=%s\r\n' "$area" >> "$E2E_DIR/node$n/QK.CNF"
  printf 'B  %s DN,UP,PR,MS\r\n' "$SYSTEM_PASSWORD" > "$E2E_DIR/node$n/QKPASSWD.BBS"
  start_host "$E2E_DIR/node$n" "$port"
done
wait_node 1 "1 HOST MODE"
wait_node 2 "1 HOST MODE"

caller() { # NAME FIRST LAST: logs on, waits for the start, enters ten messages, says goodbye
  local k steps
  mapfile -t steps < <(logon_steps "$2" "$3")
  steps+=("readyfile:$E2E_DIR/$1.ready" "waitfile:$E2E_DIR/go")
  for k in $(seq 1 10); do
    steps+=("send:E\\r" "expect:      To: " "send:All\\r" "expect: Subject: " "send:$2 $k\\r"
      "expect:(N)one? " "send:n\\r" "expect: 1: " "send:Message $k from $2 $3.\\r"
      "expect: 2: " "send:Its second line.\\r" "expect: 3: " "send:\\r" "expect:S)ave: "
      "send:s\\r" "expect:Storing message #" "expect:Enter command")
  done
  python3 "$CALLER" "$port" "$E2E_DIR/$1" "${steps[@]}" "${GOODBYE_STEPS[@]}" closed \
    >"$E2E_DIR/$1.out" 2>&1
}
# One after the other to the prompt (a second call while the first is being answered would find
# the same node busy), then both at once.
caller one Ada Lovelace &
one=$!
wait_file "$E2E_DIR/one.ready" 60
caller two Alan Turing &
two=$!
wait_file "$E2E_DIR/two.ready" 60
records="$(node_record 1) / $(node_record 2)"
[ "$records" = "2 CALLER ONLINE / 2 CALLER ONLINE" ] || fail "not one caller on each node: $records"
touch "$E2E_DIR/go"
wait "$one" || fail "Ada's call: $(cat "$E2E_DIR/one.out"; tail -c 2000 "$E2E_DIR/one" | cat -v)"
wait "$two" || fail "Alan's call: $(cat "$E2E_DIR/two.out"; tail -c 2000 "$E2E_DIR/two" | cat -v)"

python3 - "$area" "$E2E_DIR/one" "$E2E_DIR/two" <<'PY' || fail "the twenty messages are not all there"
import os, re, sys
area, transcripts = sys.argv[1], sys.argv[2:]
ctl = open(os.path.join(area, "MESSAGE.CTL"), "rb").read()
assert len(ctl) == 21 * 128, len(ctl) // 128
field = lambda r, o, n: r[o:o + n].split(b"\0")[0].decode()
seen = set()
for n in range(1, 21):
    r = ctl[128 * n:128 * n + 128]
    first, k = field(r, 65, 31).split()
    last = {"Ada": "Lovelace", "Alan": "Turing"}[first]
    assert field(r, 3, 31) == first + " " + last, (n, field(r, 3, 31))
    text = open(os.path.join(area, "QKMSGS", "%05d.MSG" % n), "rb").read().decode()
    assert text == "Message %s from %s %s.\nIts second line.\n" % (k, first, last), (n, text)
    seen.add((first, k))
assert len(seen) == 20, sorted(seen)
told = []
for t in transcripts:
    told += [int(x) for x in re.findall(rb"Storing message #(\d+)\.\.\.", open(t, "rb").read())]
assert sorted(told) == list(range(1, 21)), told
PY
echo "PASS host_messages_nodes"
