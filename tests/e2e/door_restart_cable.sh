#!/usr/bin/env bash
# Cable mode, the log printer and beeps off survive Exec Port's restart: started with -C -P -Q,
# the program hands the door runner the state code oBBAAA, and the program started again with
# -E shows CABLE MODE and Q, opens no phone directory, and still prints every activity-log line.
source "$(dirname "$0")/lib/tmux.sh"
here=$(cd "$(dirname "$0")" && pwd)
source "$here/terminal_checks.bash"

home="$E2E_DIR/home"
mkdir -p "$home"
printf 'LG=TRUE\r\nLO=%s\r\n' "$home" > "$home/QK.CNF"
# The door runner of the README, recording its arguments.
cat > "$home/DOOR.EXE" <<'DOOR'
#!/bin/bash
printf '%s\n' "$@" > "$QKPATH/door.args"
cmd=$(head -n 1 "$(dirname "$2")/QKDOOR.DAT" | tr -d '\r')
eval "$cmd"
exec "$QKPROGRAM" -E "$4" "$5" "$6" "$7" "$8" "$9"
DOOR
chmod +x "$home/DOOR.EXE"

start_pane 80 25 "cd $E2E_DIR && QKPATH=$home QKPRN=$E2E_DIR/printed $BUILD_DIR/qk1501 -C -P -Q; echo \$? > exit"
past_title
wait_status "CABLE MODE"
wait_status "│Q│"

keys S-F11
wait_for "Enter name of child:"
keys -l "touch door.ran"
keys Enter
wait_file "$home/door.args"
[ "$(sed -n 8p "$home/door.args")" = oBBAAA ] ||
  fail "the state code: $(sed -n 8p "$home/door.args")"

# The program is back: still in cable mode, and no directory opened at start.
for _ in $(seq 50); do [ -e "$E2E_DIR/door.ran" ] && break; sleep 0.1; done
sleep 1
wait_status "CABLE MODE"
wait_status "│Q│"
screen_text | grep -qF "Phone Dir:" && fail "the directory opened after the restart"

# The log printer is still on: a manual log entry is printed too.
keys M-0
wait_for "Manual Log Entry"
keys -l "after the door"
keys Enter Enter
wait_gone "Manual Log Entry"
for _ in $(seq 50); do grep -qF "after the door" "$E2E_DIR/printed" 2>/dev/null && break; sleep 0.1; done
grep -qF "after the door" "$E2E_DIR/printed" 2>/dev/null ||
  fail "the log line was not printed after the restart: $(cat "$E2E_DIR/printed" 2>&1)"

keys M-x
wait_for "Exit Program?"
keys y
wait_file "$E2E_DIR/exit"
[ "$(cat "$E2E_DIR/exit")" = 0 ] || fail "the program ended with $(cat "$E2E_DIR/exit")"
echo "PASS door_restart_cable"
