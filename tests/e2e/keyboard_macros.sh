#!/usr/bin/env bash
# The keyboard macros on a call to a loopback telnet server that records what it receives: the
# Alt-M editor writes the .KEY file byte for byte (40 lines ended by CR LF), F1 sends its text
# with "|" as CR, F2 plays Alt-F3 nested inside it, and a recording of typed keys (with "%", "|"
# and ";") made with Ctrl-PgUp and stopped with F11 plays back with F12 exactly as typed.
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
keys "ATDT 127.0.0.1:$port" Enter
wait_for "CONNECT"

# The editor: F1 and F2 in the unshifted group, Alt-F3 three groups on.
keys M-m
wait_for "Function Keys: | = CR, ~ = delay, ; = comment, %P = password."
wait_for "< Unshifted >"
keys 1
keys -l 'macro-one|'
keys Enter
wait_for " 1: macro-one|"
keys 2
keys -l 'go {@F3}'
keys Enter
wait_for " 2: go {@F3}"
keys f f f
wait_for "< Alt >"
keys 3
keys -l 'nested|'
keys Enter
wait_for " 3: nested|"
keys Escape
wait_gone "< Alt >"
python3 - "$home/QK.KEY" <<'PY' || fail "QK.KEY: $(od -c "$home/QK.KEY" | head)"
import sys
lines = [b""] * 40
lines[0], lines[1], lines[32] = b"macro-one|", b"go {@F3}", b"nested|"
sys.exit(open(sys.argv[1], "rb").read() != b"".join(l + b"\r\n" for l in lines))
PY

keys F1
wait_received $'macro-one\r'
keys F2
wait_received $'go nested\r'

# A recording of typed keys, played back to the remote as typed.
keys C-PPage
wait_for "Record Keyboard Macro"
keys -l 'rec'
keys Enter
wait_gone "Record Keyboard Macro"
keys -l '<A50%|;x{~B>'
keys F11
wait_for "Keyboard Recording Stopped."
wait_received '<A50%|;x{~B>'
keys F12
wait_for "Playback Keyboard Macro"
keys -l 'rec'
keys Enter
for _ in $(seq 100); do
  [ "$(grep -aoF '<A50%|;x{~B>' "$E2E_DIR/received" | wc -l)" -ge 2 ] && break
  sleep 0.1
done
[ "$(grep -aoF '<A50%|;x{~B>' "$E2E_DIR/received" | wc -l)" -eq 2 ] ||
  fail "the playback did not send the recording as typed: $(od -c "$E2E_DIR/received" | tail -5)"

keys M-x
wait_for "Exit Program?"
keys y
echo "PASS keyboard_macros"
