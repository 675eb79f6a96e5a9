#!/usr/bin/env bash
# The file utilities of the online screen, on the real binary: Copy gives a byte-identical file,
# refuses to copy a file onto itself and asks before replacing one; Kill deletes; View stops at
# " <<< MORE >>> " after 21 and then 16 lines; Disk Directory lists a known file and the free
# space of its file system, also for a drive letter mapped by QKDRIVE_S; Print writes the pages
# into the QKPRN file byte for byte; the time report follows a time fix; Change Directory moves
# the program's current directory.
source "$(dirname "$0")/lib/tmux.sh"
need python3

home="$E2E_DIR/home"
mkdir -p "$home/sub"
printf 'PG=TRUE\r\nLP=60\r\n' > "$home/QK.CNF"
head -c 100000 /dev/urandom > "$home/src.bin"
printf 'old text\r\n' > "$home/old.txt"
printf 'doomed\r\n' > "$home/victim.txt"
printf 'inner\r\n' > "$home/sub/inner.txt"
for i in $(seq 60); do printf 'line %d\r\n' "$i"; done > "$home/view.txt"
for i in $(seq 130); do printf 'print %d\r\n' "$i"; done > "$home/print.txt"
before=$(sha256sum < "$home/src.bin")

# Drive S: is a directory on another file system where there is one (/dev/shm), so that the
# free space shown is seen to be the listed directory's.
sdrive="$E2E_DIR/sdrive"
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  sdrive=$(mktemp -d /dev/shm/qk-e2e-s.XXXXXX)
  trap 'rm -rf "$sdrive"; cleanup' EXIT
fi
mkdir -p "$sdrive"
printf 'on s\r\n' > "$sdrive/ondrive.txt"

start_pane 80 25 "cd $home && QKPATH=$home QKPRN=$E2E_DIR/prn.out QKDRIVE_S=$sdrive exec $BUILD_DIR/qk1501"
past_title
leave_directory
wait_for "OFF LINE"

# --- Copy ---
keys M-y
wait_for "Copy from:"
keys "src.bin" Enter
wait_for "Copy to  :"
keys "copy.bin" Enter
wait_gone "File Copy"
cmp -s "$home/src.bin" "$home/copy.bin" || fail "the copy differs from its source"

keys M-y
wait_for "Copy from:"
keys "src.bin" Enter
wait_for "Copy to  :"
keys "SRC.BIN" Enter
wait_for "ERROR: A file cannot be copied onto itself."
keys Escape
wait_gone "File Copy"
[ "$(sha256sum < "$home/src.bin")" = "$before" ] || fail "copying onto itself changed the source"

keys M-y
wait_for "Copy from:"
keys "src.bin" Enter
wait_for "Copy to  :"
keys "old.txt" Enter
wait_for "Overwrite existing file?"
keys n
keys Escape
wait_gone "File Copy"
[ "$(cat "$home/old.txt")" = $'old text\r' ] || fail "old.txt was replaced after N"
keys M-y
wait_for "Copy from:"
keys "src.bin" Enter
wait_for "Copy to  :"
keys "old.txt" Enter
wait_for "Overwrite existing file?"
keys y
wait_gone "File Copy"
cmp -s "$home/src.bin" "$home/old.txt" || fail "old.txt was not replaced after Y"

# --- Kill ---
keys M-k
wait_for "Enter Filename to Kill:"
keys "VICTIM.TXT" Enter
wait_gone "Kill File"
[ ! -e "$home/victim.txt" ] || fail "victim.txt is still there"

# --- View ---
keys M-v
wait_for "Enter Filename:"
keys "view.txt" Enter
wait_for " <<< MORE >>> "
screen_text | grep -q "│line 21 " || fail "line 21 is not above the first MORE"
screen_text | grep -q "line 22 " && fail "line 22 came before the first MORE"
keys Space
wait_for "│line 37 "
wait_for " <<< MORE >>> "
screen_text | grep -q "line 38 " && fail "line 38 came before the second MORE"
keys Escape
wait_gone "View File"

# --- Disk Directory ---
keys M-l
wait_for "Dir Mask:"
keys Enter
wait_for "Bytes Available:"
screen_text | grep -q " src.bin" || fail "src.bin is not listed"
screen_text | grep -q "►sub" || fail "the directory sub is not listed as one"
shown=$(screen_text | sed -n 's/.*Bytes Available: \([0-9]*\).*/\1/p')
python3 - "$home" "$shown" <<'EOF' || fail "the free space shown ($shown) is not the file system's"
import os, sys
st = os.statvfs(sys.argv[1])
real, shown = st.f_bavail * st.f_frsize, int(sys.argv[2])
assert abs(real - shown) <= max(real // 100, 64 << 20), (real, shown)
EOF
keys Space
wait_gone "Disk Directory"

keys M-l
wait_for "Dir Mask:"
keys "s:" Enter
wait_for "Bytes Available:"
screen_text | grep -q " ondrive.txt" || fail "S: does not list its directory"
screen_text | grep -q " src.bin" && fail "S: lists the current directory"
shown=$(screen_text | sed -n 's/.*Bytes Available: \([0-9]*\).*/\1/p')
python3 - "$sdrive" "$shown" <<'EOF' || fail "the free space shown for S: ($shown) is not its file system's"
import os, sys
st = os.statvfs(sys.argv[1])
real, shown = st.f_bavail * st.f_frsize, int(sys.argv[2])
assert abs(real - shown) <= max(real // 100, 16 << 20), (real, shown)
EOF
keys Space
wait_gone "Disk Directory"

# --- Print ---
keys M-p
wait_for "Enter Filename:"
keys "print.txt" Enter
wait_for "Make printer ready."
keys Space
wait_gone "Print File"
wait_file "$E2E_DIR/prn.out"
python3 - "$E2E_DIR/prn.out" <<'EOF' || fail "the printed bytes are not the three pages"
import sys
want = b"\r\n\r\n\r\n"
for i in range(1, 131):
    if i in (61, 121):
        want += b"\f\r\n\r\n\r\n"
    want += b"print %d\r\n" % i
want += b"\f\r\n"
got = open(sys.argv[1], "rb").read()
assert got == want, "got %r...%r (%d bytes), wanted %d" % (got[:40], got[-40:], len(got), len(want))
EOF

# --- Time fix and time report ---
keys M-f
wait_for "Time Fix :"
keys M-u
wait_for "Time Fix   Session"
wait_for "Used     :   0:00."
screen_text | grep -q "24:" && [ "$(date +%H)" != 00 ] && fail "a duration shows hour 24"

# --- Change Directory ---
keys M-n
wait_for "Enter New Directory:"
keys "nowhere" Enter
wait_for "Can't access that directory!"
keys "SUB" Enter
wait_gone "Change Directory"
keys M-l
wait_for "Dir Mask:"
keys Enter
wait_for "inner.txt"
keys Space
wait_gone "Disk Directory"

keys M-x
wait_for "Exit Program?"
keys y
echo "PASS file_utilities"
