#!/usr/bin/env bash
# Alt-1: an interactive shell in the user's own terminal; after `exit` the program's screen is
# back exactly as it was and the program goes on (Alt-X ends it with exit code 0 and the
# terminal settings as they were).
source "$(dirname "$0")/lib/tmux.sh"

if ! grep -qs QKPROGRAM "$BUILD_DIR/qk1501"; then
  echo "SKIP child_shell: the program does not run child programs yet"
  exit 0
fi

home="$E2E_DIR/home"
mkdir -p "$home"
start_pane 80 25 "cd $E2E_DIR && stty -g > stty.before; SHELL=/bin/sh PS1=qkshell\\\$\\  QKPATH=$home $BUILD_DIR/qk1501 -C; echo \$? > exit; stty -g > stty.after"

past_title
wait_for "CABLE MODE"
wait_gone "Initializing Modem"
# The help screen: something on every row to see come back.
keys M-h
wait_for "Dialing & Scripts"
screen_text | head -24 > "$E2E_DIR/before"

keys M-1
wait_for 'qkshell$'
keys 'echo shell-says-$((6*7))' Enter
wait_for "shell-says-42"
keys 'exit' Enter
wait_gone 'qkshell$'
wait_for "CABLE MODE"
screen_text | head -24 > "$E2E_DIR/after"
diff "$E2E_DIR/before" "$E2E_DIR/after" >&2 || fail "the screen did not come back as it was"

keys M-x
wait_for "Exit Program?"
keys y
wait_file "$E2E_DIR/exit"
[ "$(cat "$E2E_DIR/exit")" = 0 ] || fail "exit code $(cat "$E2E_DIR/exit")"
cmp -s "$E2E_DIR/stty.before" "$E2E_DIR/stty.after" || fail "terminal settings changed"
echo "PASS child_shell"
