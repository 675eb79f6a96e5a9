#!/usr/bin/env bash
# What a new Linux user meets first: --help and --version answer without a terminal; on a
# terminal that sends no Esc with Alt, Ctrl-A and the key stands for Alt-key and Ctrl-A twice
# sends one Ctrl-A; the program started by scripts/start.sh receives into its home directory,
# never into the checkout it was started from.
source "$(dirname "$0")/lib/tmux.sh"
need socat sz
repo=$(cd "$(dirname "$0")/../.." && pwd)

for edition in qk1501:"QK Kivra 15.01" qko1501:"QKO Kivra 15.01"; do
  program=${edition%%:*} line=${edition#*:}
  out=$("$BUILD_DIR/$program" --version </dev/null) || fail "$program --version failed"
  [ "$out" = "$line" ] || fail "$program --version said: $out"
  out=$("$BUILD_DIR/$program" --HELP </dev/null 2>&1) || fail "$program --help failed"
  for text in "Usage: " "QKPATH" "QKCOM1" "Ctrl-A then the key" "Alt-X exit"; do
    grep -qF -- "$text" <<<"$out" || fail "$program --help lacks '$text': $out"
  done
done

home="$E2E_DIR/home"
mkdir -p "$home" "$E2E_DIR/peer"
# No download path: received files go to the current directory.
printf 'LG=TRUE\r\nLO=%s\r\nBA=115200\r\nMB=115200\r\n' "$home" > "$home/QK.CNF"
pty_pair "$E2E_DIR/com1" "$E2E_DIR/far"
before=$(cd "$repo" && ls -A | sort)

start_pane 80 25 "cd $repo && QKPATH=$home QKCOM1=$E2E_DIR/com1 QK_BUILD_DIR=$BUILD_DIR bash scripts/start.sh -C; echo \$? > $E2E_DIR/exit"
past_title
wait_for "CABLE MODE"

keys C-a h
wait_for "Alt-key on a Linux terminal"
keys C-a w
wait_gone "Alt-key on a Linux terminal"

# Ctrl-A twice: one Ctrl-A reaches the far end, and nothing else. The reader first takes what
# the program sent at start (the modem's initialisation), then says it is ready.
python3 - "$E2E_DIR/far" "$E2E_DIR/far.bytes" "$E2E_DIR/far.ready" <<'PY' &
import os, select, sys, time
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_NOCTTY)
while select.select([fd], [], [], 0.5)[0]:
    os.read(fd, 256)
open(sys.argv[3], "w").close()
got, end = b"", time.time() + 3
while time.time() < end:
    if select.select([fd], [], [], 0.1)[0]:
        got += os.read(fd, 64)
open(sys.argv[2], "wb").write(got)
PY
reader=$!
for _ in $(seq 100); do [ -e "$E2E_DIR/far.ready" ] && break; sleep 0.05; done
keys C-a C-a
wait "$reader"
[ "$(od -An -tx1 "$E2E_DIR/far.bytes" | tr -d ' \n')" = "01" ] ||
  fail "the far end got: $(od -An -tx1 "$E2E_DIR/far.bytes")"

# The far end starts a Zmodem send; the file lands in the home directory.
head -c 3000 /dev/urandom > "$E2E_DIR/peer/arrived.bin"
ls "$home" | grep -qix 'zmrx.bat' || fail "no ZMRX.BAT was installed at the first start"
(cd "$E2E_DIR/peer" && timeout 90 sz -b arrived.bin < "$E2E_DIR/far" > "$E2E_DIR/far" 2>"$E2E_DIR/far.err") && rc=0 || rc=$?
[ $rc -eq 0 ] || fail "sz ended with $rc: $(cat "$E2E_DIR/far.err")"
wait_file "$home/arrived.bin" 90
cmp "$E2E_DIR/peer/arrived.bin" "$home/arrived.bin" || fail "the received file changed"
[ "$(cd "$repo" && ls -A | sort)" = "$before" ] || fail "the checkout changed: $(cd "$repo" && ls -A)"

keys C-a x
wait_for "Exit Program?"
keys y
wait_file "$E2E_DIR/exit"
echo "PASS first_hour"
