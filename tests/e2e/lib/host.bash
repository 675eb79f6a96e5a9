# Helpers for the host's end-to-end runs (sourced after tmux.sh): a free loopback port, a home
# directory for a node, the unattended program started in the background, and calls made by
# telnet_caller.py with their transcripts.
HOST_PIDS=()
host_cleanup() {
  local p
  for p in "${HOST_PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  cleanup
}
trap host_cleanup EXIT

CALLER="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/telnet_caller.py"

# free_port: a loopback port nobody listens on now.
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# node_home DIR NODE: a home directory with the settings a node needs (LAN path, node number).
node_home() {
  mkdir -p "$1" "$E2E_DIR/lan"
  printf 'LR=%s\r\nLN=%s\r\nLD=Node %s\r\nLG=TRUE\r\n' "$E2E_DIR/lan" "$2" "$2" > "$1/QK.CNF"
}

# start_host HOME PORT [ARGS...]: qk1501 --host with no terminal; sets HOST_PID, and the exit
# code lands in HOME/exit.
start_host() {
  local home=$1 port=$2
  shift 2
  rm -f "$home/pid" "$home/exit"
  (
    cd "$home"
    QKPATH="$home" QKCOM1="modem:$port" "$BUILD_DIR/qk1501" --host "$@" \
      </dev/null >"$home/stdout" 2>"$home/stderr" &
    echo $! > "$home/pid"
    code=0
    wait $! || code=$?
    { echo "$code" > "$home/exit.tmp" && mv "$home/exit.tmp" "$home/exit"; } 2>/dev/null
  ) &
  wait_file "$home/pid" 10
  HOST_PID=$(cat "$home/pid")
  HOST_PIDS+=("$HOST_PID")
}

# wait_listening PORT: until a connection to PORT would be taken (the modem listens).
wait_listening() {
  local i
  for ((i = 0; i < 200; i++)); do
    ss -ltn "sport = :$1" 2>/dev/null | grep -q LISTEN && return 0
    sleep 0.1
  done
  fail "nothing listens on port $1"
}

# ended PID HOME [SECONDS]: until the program has ended; prints its exit code.
ended() {
  local home=$2 limit=${3:-30} i
  for ((i = 0; i < limit * 10; i++)); do
    [ -f "$home/exit" ] && { cat "$home/exit"; return 0; }
    sleep 0.1
  done
  fail "the program $1 did not end within ${limit}s"
}

# node_record N: the status text of node N in PID_FILE.BBS.
node_record() {
  python3 - "$E2E_DIR/lan/PID_FILE.BBS" "$1" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
rec = data[int(sys.argv[2]) * 320:][:320]
code = rec[0] | rec[1] << 8
print(code, rec[36:68].split(b"\0")[0].decode())
PY
}

# wait_node N TEXT [SECONDS]: until node N's record reads "code TEXT".
wait_node() {
  local i
  for ((i = 0; i < ${3:-20} * 10; i++)); do
    [ "$(node_record "$1" 2>/dev/null)" = "$2" ] && return 0
    sleep 0.1
  done
  fail "node $1 reads '$(node_record "$1" 2>&1)', not '$2'"
}

# board_files HOME: the files of a small board: system ID, welcome, new callers' screen, menu and
# goodbye, and the password file with the system password $SYSTEM_PASSWORD.
SYSTEM_PASSWORD=KIVRAFIX
board_files() {
  printf 'Kivra Fixture Board - system ID\r\n' > "$1/QKSYSID.BBS"
  printf 'Welcome to the fixture board\r\n' > "$1/QKWELCOM.BBS"
  printf 'Hello, new caller of the fixture board\r\n' > "$1/QKNEWUSR.BBS"
  printf 'B  %s DN,UP,PR\r\n' "$SYSTEM_PASSWORD" > "$1/QKPASSWD.BBS"
  printf 'Menu: [V] version  [G] goodbye\r\n' > "$1/QKMENU.BBS"
  printf 'Thanks for calling the fixture board\r\nEND OF BYE\r\n' > "$1/QKBYE.BBS"
}

# The steps of telnet_caller.py from the answer to the command prompt, as a new caller NAME
# (first and last) who registers: city, phone, the system password, his own password letmein.
LOGON_STEPS=("expect:system ID" "expect:display ANSI" "send:n\\r" "expect:Welcome to the fixture"
  "expect:FIRST name")
name_steps() {
  printf '%s\n' "${LOGON_STEPS[@]}" "send:$1\\r" "expect:LAST name" "send:$2\\r" \
    "expect:$1 $2?" "send:y\\r"
}
logon_steps() {
  name_steps "$1" "$2"
  printf '%s\n' "expect:Press RETURN" "send:\\r" "expect:calling from" "send:Springfield, IL\\r" \
    "expect:phone number" "send:1 (555) 123-4567\\r" "expect:SYSTEM Password:" \
    "send:$SYSTEM_PASSWORD\\r" "expect:personal password:" "send:letmein\\r" \
    "expect:verify it:" "send:letmein\\r" "expect:Enter command"
}
# ... and as a caller who has registered: NAME and his password.
logon_steps_known() {
  name_steps "$1" "$2"
  printf '%s\n' "expect:Password:" "send:$3\\r" "expect:Enter command"
}
# ... and from the prompt: the version, then goodbye and the goodbye file before the close.
GOODBYE_STEPS=("send:V\\r" "expect:QK Kivra - 15.01" "expect:Enter command" "send:G\\r"
  "expect:DISCONNECT?" "send:y\\r")
