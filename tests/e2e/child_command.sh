#!/usr/bin/env bash
# Alt-=: Execute DOS Command runs one command line in the current directory, its output stays
# readable until a key, and then the program's screen is back as it was. Esc at the prompt
# runs nothing.
source "$(dirname "$0")/lib/tmux.sh"

if ! grep -qs QKPROGRAM "$BUILD_DIR/qk1501"; then
  echo "SKIP child_command: the program does not run child programs yet"
  exit 0
fi

home="$E2E_DIR/home"
mkdir -p "$home"
start_pane 80 25 "cd $E2E_DIR && QKPATH=$home $BUILD_DIR/qk1501 -C; echo \$? > exit"

past_title
wait_for "CABLE MODE"
wait_gone "Initializing Modem"
# The help screen: something on every row to see come back.
keys M-h
wait_for "Dialing & Scripts"
screen_text | head -24 > "$E2E_DIR/before"

keys M-=
wait_for "Execute DOS Command"
wait_for "$E2E_DIR>"
keys 'echo ran > ran.txt; echo "output-$((6*7))"' Enter
wait_for "output-42"
wait_for "Strike any key..."
[ "$(cat "$E2E_DIR/ran.txt" 2>/dev/null)" = ran ] || fail "the command did not run in $E2E_DIR"
keys Space
wait_for "CABLE MODE"
wait_gone "Strike any key..."
screen_text | head -24 > "$E2E_DIR/after"
diff "$E2E_DIR/before" "$E2E_DIR/after" >&2 || fail "the screen did not come back as it was"

keys M-=
wait_for "Execute DOS Command"
keys 'touch never.txt' Escape
wait_gone "Execute DOS Command"
[ ! -e "$E2E_DIR/never.txt" ] || fail "Esc ran the command"

keys M-x
wait_for "Exit Program?"
keys y
wait_file "$E2E_DIR/exit"
[ "$(cat "$E2E_DIR/exit")" = 0 ] || fail "exit code $(cat "$E2E_DIR/exit")"
echo "PASS child_command"
