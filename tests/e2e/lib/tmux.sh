# Helpers for end-to-end runs of the real binary in a tmux pane: start it, type keys, read the
# screen. Each test gets its own tmux server and temporary directory, removed at exit.
set -euo pipefail

BUILD_DIR=${1:?usage: test.sh BUILD_DIR}
BUILD_DIR=$(cd "$BUILD_DIR" && pwd)
E2E_DIR=$(mktemp -d /tmp/qk-e2e.XXXXXX)
TMUX_SOCKET="qk-e2e-$$"
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/lsan.supp:print_suppressions=0"

PTY_PAIR_PID=
REMOTE_PID=
cleanup() {
  [ -z "$PTY_PAIR_PID" ] || kill "$PTY_PAIR_PID" 2>/dev/null || true
  [ -z "$REMOTE_PID" ] || kill "$REMOTE_PID" 2>/dev/null || true
  tmux -L "$TMUX_SOCKET" kill-server 2>/dev/null || true
  chmod -R u+w "$E2E_DIR" 2>/dev/null || true
  rm -rf "$E2E_DIR"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "--- screen ---" >&2
  screen_text >&2 || true
  exit 1
}

# start_pane COLS ROWS COMMAND: run COMMAND in a new pane of that size.
start_pane() {
  local cols=$1 rows=$2
  shift 2
  tmux -L "$TMUX_SOCKET" -f /dev/null new-session -d -x "$cols" -y "$rows" -s qk \
    "env LSAN_OPTIONS='$LSAN_OPTIONS' TERM=screen-256color bash -c '$*'; sleep 600"
  tmux -L "$TMUX_SOCKET" set-option -g status off >/dev/null
}

screen_text() { tmux -L "$TMUX_SOCKET" capture-pane -p -t qk; }

keys() { tmux -L "$TMUX_SOCKET" send-keys -t qk "$@"; }

# wait_for TEXT [SECONDS]: until TEXT stands on the screen.
wait_for() {
  local text=$1 limit=${2:-20} i
  for ((i = 0; i < limit * 10; i++)); do
    if screen_text | grep -qF -- "$text"; then return 0; fi
    sleep 0.1
  done
  fail "did not see '$text' within ${limit}s"
}

# wait_file FILE [SECONDS]: until FILE exists.
wait_file() {
  local file=$1 limit=${2:-20} i
  for ((i = 0; i < limit * 10; i++)); do
    [ -s "$file" ] && return 0
    sleep 0.1
  done
  fail "no $file within ${limit}s"
}

# wait_gone TEXT [SECONDS]: until TEXT no longer stands on the screen.
wait_gone() {
  local text=$1 limit=${2:-20} i
  for ((i = 0; i < limit * 10; i++)); do
    if ! screen_text | grep -qF -- "$text"; then return 0; fi
    sleep 0.1
  done
  fail "'$text' still on the screen after ${limit}s"
}

# past_title: the title window has come and gone.
past_title() {
  wait_for "Version 15.01"
  wait_gone "Version 15.01"
}

# leave_directory: the phone directory opens at start (unless -C); Esc goes to the online screen.
leave_directory() {
  wait_for "Phone Dir:"
  keys Escape
  wait_gone "Phone Dir:"
}

# pty_pair NEAR FAR: a socat pty pair whose ends are linked at NEAR and FAR (the program opens
# one, the test plays the far end on the other); it ends with the test.
pty_pair() {
  socat pty,raw,echo=0,link="$1" pty,raw,echo=0,link="$2" 2>/dev/null &
  PTY_PAIR_PID=$!
  local i
  for ((i = 0; i < 100; i++)); do
    [ -e "$1" ] && [ -e "$2" ] && return 0
    sleep 0.05
  done
  fail "socat made no pty pair"
}

# drain_far FILE: read and drop what waits on the far end of a pty pair until it has been quiet
# for half a second, so that a far-end program started next does not read what the program sent
# after the last one had gone (a cancel, say) as its own input.
drain_far() {
  python3 - "$1" <<'PY'
import os, select, sys
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
while select.select([fd], [], [], 0.5)[0]:
    try:
        if not os.read(fd, 4096):
            break
    except BlockingIOError:
        pass
PY
}

# telnet_remote: the loopback telnet server of zmodem_remote.py for the built-in modem to call
# (REMOTE_PID, REMOTE_PORT); it runs the commands written to $E2E_DIR/control on the call and
# ends with the test.
telnet_remote() {
  python3 "$(dirname "${BASH_SOURCE[0]}")/../zmodem_remote.py" "$E2E_DIR" 2>"$E2E_DIR/remote.err" &
  REMOTE_PID=$!
  local i
  for ((i = 0; i < 100; i++)); do
    [ -e "$E2E_DIR/port" ] && break
    sleep 0.05
  done
  [ -e "$E2E_DIR/port" ] || fail "the telnet server did not start: $(cat "$E2E_DIR/remote.err")"
  REMOTE_PORT=$(cat "$E2E_DIR/port")
}

# need PROGRAM...: the test is skipped (and passes) when one of them is not installed.
need() {
  local p
  for p in "$@"; do
    command -v "$p" >/dev/null || { echo "SKIP: $p is not installed"; exit 0; }
  done
}

# transfer_home: the home directory ($home) with a QK.CNF for file transfers (downloads to
# $E2E_DIR/down, logging on, a fast line), and $E2E_DIR/peer for the far end's files. The line is
# set fast so that the estimates and ratings shown stay near what these unpaced calls really do.
transfer_home() {
  home="$E2E_DIR/home"
  mkdir -p "$home" "$E2E_DIR/peer" "$E2E_DIR/down"
  printf 'TP=%s\r\nLG=TRUE\r\nLO=%s\r\nBA=115200\r\nMB=115200\r\n' "$E2E_DIR/down" "$home" \
    > "$home/QK.CNF"
}
