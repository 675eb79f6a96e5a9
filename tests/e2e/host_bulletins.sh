#!/usr/bin/env bash
# Bulletins and a questionnaire over telnet, on two nodes at once. Each caller gets the logon
# bulletins (the general one, then his class's; the colour version is for ANSI callers only),
# reads a bulletin from the bulletin menu, and fills in questionnaire 1, whose answers go to
# ANSWER1.BBS as the board keeps them: his name in "<< >>", each answer, the date and time of a
# "[%DT" line, and a closing "." line. The two nodes keep one answers file between them (a link,
# as a sysop collecting answers in one place would make it): the two callers answer at once and
# both sets of answers are there, each whole.
source "$(dirname "$0")/lib/tmux.sh"
source "$(dirname "$0")/lib/host.bash"
need python3
need ss

port=$(free_port)
for n in 1 2; do
  home="$E2E_DIR/node$n"
  node_home "$home" "$n"
  board_files "$home"
  # New callers with the system password are of level B, class K.
  printf 'BK %s DN,UP,PR\r\n' "$SYSTEM_PASSWORD" > "$home/QKPASSWD.BBS"
  printf 'Logon news of node %s\r\n' "$n" > "$home/QKBULLET.BBS"
  printf 'Colour news\r\n' > "$home/QKBULLET.CBS"
  printf 'News for class K\r\n' > "$home/BULLETK.BBS"
  printf 'Bulletins: [1] the rules\r\n' > "$home/QKBMENU.BBS"
  printf 'Rule one: be nice.\r\n' > "$home/1"
  printf 'Questionnaires: [1] about you\r\n' > "$home/QKQMENU.BBS"
  printf 'A few words about you.\r\n' > "$home/PQUEST1.BBS"
  printf 'About you\r\n           [--------------------]\r\nYour city:\r\n[%%DT]\r\n           [---]\r\nYour age:\r\n' \
    > "$home/QUEST1.BBS"
done
: > "$E2E_DIR/node1/ANSWER1.BBS"
ln -s "$E2E_DIR/node1/ANSWER1.BBS" "$E2E_DIR/node2/ANSWER1.BBS"
for n in 1 2; do start_host "$E2E_DIR/node$n" "$port"; done
wait_node 1 "1 HOST MODE"
wait_node 2 "1 HOST MODE"

# caller NAME FIRST LAST CITY AGE: a new caller through the bulletins and the questionnaire; he
# waits at the save question until both callers are there, then both save at once.
caller() {
  mapfile -t steps < <(logon_steps "$2" "$3" | head -n -1)
  python3 "$CALLER" "$port" "$E2E_DIR/$1" "${steps[@]}" \
    "expect:Logon news of node" "expect:Press RETURN" "send:\\r" \
    "expect:News for class K" "expect:Press RETURN" "send:\\r" \
    "expect:[1] the rules" "expect:bulletin number:" "send:1\\r" "expect:Rule one: be nice." \
    "expect:Press RETURN" "send:\\r" "expect:bulletin number:" "send:2\\r" \
    "expect:Sorry cannot find that bulletin." "expect:Press RETURN" "send:\\r" \
    "expect:bulletin number:" "send:q\\r" "expect:Enter command" \
    "send:Q\\r" "expect:[1] about you" "expect:questionnaire number:" "send:1\\r" \
    "expect:A few words about you." "expect:fill out the questionnaire?" "send:y\\r" \
    "expect:Your city:" "send:$4\\r" "expect:Your age:" "send:$5\\r" \
    "expect:save your answers?" "readyfile:$E2E_DIR/$1.ready" hold:1 "send:y\\r" \
    "expect:Thanks for filling out the questionnaire." "expect:Enter command" \
    "${GOODBYE_STEPS[@]}" "expect:Goodbye, $2 $3" closed >"$E2E_DIR/$1.out" 2>&1
}
caller one Ada Lovelace London 36 &
one=$!
# The second call once the first is answered (a node takes one caller; two connections in the
# same moment may both reach one node, which refuses the second).
for _ in $(seq 100); do grep -q "system ID" "$E2E_DIR/one" 2>/dev/null && break; sleep 0.1; done
caller two Alan Turing Wilmslow 41 &
two=$!
wait "$one" || fail "the first caller: $(cat "$E2E_DIR/one.out"; cat -v "$E2E_DIR/one")"
wait "$two" || fail "the second caller: $(cat "$E2E_DIR/two.out"; cat -v "$E2E_DIR/two")"
grep -q "Colour news" "$E2E_DIR/one" "$E2E_DIR/two" && fail "a caller without ANSI got the colour bulletin"

python3 - "$E2E_DIR/node1/ANSWER1.BBS" <<'PY' || fail "ANSWER1.BBS: $(cat -v "$E2E_DIR/node1/ANSWER1.BBS")"
import re, sys
text = open(sys.argv[1], "rb").read().decode("ascii")
assert text.endswith(".\r\n"), text
blocks = [b for b in text.split(".\r\n") if b]
assert len(blocks) == 2, blocks
got = {}
for b in blocks:
    lines = b.split("\r\n")[:-1]
    assert len(lines) == 4, lines
    name = re.fullmatch(r"<< (.*) >>", lines[0]).group(1)
    assert re.fullmatch(r"[ 1]\d-[ 0-3]\d-\d{2,3} \d\d:\d\d\.\d\d", lines[2]), lines[2]  # %DT
    got[name] = (lines[1], lines[3])
assert got == {"Ada Lovelace": ("London", "36"), "Alan Turing": ("Wilmslow", "41")}, got
PY
echo "PASS host_bulletins"
