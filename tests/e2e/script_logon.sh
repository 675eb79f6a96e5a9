#!/usr/bin/env bash
# A script runs a whole call to a fake board unattended: named on the command line, it dials the
# board with the built-in modem, logs on (the password prompt arrives in the same packet as the
# greeting before it), takes a Ymodem batch sent by lrzsz sb, uploads a file by Xmodem to lrzsz
# rx, logs off, hangs up and ends the program. The board recorded the name and password, the
# files are the same at both ends and QK.LOG holds the script's LOG lines. Then the same session
# script runs as a phone directory entry's script once its call has connected; this time one of
# the files is in the download directory already: it is kept, the script learns it through
# %FAIL and goes on with the upload.
source "$(dirname "$0")/lib/tmux.sh"
need python3 sb rx

transfer_home
mkdir -p "$home/scripts" "$E2E_DIR/board/out" "$E2E_DIR/board/in" "$E2E_DIR/up"
printf 'SP=%s\r\n' "$home/scripts" >>"$home/QK.CNF"
head -c 5000 /dev/urandom >"$E2E_DIR/board/out/first.bin"
printf 'a short text file\r\n' >"$E2E_DIR/board/out/notes.txt"
head -c 4096 /dev/urandom >"$E2E_DIR/up/upload.bin" # whole Xmodem blocks: no padding added

python3 "$(dirname "$0")/script_board.py" "$E2E_DIR" 2>"$E2E_DIR/board.err" &
REMOTE_PID=$!
for _ in $(seq 100); do [ -e "$E2E_DIR/port" ] && break; sleep 0.05; done
[ -e "$E2E_DIR/port" ] || fail "the board did not start: $(cat "$E2E_DIR/board.err")"
port=$(cat "$E2E_DIR/port")

cat >"$home/scripts/logon.scr" <<SCR
; Call the board, then run its session.
DIAL 127.0.0.1:$port
LOG connected to the board
CALL board
; Not reached: the session ends the program.
LOG after the session
SCR
cat >"$home/scripts/BOARD.SCR" <<'SCR'
; Log on, download everything with Ymodem batch, upload by Xmodem, log off.
WAIT FOR "Name: "
SENDLN "Joe Tester"
WAIT FOR "Password: "
SENDLN secret
WAIT FOR "Menu: "
SENDLN D
WAIT FOR "Sending files"
BATCH-YMDM RECV *
LOG download fail %FAIL
WAIT FOR "Menu: "
SENDLN U
WAIT FOR "Ready to receive"
XMIT up/upload.bin
LOG upload fail %FAIL
WAIT FOR "Menu: "
SENDLN G
WAIT FOR "Goodbye"
HANG-UP
LOG logged off
EXIT
SCR

check_session() {
  local calls=$1 download=$2
  for _ in $(seq 300); do [ -e "$E2E_DIR/ended" ] && break; sleep 0.1; done
  [ -e "$E2E_DIR/ended" ] || fail "the program did not end by itself"
  [ "$(sed -n "$((calls * 2 - 1))p" "$E2E_DIR/logons")" = "Joe Tester" ] || fail "name: $(cat "$E2E_DIR/logons")"
  [ "$(sed -n "$((calls * 2))p" "$E2E_DIR/logons")" = "secret" ] || fail "password: $(cat "$E2E_DIR/logons")"
  cmp "$E2E_DIR/board/out/first.bin" "$E2E_DIR/down/first.bin" || fail "first.bin differs"
  cmp "$E2E_DIR/up/upload.bin" "$E2E_DIR/board/in/upload.bin" || fail "the upload differs"
  grep -q "  ; download fail $download" "$home/QK.LOG" || fail "QK.LOG lacks 'download fail $download'"
  for line in "upload fail 0" "logged off"; do
    [ "$(grep -c "  ; $line" "$home/QK.LOG")" -ge "$calls" ] || fail "QK.LOG lacks '$line': $(cat "$home/QK.LOG")"
  done
}

# --- named on the command line ---
start_pane 80 25 "cd $E2E_DIR && QKPATH=$home $BUILD_DIR/qk1501 logon; touch $E2E_DIR/ended"
wait_for "SCR" 20
check_session 1 0
cmp "$E2E_DIR/board/out/notes.txt" "$E2E_DIR/down/notes.txt" || fail "notes.txt differs"
grep -q "  ; connected to the board" "$home/QK.LOG" || fail "QK.LOG lacks the DIAL script's line"
if grep -q "after the session" "$home/QK.LOG"; then fail "EXIT in the called script did not end it all"; fi
tmux -L "$TMUX_SOCKET" kill-server

# --- the session as a phone directory entry's script ---
rm -f "$E2E_DIR/ended" "$E2E_DIR/down/"* "$E2E_DIR/board/in/"*
printf 'kept\r\n' >"$E2E_DIR/down/notes.txt"
start_pane 80 25 "cd $E2E_DIR && QKPATH=$home $BUILD_DIR/qk1501; touch $E2E_DIR/ended"
past_title
for _ in $(seq 50); do screen_text | grep -qF "Phone Dir:" && break; sleep 0.1; done
screen_text | grep -qF "Phone Dir:" || fail "the phone directory did not open at start"
wait_for "BBS Description"
keys a
sleep 0.3
keys "Script Board" Enter Enter "127.1:$port" Enter Enter Enter Enter Enter
wait_for "Misc Fields"
keys "BOARD" Enter Enter Enter Enter Enter
wait_for "Comments"
keys Enter Enter
wait_for "Transfer Method"
keys Enter
wait_gone "Transfer Method"
keys Home Enter
check_session 2 1
[ "$(cat "$E2E_DIR/down/notes.txt")" = $'kept\r' ] || fail "a received file replaced notes.txt"
echo "PASS"
