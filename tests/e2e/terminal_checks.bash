# Checks shared by the terminal's end-to-end tests (sourced after lib/tmux.sh): what the remote
# received, the status line, the banner's colours, and the ANSI art flood.

# qk_pid: the program running in the pane.
qk_pid() {
  local shell
  shell=$(tmux -L "$TMUX_SOCKET" display -p -t qk '#{pane_pid}')
  pgrep -P "$shell" -f qk1501 | head -1
}

# wait_received TEXT [SECONDS]: until the remote has received TEXT.
wait_received() {
  local text=$1 limit=${2:-20} i
  for ((i = 0; i < limit * 10; i++)); do
    if [ -e "$E2E_DIR/received" ] && grep -qaF -- "$text" "$E2E_DIR/received"; then return 0; fi
    sleep 0.1
  done
  fail "the remote did not receive '$(printf %q "$text")'; it has: $(od -c "$E2E_DIR/received" | tail -5)"
}

# wait_status REGEX [SECONDS]: until the status line (row 25) matches REGEX.
wait_status() {
  local regex=$1 limit=${2:-20} i
  for ((i = 0; i < limit * 10; i++)); do
    if screen_text | sed -n 25p | grep -qE -- "$regex"; then return 0; fi
    sleep 0.1
  done
  fail "the status line did not match '$regex'"
}

# check_banner_colours: "Welcome" bold yellow, "test" green on blue, the rest light grey, as the
# remote's SGR sequences asked (read back from the pane with its colours).
check_banner_colours() {
  tmux -L "$TMUX_SOCKET" capture-pane -e -p -t qk | python3 -c '
import re, sys
screen = sys.stdin.read()
def sgr_before(word):
    at = screen.index(word)
    run = re.search(r"((?:\x1b\[[0-9;]*m)*)$", screen[:at]).group(1)
    return set(n for seq in re.findall(r"\x1b\[([0-9;]*)m", run) for n in seq.split(";"))
welcome, test = sgr_before("Welcome"), sgr_before("test")
# Bold yellow is the bright yellow of the 16 colours, however the terminal spells it.
assert "93" in welcome or {"1", "33"} <= welcome, welcome
assert "32" in test and "44" in test, test
' || fail "the banner does not have its colours: $(tmux -L "$TMUX_SOCKET" capture-pane -e -p -t qk | head -2 | od -c | head -8)"
}

# check_art_in_few_writes PID: the remote sends about 100 KB of ANSI art; the final screen
# stands alone, and the program made far fewer writes than there were bytes (the screen is
# shown once per loop turn, never per character).
check_art_in_few_writes() {
  local pid=$1 before after row
  before=$(awk '/^syscw/ {print $2}' "/proc/$pid/io")
  keys "art" Enter
  wait_for "FINAL SCREEN" 60
  after=$(awk '/^syscw/ {print $2}' "/proc/$pid/io")
  [ $((after - before)) -lt 10000 ] ||
    fail "the art took $((after - before)) writes"
  for row in $(seq 1 24); do
    [ "$row" = 12 ] && continue
    [ -z "$(screen_text | sed -n "${row}p" | tr -d ' ')" ] || fail "row $row is not blank after the art"
  done
  [ "$(screen_text | sed -n 12p | sed 's/ *$//')" = "$(printf '%29sFINAL SCREEN' '')" ] ||
    fail "row 12 is not the final screen"
}

# A failure also shows the last bytes the remote received.
fail() {
  echo "FAIL: $*" >&2
  echo "--- screen ---" >&2
  screen_text >&2 || true
  if [ -e "$E2E_DIR/received" ]; then
    echo "--- the remote received, last bytes ---" >&2
    tail -c 200 "$E2E_DIR/received" | od -c >&2
  fi
  exit 1
}
