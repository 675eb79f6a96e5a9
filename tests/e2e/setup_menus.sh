#!/usr/bin/env bash
# The setup menus behind Alt-I on the real program: closing without choosing leaves QK.CNF
# byte for byte; a two-digit item, a sub-menu item (a 50-character path, opened again and kept
# by Enter) and a window colour, shown at once in the new colour, rewrite only their own lines
# of the 136, in order. The terminal-only edition shows "n/a" for the host-mode items.
source "$(dirname "$0")/lib/tmux.sh"

home="$E2E_DIR/home"
mkdir -p "$home"
cnf="$home/QK.CNF"
path50=/srv/Kivra/Downloads/From-The-Boards/Incoming-2026
[ ${#path50} -eq 50 ] || fail "the test path is ${#path50} characters"

# A settings file as a first start writes it, with the sysop message base path filled in (left
# empty, it takes the message base path at load, and the first save writes that down).
start_pane 80 25 "cd $E2E_DIR && QKPATH=$home $BUILD_DIR/qk1501 -C; echo \$? > exit"
wait_for "CABLE MODE"
keys M-x
wait_for "Exit Program?"
keys y
wait_file "$E2E_DIR/exit"
tmux -L "$TMUX_SOCKET" kill-server
rm -f "$E2E_DIR/exit"
sed -i "s|^SM=\r\$|SM=$home\r|" "$cnf"
grep -q "^SM=$home"$'\r$' "$cnf" || fail "no SM line to fill in"

start_pane 80 25 "cd $E2E_DIR && QKPATH=$home $BUILD_DIR/qk1501; echo \$? > exit"
leave_directory
wait_for "OFF LINE"
cp "$cnf" "$E2E_DIR/first.cnf"

# Open and close without choosing: the file is not touched.
keys M-i
wait_for "Reconfigure.  Use: | for CR, ~ for delay."
wait_for "Enter the number to change or [Esc] to exit:"
keys Escape
wait_gone "Reconfigure."
cmp -s "$cnf" "$E2E_DIR/first.cnf" || fail "QK.CNF was rewritten although nothing was chosen"

keys M-i
wait_for "Enter the number to change or [Esc] to exit:"
# Item 22, two digits: the Xmodem buffers.
keys 2 2
keys C-Home 1 6 Enter
wait_for "22. # of Xmodem buffers .. 16"
# Item 26, the PATH Names sub-menu, item 3: the download directory.
keys 2 6
wait_for "Which One?"
keys 3 Enter
keys "$path50" Enter
wait_for "3. Default Download directory ... ${path50:0:34}"
# Opened again, Enter keeps all 50 characters though the field shows 34.
keys 3 Enter
keys Enter
sleep 0.3
keys Escape
wait_gone "PATH Names"
# Item 28, the colours, item 3: window foreground 12 (light red).
keys 2 8
wait_for "Screen Colors"
keys 3 Enter
keys 1 2 Enter
wait_for "3. Window foreground ............ 12"
keys Escape
wait_gone "Screen Colors"
wait_for "Enter the number to change or [Esc] to exit:"
tmux -L "$TMUX_SOCKET" capture-pane -e -p -t qk | grep "Enter the number to change" \
  | grep -qF $'\e[91m' || fail "the Reconfigure screen is not shown in light red"
keys Escape
wait_gone "Reconfigure."
sleep 0.3

[ "$(wc -l < "$cnf")" -eq 136 ] || fail "QK.CNF has $(wc -l < "$cnf") lines"
[ "$(grep -c $'\r$' "$cnf")" -eq 136 ] || fail "QK.CNF lines do not end in CR LF"
diff <(sed 's/=.*//' "$E2E_DIR/first.cnf") <(sed 's/=.*//' "$cnf") >/dev/null \
  || fail "the keys of QK.CNF are not in their order"
changed=$( (diff "$E2E_DIR/first.cnf" "$cnf" || true) | grep '^>' | tr -d '\r' | sed 's/^> //' | sort | tr '\n' ' ')
[ "$changed" = "MX=16 TP=$path50 WF=12 " ] || fail "lines changed: $changed"

keys M-x
wait_for "Exit Program?"
keys y
wait_file "$E2E_DIR/exit"
[ "$(cat "$E2E_DIR/exit")" = 0 ] || fail "exit code $(cat "$E2E_DIR/exit")"
tmux -L "$TMUX_SOCKET" kill-server

# The terminal-only edition: the host-mode items of Miscellaneous and PATH Names are "n/a".
rm -f "$E2E_DIR/exit"
start_pane 80 25 "cd $E2E_DIR && QKPATH=$home $BUILD_DIR/qko1501 -C; echo \$? > exit"
wait_for "CABLE MODE"
keys M-i
wait_for "Enter the number to change or [Esc] to exit:"
keys 3 0
wait_for "5. Host Mode: Modem init string . n/a"
wait_for "6. Modem answer string .......... n/a"
wait_for "12. Default messages to NO KILL .. n/a"
keys Escape
wait_gone "Host Mode: Modem init string"
keys 2 6
wait_for "5. Default File Section PATH .... n/a"
wait_for "6. Default Message Base PATH .... n/a"
wait_for "7. Sysop Message Base PATH ...... n/a"
keys Escape
wait_gone "PATH Names"
keys Escape
wait_gone "Reconfigure."
keys M-x
wait_for "Exit Program?"
keys y
wait_file "$E2E_DIR/exit"
[ "$(cat "$E2E_DIR/exit")" = 0 ] || fail "exit code $(cat "$E2E_DIR/exit")"
echo "PASS setup_menus"
