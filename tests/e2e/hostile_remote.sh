#!/usr/bin/env bash
# The built-in modem under a hostile remote: a flood while the user stays online leaves the
# program's memory where it was; a remote that stops reading (while asking for cursor reports
# without end) leaves the program running, Alt-Q ends the call and the remote sees it end
# without reading its backlog; called again and stuck again, Alt-X exits at once.
source "$(dirname "$0")/lib/tmux.sh"
here=$(cd "$(dirname "$0")" && pwd)
need python3
source "$here/terminal_checks.bash"

home="$E2E_DIR/home"
mkdir -p "$home"
python3 "$here/hostile_remote.py" "$E2E_DIR" 2>"$E2E_DIR/remote.err" &
REMOTE_PID=$!
wait_file "$E2E_DIR/port" 5
port=$(cat "$E2E_DIR/port")

rss_kb() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }

# A small allocator quarantine, so that the sanitizer's holding on to freed memory is not taken
# for the program's own.
start_pane 80 25 "cd $E2E_DIR && ASAN_OPTIONS=quarantine_size_mb=4 QKPATH=$home exec $BUILD_DIR/qk1501"
past_title
leave_directory
wait_for "OFF LINE"
wait_gone "Initializing Modem"
pid=$(qk_pid)

keys "ATDT 127.0.0.1:$port" Enter
wait_for "CONNECT"
wait_status "CD│"

keys "flood 1" Enter
wait_for "FLOOD DONE" 60
before=$(rss_kb "$pid")
keys "flood 64" Enter
wait_for "FLOOD DONE" 240
after=$(rss_kb "$pid")
echo "RSS before the flood ${before} kB, after 64 MB ${after} kB"
[ $((after - before)) -lt 16384 ] || fail "64 MB received took $((after - before)) kB more memory"

keys "stuck" Enter
wait_file "$E2E_DIR/stuck" 60
# Still running: the time on line goes on.
clock() { screen_text | sed -n 25p | grep -oE '│[0-9]{2}:[0-9]{2}│' | head -1 || true; }
first=$(clock)
[ -n "$first" ] || fail "no time on line in the status line"
for _ in $(seq 50); do [ "$(clock)" != "$first" ] && break; sleep 0.1; done
[ "$(clock)" != "$first" ] || fail "the status clock stands still while the remote reads nothing"

keys M-q
wait_file "$E2E_DIR/closed" 10
wait_status "OFF LINE" 20

# The same remote again, and Alt-X while it reads nothing: the program ends and the call with it.
wait_gone "Hanging Up"
keys "ATDT 127.0.0.1:$port" Enter
wait_status "CD│"
keys "stuck" Enter
wait_file "$E2E_DIR/stuck2" 60
keys M-x
wait_for "Exit Program?" 10
keys y
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the program did not end"
wait_file "$E2E_DIR/closed2" 10
echo "PASS hostile_remote"
