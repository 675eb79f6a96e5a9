#!/usr/bin/env bash
# The capture buffer on a call: Alt-C on, a board's listing of about 14 KB with a buffer of
# 8 KB (spilled more than once), review with Locate, Alt-C and Y and a name: the saved file is
# what the board sent, in order, and the spill file is gone; Alt-2 appends the 25 screen rows
# to $$SCREEN in the capture directory. Two captures more: a backspace at a block boundary,
# suspended text left out, and the save's append and overwrite answers.
source "$(dirname "$0")/lib/tmux.sh"
here=$(cd "$(dirname "$0")" && pwd)
need python3
source "$here/terminal_checks.bash"

home="$E2E_DIR/home"
cap="$E2E_DIR/captures"
mkdir -p "$home" "$cap"
printf 'CL=8\r\nCP=%s\r\n' "$cap" > "$home/QK.CNF"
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

keys "ATDT 127.0.0.1:$port" Enter
wait_for "CONNECT"
sleep 0.5
keys M-c
wait_status " CAPTURE: 0"
keys "listing" Enter
wait_for "LISTING END"
[ -e "$home/\$\$SPILL" ] || fail "nothing was spilled with a buffer of 8 KB"
wait_status " CAPTURE: 1[0-9]"

# The review opens on the last lines; L finds an earlier one.
keys M-8
wait_for "Review Capture Buffer"
keys L
wait_for "Search for:"
keys "LINE 150 OF" Enter
wait_for "listing line 150 of"
screen_text | sed -n 2p | grep -q "listing line 150 of" || fail "Locate: $(screen_text)"
keys Escape
wait_gone "Review Capture Buffer"

# A stray key leaves the question up; Y and a name save everything.
keys M-c
wait_for "Save the captured text?"
keys q
sleep 0.3
screen_text | grep -q "Save the captured text?" || fail "a stray key closed the dialog"
keys y
wait_for "Enter Filename for Capture Save:"
keys "BOARD.TXT" Enter
wait_gone "Exit Capture Mode"
wait_file "$cap/BOARD.TXT"
cmp "$cap/BOARD.TXT" "$E2E_DIR/listing" || fail "the saved file is not what the board sent"
[ -e "$home/\$\$SPILL" ] && fail "the spill file is still there"
screen_text | sed -n 25p | grep -q "CAPTURE" && fail "capture still shown on: $(screen_text | sed -n 25p)"

keys M-2
wait_file "$cap/\$\$SCREEN"
sleep 0.3
[ "$(tr -cd '\n' < "$cap/\$\$SCREEN" | wc -c)" = 25 ] || fail "the dump is not 25 lines"
[ "$(tr -cd '\r' < "$cap/\$\$SCREEN" | wc -c)" = 25 ] || fail "the dump's lines do not end in CR LF"
grep -q "LISTING END" "$cap/\$\$SCREEN" || fail "the dump does not hold the screen"

# A second capture: a backspace right after a block boundary takes back the previous block's
# last character, text received while suspended is left out, and the save appends.
keys M-c
wait_status " CAPTURE: 0"
keys "boundary" Enter
wait_for "BOUNDARY END"
wait_status " CAPTURE: 1"
keys M-4
wait_status " suspend: 1"
keys "hello" Enter
wait_for "Welcome"
keys M-4
wait_status " CAPTURE: 1"
keys M-c
wait_for "Save the captured text?"
keys y
wait_for "Enter Filename for Capture Save:"
keys "BOARD.TXT" Enter
wait_for "Append to existing file?"
keys y
wait_gone "Exit Capture Mode"
cat "$E2E_DIR/listing" "$E2E_DIR/boundary" | cmp - "$cap/BOARD.TXT" ||
  fail "the appended save is not the listing and then the boundary text"

# A third one overwrites the file when told to: N to appending, Y to overwriting.
keys M-c
wait_status " CAPTURE: 0"
keys "boundary" Enter
wait_status " CAPTURE: 1"
keys M-c
wait_for "Save the captured text?"
keys y
wait_for "Enter Filename for Capture Save:"
keys "BOARD.TXT" Enter
wait_for "Append to existing file?"
keys n
wait_for "Overwrite existing file?"
keys y
wait_gone "Exit Capture Mode"
cmp "$E2E_DIR/boundary" "$cap/BOARD.TXT" || fail "the overwritten file is not the last capture"

keys M-q
wait_status "OFF LINE"
keys M-x
wait_for "Exit Program?"
keys y
echo "PASS capture_remote"
