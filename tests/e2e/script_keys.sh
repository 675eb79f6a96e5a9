#!/usr/bin/env bash
# Scripts from the keyboard: Alt-3 lists the directory's scripts, takes one from the list or a
# name typed, and runs it with "SCR" on the status line;
# Esc during a WAIT cancels it with its message; in ONLINE the exit key only ends the ONLINE
# state and the script goes on; Alt-X during a WAIT ends the script and the program.
source "$(dirname "$0")/lib/tmux.sh"

home="$E2E_DIR/home"
mkdir -p "$home"
printf 'WRITELN "waiting now"\r\nWAIT FOR "never sent"\r\nWRITELN "not reached"\r\n' >"$home/waiter.scr"
printf 'WRITELN "going online"\r\nONLINE\r\nWRITELN "after online"\r\nWAIT 300 FOR nothing\r\n' \
  >"$home/ONLINE.SCR"

start_pane 80 25 "cd $home && QKPATH=$home $BUILD_DIR/qk1501 -C; touch $E2E_DIR/ended"
past_title

keys M-3
wait_for "Execute Script"
keys "waiter" Enter
wait_for "waiting now"
screen_text | tail -1 | grep -qF "SCR" || fail "no SCR on the status line while the script runs"
keys Escape
wait_for "WAITER.SCR script canceled."
if screen_text | grep -qF "not reached"; then fail "the canceled script went on"; fi
for _ in $(seq 30); do screen_text | tail -1 | grep -qF "SCR" || break; sleep 0.1; done
if screen_text | tail -1 | grep -qF "SCR"; then fail "SCR stayed after the script ended"; fi

# The second time the script is taken from the list of the directory's scripts.
keys M-3
wait_for "Execute Script"
wait_for " Script name: ONLINE.SCR"
screen_text | grep -qF "waiter.scr" || fail "the list does not show waiter.scr"
keys Down
wait_for " Script name: waiter.scr"
keys Up
wait_for " Script name: ONLINE.SCR"
keys Enter
wait_for "going online"
keys M-x
wait_for "Exit from ONLINE status."
wait_for "after online"
[ ! -e "$E2E_DIR/ended" ] || fail "the exit key in ONLINE ended the program"
keys M-x
for _ in $(seq 100); do [ -e "$E2E_DIR/ended" ] && break; sleep 0.1; done
[ -e "$E2E_DIR/ended" ] || fail "Alt-X during the WAIT did not end the program"
echo "PASS"
