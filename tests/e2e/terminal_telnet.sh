#!/usr/bin/env bash
# The online terminal through the built-in modem: ATDT typed on the online screen calls a
# loopback telnet server; its text, box characters and colours appear; typed keys reach it; a
# cursor report is answered; what boards send today (private modes, a broken sequence, a burst of
# bells) shows cleanly; the status line keeps the time on line; 100 KB of ANSI art ends on
# its final screen without a terminal write per byte; Alt-Q hangs up.
source "$(dirname "$0")/lib/tmux.sh"
here=$(cd "$(dirname "$0")" && pwd)
need python3
source "$here/terminal_checks.bash"

home="$E2E_DIR/home"
mkdir -p "$home"
python3 "$here/terminal_remote.py" tcp "$E2E_DIR" 2>"$E2E_DIR/remote.err" &
remote_pid=$!
trap 'kill $remote_pid 2>/dev/null || true; cleanup' EXIT
for _ in $(seq 100); do [ -e "$E2E_DIR/port" ] && break; sleep 0.05; done
[ -e "$E2E_DIR/port" ] || fail "the telnet server did not start"
port=$(cat "$E2E_DIR/port")

start_pane 80 25 "cd $E2E_DIR && QKPATH=$home exec $BUILD_DIR/qk1501"
past_title
leave_directory
wait_for "OFF LINE"
wait_gone "Initializing Modem"
pid=$(qk_pid)

keys "ATDT 127.0.0.1:$port" Enter
wait_for "CONNECT"
keys "hello" Enter
wait_for "Welcome to the test board ╔═╗"
check_banner_colours

keys "typed-keys-123" Enter
wait_received "typed-keys-123"

keys "cpr" Enter
wait_received $'\e[5;10R'

# What boards send today: private modes leave no fragments, a broken sequence before CR LF
# leaves the next line where it belongs, and 40 bells (once 9 s of stalls) hold nothing up.
# cursor_is 0|1: until the pane's cursor is hidden (0) or shown (1).
cursor_is() {
  for _ in $(seq 50); do
    [ "$(tmux -L "$TMUX_SOCKET" display -p -t qk '#{cursor_flag}')" = "$1" ] && return 0
    sleep 0.1
  done
  return 1
}
keys "hide" Enter
wait_for "HIDDEN"
cursor_is 0 || fail "ESC [ ? 25 l left the cursor on"
keys "board" Enter
wait_for "BOARD END" 5
cursor_is 1 || fail "ESC [ ? 25 h left the cursor off"
screen_text | grep -qE '\?25|=7h|\?7h|2004' && fail "private-mode fragments shown: $(screen_text)"
[ "$(screen_text | sed -n 2p | sed 's/ *$//')" = "Broken C" ] ||
  fail "the broken sequence's line: $(screen_text)"
screen_text | sed -n 3p | grep -q '^After the bells' || fail "the line after it: $(screen_text)"

# The time on line counts up beside the number dialled, with the carrier shown.
wait_status "127\.0\.0\.1:$port .*│00:0[2-9]│.*CD│"

check_art_in_few_writes "$pid"

keys M-q
wait_status "OFF LINE"
wait_file "$E2E_DIR/closed" 20
screen_text | sed -n 25p | grep -q "CD│" && fail "the carrier is still shown after the hang-up"

keys M-x
wait_for "Exit Program?"
keys y
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the program did not end"
echo "PASS terminal_telnet"
