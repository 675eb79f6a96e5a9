#!/usr/bin/env bash
# The screen during a flood over the built-in modem: the remote streams coloured, scrolling text
# without end until it receives "stop", so the keys typed during the flood must reach the line;
# then it sends a final screen, which must stand in the pane exactly, row by row and in its
# colours, with the status line below it. A second flood is ended by hanging up with Alt-Q.
source "$(dirname "$0")/lib/tmux.sh"
here=$(cd "$(dirname "$0")" && pwd)
need python3
source "$here/terminal_checks.bash"

home="$E2E_DIR/home"
mkdir -p "$home"
python3 "$here/flood_remote.py" "$E2E_DIR" 2>"$E2E_DIR/remote.err" &
remote_pid=$!
trap 'kill $remote_pid 2>/dev/null || true; cleanup' EXIT
for _ in $(seq 100); do [ -e "$E2E_DIR/port" ] && break; sleep 0.05; done
[ -e "$E2E_DIR/port" ] || fail "the telnet server did not start"
port=$(cat "$E2E_DIR/port")

start_pane 80 25 "cd $E2E_DIR && QKPATH=$home exec $BUILD_DIR/qk1501"
past_title
leave_directory
wait_gone "Initializing Modem"

keys "ATDT 127.0.0.1:$port" Enter
wait_for "CONNECT"
keys "flood" Enter
wait_file "$E2E_DIR/flooding" 60
keys "stop" Enter
wait_for "24 abcdefghij" 60

for row in $(seq 1 24); do
  want=$(sed -n "${row}p" "$E2E_DIR/final")
  got=$(screen_text | sed -n "${row}p" | sed 's/ *$//')
  [ "$got" = "$want" ] || fail "row $row is '$got', not '$want'"
done
wait_status "127\.0\.0\.1:$port .*│00:.*CD│"
# Row 2 in bright green and row 5 in bright magenta, as the final screen asked.
tmux -L "$TMUX_SOCKET" capture-pane -e -p -t qk | python3 -c '
import re, sys
rows = sys.stdin.read().split("\n")
def sgr(row):
    run = re.match(r"((?:\x1b\[[0-9;]*m)*)", rows[row - 1]).group(1)
    return set(n for seq in re.findall(r"\x1b\[([0-9;]*)m", run) for n in seq.split(";"))
for row, colour in ((2, "32"), (5, "35")):
    got = sgr(row)
    assert str(int(colour) + 60) in got or {"1", colour} <= got, (row, got)
' || fail "the final screen lost its colours: $(tmux -L "$TMUX_SOCKET" capture-pane -e -p -t qk | sed -n 2p | od -c | head -3)"

# A command key acts during a flood too: Alt-Q hangs up while the remote streams.
rm -f "$E2E_DIR/flooding"
keys "flood" Enter
wait_file "$E2E_DIR/flooding" 60
keys M-q
wait_status "OFF LINE" 60
wait_file "$E2E_DIR/closed" 20
echo "PASS terminal_flood"
