#!/usr/bin/env bash
# Capture on across the door runner (Exec Port, Shift-F11) on a socat pty line: what was
# captured goes to the spill file before the door runner runs, the state code's fifth letter
# says capture was on, and the program started again with -E goes on capturing with its count:
# the save holds the text from before and after the restart in order, and the spill file is
# gone.
source "$(dirname "$0")/lib/tmux.sh"
here=$(cd "$(dirname "$0")" && pwd)
need socat
source "$here/terminal_checks.bash"

home="$E2E_DIR/home"
cap="$E2E_DIR/captures"
mkdir -p "$home" "$cap"
printf 'CL=8\r\nCP=%s\r\nMI=\r\n' "$cap" > "$home/QK.CNF"
cat > "$home/DOOR.EXE" <<'DOOR'
#!/bin/bash
printf '%s\n' "$@" > "$QKPATH/door.args"
cmd=$(head -n 1 "$(dirname "$2")/QKDOOR.DAT" | tr -d '\r')
eval "$cmd"
exec "$QKPROGRAM" -E "$4" "$5" "$6" "$7" "$8" "$9"
DOOR
chmod +x "$home/DOOR.EXE"
pty_pair "$E2E_DIR/com1" "$E2E_DIR/far"
for i in $(seq 100 199); do printf 'before the door, line %03d of the text\r\n' "$i"; done > "$E2E_DIR/before"
for i in $(seq 200 249); do printf 'after the door, line %03d of the text\r\n' "$i"; done > "$E2E_DIR/after"

start_pane 80 25 "cd $E2E_DIR && QKPATH=$home QKCOM1=$E2E_DIR/com1 $BUILD_DIR/qk1501 -C; echo \$? > exit"
past_title
wait_status "CABLE MODE"
keys M-c
wait_status " CAPTURE: 0"
cat "$E2E_DIR/before" > "$E2E_DIR/far"
wait_for "before the door, line 199"
wait_status " CAPTURE: 3"

keys S-F11
wait_for "Enter name of child:"
keys -l "touch door.ran"
keys Enter
wait_file "$home/door.args"
[ "$(sed -n 8p "$home/door.args")" = oBAABA ] ||
  fail "the state code: $(sed -n 8p "$home/door.args")"
dat=$(find "$home" -maxdepth 1 -iname qkdoor.dat | head -1)
[ "$(sed -n 11p "$dat" | tr -d '\r')" = 3 ] || fail "QKDOOR.DAT line 11: $(sed -n 11p "$dat" | od -c)"
cmp "$home/\$\$SPILL" "$E2E_DIR/before" || fail "the spill file does not hold the text so far"

# The program is back with capture on and its count.
for _ in $(seq 50); do [ -e "$E2E_DIR/door.ran" ] && break; sleep 0.1; done
wait_status " CAPTURE: 3"
cat "$E2E_DIR/after" > "$E2E_DIR/far"
wait_for "after the door, line 249"
wait_status " CAPTURE: 4" # one more full block after the restart
keys M-c
wait_for "Save the captured text?"
keys y
wait_for "Enter Filename for Capture Save:"
keys "BOTH.TXT" Enter
wait_gone "Exit Capture Mode"
wait_file "$cap/BOTH.TXT"
cat "$E2E_DIR/before" "$E2E_DIR/after" | cmp - "$cap/BOTH.TXT" ||
  fail "the saved file is not the text from before and after the restart"
[ -e "$home/\$\$SPILL" ] && fail "the spill file is still there"

keys M-x
wait_for "Exit Program?"
keys y
wait_file "$E2E_DIR/exit"
[ "$(cat "$E2E_DIR/exit")" = 0 ] || fail "the program ended with $(cat "$E2E_DIR/exit")"
echo "PASS capture_restart"
