#!/usr/bin/env bash
# A caller's transfers over telnet with lrzsz at his end, bridged onto the connection by the
# caller script: a Ymodem batch download of a whole section (rb), an Xmodem download (rx), a
# Ymodem batch upload of two files (sb) and Zmodem both ways through the shipped ZMTX.BAT and
# ZMRX.BAT (rz, sz), on random files full of FFh, IAC sequences, CR NUL and CAN. Every file
# arrives byte for byte; the uploads get their FILES.BBS lines with the descriptions typed; the
# caller's record counts what he moved; QK.LOG holds each transfer's lines.
# Then the refusals, by every protocol: the program's own files (in a section that is the home
# directory), "../" and "/etc/passwd", a link out of the section and a FIFO never leave; a
# wildcard over the home directory sends none of them; uploads named QKLOGON.BAT or like a file
# that is there never land and overwrite nothing; the FIFO does not hold the node up.
source "$(dirname "$0")/lib/tmux.sh"
source "$(dirname "$0")/lib/host.bash"
need python3 ss rb sb rx rz sz

home="$E2E_DIR/node1"
files="$E2E_DIR/files"
uploads="$E2E_DIR/uploads"
me="$E2E_DIR/caller"
mkdir -p "$home" "$files" "$uploads" "$me"/{batch,xm,zm,up,home,homez}
# The user file lives in the home directory, so that the home section holds it too.
printf 'LR=%s\r\nLN=1\r\nLD=Node 1\r\nLG=TRUE\r\nUP=%s\r\n' "$home" "$uploads" > "$home/QK.CNF"
ln -s "$home" "$E2E_DIR/lan" # where wait_node reads the node records
board_files "$home"
printf ' %s Fixture files\r\n %s The home directory\r\n' "$files" "$home" > "$home/QKDIR.BBS"
printf 'Kivra news\r\n' > "$home/NEWS.TXT"
printf 'root:secret\n' > "$E2E_DIR/secret.txt"
ln -s "$E2E_DIR/secret.txt" "$files/OUT.BIN"
mkfifo "$files/PIPE.BIN"

# Random data with what a telnet link or a block protocol could trip on: runs of FFh, telnet
# commands (IAC WILL ECHO, IAC SB), CR NUL, CR LF, CAN runs and Zmodem's ZDLE.
python3 - "$files" "$me/up" <<'PY'
import os, random, sys
rng = random.Random(20)
bad = [b"\xff" * 7, b"\xff\xfb\x01", b"\xff\xfa\x18", b"\r\0", b"\r\n", b"\x18" * 6, b"\x18B0"]
def data(size):
    out = bytearray()
    while len(out) < size:
        out += rng.randbytes(rng.randint(1, 600)) + rng.choice(bad)
    return bytes(out[:size])
sizes = {0: {"BA.BIN": 300000, "BB.BIN": 183001, "XM.BIN": 131072, "ZM.BIN": 412345},
         1: {"UPB1.BIN": 250123, "UPB2.BIN": 99999, "UPZ.BIN": 220000}}
for i, d in enumerate(sys.argv[1:]):
    for name, size in sizes[i].items():
        open(os.path.join(d, name), "wb").write(data(size))
PY
cp "$files/BA.BIN" "$E2E_DIR/BA.orig"

port=$(free_port)
start_host "$home" "$port"
wait_listening "$port"
wait_node 1 "1 HOST MODE"
[ -f "$home/ZMTX.BAT" ] && [ -f "$home/ZMRX.BAT" ] || fail "no shipped Zmodem batch files"

PROMPT="expect:Enter command"
# download PROTOCOL NAME DIR COMMAND: D, the protocol, the name, the caller's program in DIR.
download() {
  printf '%s\n' "send:D\\r" "expect:Select a protocol" "send:$1\\r" "expect:Enter filename:" \
    "send:$2\\r" "expect:Ctrl-X" "cd:$3" "run:$4" "exit:0" "$PROMPT"
}
# refused PROTOCOL NAME: D with a name that finds nothing the caller may take.
refused() {
  printf '%s\n' "send:D\\r" "expect:Select a protocol" "send:$1\\r" "expect:Enter filename:" \
    "send:$2\\r" "expect:Cannot find requested file(s)" "$PROMPT"
}
section() {
  printf '%s\n' "send:C\\r" "expect:Enter desired area number" "send:$1\\r" "expect:selected." \
    "$PROMPT"
}

# --- the first call: every transfer ---
mapfile -t steps < <(
  logon_steps Mary Jones
  download B '*.*' "$me/batch" "rb -u"
  download X XM.BIN "$me/xm" "rx XM.BIN"
  download Z ZM.BIN "$me/zm" "rz -b"
  printf '%s\n' "send:U\\r" "expect:Select a protocol" "send:B\\r" "expect:Ctrl-X" \
    "cd:$me/up" "run:sb UPB1.BIN UPB2.BIN" "exit:0" "expect:UPB1.BIN    |" \
    "send:First of the batch, FFh inside\\r" "expect:UPB2.BIN    |" "send:Second one\\r" "$PROMPT"
  printf '%s\n' "send:U\\r" "expect:Select a protocol" "send:Z\\r" "expect:Enter filename:" \
    "send:UPZ.BIN\\r" "expect:Ctrl-X" "run:sz -b UPZ.BIN" "exit:0" "expect:UPZ.BIN     |" \
    "send:By Zmodem\\r" "$PROMPT"
  printf '%s\n' "${GOODBYE_STEPS[@]}" "expect:Goodbye, Mary Jones" closed
)
python3 "$CALLER" "$port" "$E2E_DIR/call1" "${steps[@]}" >"$E2E_DIR/call1.out" ||
  fail "the transfers: $(cat "$E2E_DIR/call1.out") $(tail -c 1500 "$E2E_DIR/call1" | cat -v)
$(tail -20 "$E2E_DIR/call1.run" 2>/dev/null | tr '\r' '\n' | tail -20) LOG: $(cat "$home/QK.LOG")"
wait_node 1 "1 HOST MODE"

for f in BA.BIN BB.BIN XM.BIN ZM.BIN; do
  cmp -s "$files/$f" "$me/batch/$f" || fail "the batch download's $f is not the section's"
done
[ "$(ls "$me/batch" | sort | tr '\n' ' ')" = "BA.BIN BB.BIN XM.BIN ZM.BIN " ] ||
  fail "the batch download of *.* brought: $(ls "$me/batch")"
cmp -s "$files/XM.BIN" "$me/xm/XM.BIN" || fail "the Xmodem download differs"
cmp -s "$files/ZM.BIN" "$me/zm/ZM.BIN" || fail "the Zmodem download differs"
for f in UPB1.BIN UPB2.BIN UPZ.BIN; do
  cmp -s "$me/up/$f" "$uploads/$f" || fail "the upload $f differs: $(ls -la "$uploads")"
  [ -x "$uploads/$f" ] && fail "the upload $f is executable"
done
[ "$(ls "$uploads" | sort | tr '\n' ' ')" = "FILES.BBS UPB1.BIN UPB2.BIN UPZ.BIN " ] ||
  fail "the upload directory holds: $(ls -la "$uploads")"

# FILES.BBS, the caller's record and the log, from what was moved.
python3 - "$uploads/FILES.BBS" "$home/USER.CTL" "$home/QK.LOG" "$files" "$me/up" <<'PY' ||
import datetime, os, re, sys
listing, users, log, files, up = sys.argv[1:]
kb = lambda n: max(1, (n + 500) // 1000)
size = lambda d, f: os.path.getsize(os.path.join(d, f))
t = datetime.date.today()
date = "%2d-%02d-%02d" % (t.month, t.day, t.year - 1900)
want = "".join("%-12s%4d %s %s\n" % (f, kb(size(up, f)), date, d) for f, d in (
    ("UPB1.BIN", "First of the batch, FFh inside"), ("UPB2.BIN", "Second one"),
    ("UPZ.BIN", "By Zmodem")))
got = open(listing, "rb").read().decode()
assert got == want, "FILES.BBS:\n%r\nwanted\n%r" % (got, want)

data = open(users, "rb").read()
r = data[176:352]
word = lambda o: r[o] | r[o + 1] << 8
assert r[1:11] == b"Mary Jones", r[1:32]
down = [size(files, f) for f in ("BA.BIN", "BB.BIN", "XM.BIN", "ZM.BIN", "XM.BIN", "ZM.BIN")]
upl = [size(up, f) for f in ("UPB1.BIN", "UPB2.BIN", "UPZ.BIN")]
counts = {"files down": (word(148), len(down)), "kB down": (word(146), sum(map(kb, down))),
          "files up": (word(144), len(upl)), "kB up": (word(142), sum(map(kb, upl)))}
for what, (have, wanted) in counts.items():
    assert have == wanted, "%s: %d, not %d" % (what, have, wanted)

text = open(log, "rb").read().decode("cp437")
lines = [l[12:] for l in text.split("\r\n")]  # without the date and time
def per_file(label, name, n):  # "  %-23s%8ld  %s  %s"
    pat = re.escape("  %-23s%8d  " % (label + " " + name, n)) + r"\d+:\d\d:\d\d  +\d+ %$"
    assert any(re.match(pat, l) for l in lines), "no line like %r in\n%s" % (pat, text)
for name in ("BA.BIN", "BB.BIN", "XM.BIN", "ZM.BIN"):
    per_file("BYMODM TX:", name, size(files, name))
per_file("XMODEM TX:", "XM.BIN", size(files, "XM.BIN"))
for name in ("UPB1.BIN", "UPB2.BIN"):
    per_file("BYMODM RX:", name, size(up, name))
def external(direction, name, n):  # "  %s%d FILES  %ld BYTES  %s TIME  %ld CPS", "    %-12s%9ld"
    head = re.escape("  ZMODEM %s: 1 FILES  %d BYTES  " % (direction, n)) + r"\d+:\d\d:\d\d TIME  \d+ CPS$"
    at = [i for i, l in enumerate(lines) if re.match(head, l)]
    assert at and lines[at[0] + 1] == "    %-12s%9d" % (name, n), "no %s lines in\n%s" % (direction, text)
external("TX", "ZM.BIN", size(files, "ZM.BIN"))
external("RX", "UPZ.BIN", size(up, "UPZ.BIN"))
PY
  fail "FILES.BBS, USER.CTL or QK.LOG"

# --- the second call: the refusals ---
cp "$uploads/UPB1.BIN" "$E2E_DIR/UPB1.kept"
printf 'echo planted\n' > "$me/up/QKLOGON.BAT"
python3 -c 'import sys; open(sys.argv[1], "wb").write(b"\xff" * 5000)' "$me/up/upb1.bin"
cp "$me/up/upb1.bin" "$me/up/UPB2.BIN"
mapfile -t steps < <(
  logon_steps_known Mary Jones letmein
  # The fixture section: a link out of it and a FIFO.
  for p in B X Z; do
    for name in OUT.BIN PIPE.BIN '../secret.txt' /etc/passwd; do refused "$p" "$name"; done
  done
  printf '%s\n' "send:T\\r" "expect:Enter filename:" "send:PIPE.BIN\\r" "expect:Cannot find file" \
    "$PROMPT" "send:L\\r" "expect:PIPE.BIN" "expect:Bytes Free" "send:\\r" "$PROMPT" \
    "send:F\\r" "expect:Cannot find file" "send:\\r" "$PROMPT"
  # The home directory as a section: the program's own files, by name and by wildcard.
  section 2
  for p in B X Z; do
    for name in QK.CNF USER.CTL QKPASSWD.BBS QK.LOG ZMTX.BAT; do refused "$p" "$name"; done
  done
  download B '*.*' "$me/home" "rb -u"
  download Z '*.*' "$me/homez" "rz -b"
  # Uploads: a program's name and a name in use (in another case) are never taken.
  printf '%s\n' "send:U\\r" "expect:Select a protocol" "send:X\\r" "expect:Enter filename:" \
    "send:QKLOGON.BAT\\r" "expect:already exists" "expect:Enter filename:" "send:upb1.bin\\r" \
    "expect:already exists" "expect:Enter filename:" "send:\\r" "$PROMPT"
  for what in QKLOGON.BAT upb1.bin; do
    printf '%s\n' "send:U\\r" "expect:Select a protocol" "send:B\\r" "expect:Ctrl-X" \
      "cd:$me/up" "run:sb $what" "exit:fail" "$PROMPT"
    printf '%s\n' "send:U\\r" "expect:Select a protocol" "send:Z\\r" "expect:Enter filename:" \
      "send:NEW.BIN\\r" "expect:Ctrl-X" "run:sz -b $what" "$PROMPT"
  done
  # Of a batch with a name in use, the new file lands and the old one stays.
  cp "$me/up/UPZ.BIN" "$me/up/FRESH.BIN"
  printf '%s\n' "send:U\\r" "expect:Select a protocol" "send:Z\\r" "expect:Enter filename:" \
    "send:NEW.BIN\\r" "expect:Ctrl-X" "run:sz -b UPB2.BIN FRESH.BIN" "exit:0" \
    "expect:FRESH.BIN   |" "send:Fresh\\r" "$PROMPT"
  printf '%s\n' "${GOODBYE_STEPS[@]}" "expect:Goodbye, Mary Jones" closed
)
python3 "$CALLER" "$port" "$E2E_DIR/call2" "${steps[@]}" >"$E2E_DIR/call2.out" ||
  fail "the refusals: $(cat "$E2E_DIR/call2.out") $(tail -c 1500 "$E2E_DIR/call2" | cat -v)"
wait_node 1 "1 HOST MODE"

for d in home homez; do
  got=$(ls "$me/$d" | tr 'a-z' 'A-Z')
  echo "$got" | grep -q '^NEWS.TXT$' || fail "the wildcard over the home section ($d) sent no NEWS.TXT: $got"
  echo "$got" | grep -E '\.(CNF|CTL|IDX|BBS|LOG|BAT)$' &&
    fail "the wildcard over the home section ($d) sent the program's files: $got"
done
grep -rqs "root:secret" "$me" && fail "the file behind the link left the section"
ls "$me"/*/QK.CNF "$me"/*/USER.CTL "$me"/*/QKPASSWD.BBS 2>/dev/null && fail "a control file left"
[ "$(ls "$uploads" | sort | tr '\n' ' ')" = "FILES.BBS FRESH.BIN UPB1.BIN UPB2.BIN UPZ.BIN " ] ||
  fail "the refused uploads left: $(ls -la "$uploads")"
cmp -s "$uploads/UPB1.BIN" "$E2E_DIR/UPB1.kept" || fail "UPB1.BIN was overwritten"
cmp -s "$uploads/UPB2.BIN" "$me/up/UPB2.BIN" && fail "UPB2.BIN was overwritten"
cmp -s "$uploads/FRESH.BIN" "$me/up/FRESH.BIN" || fail "FRESH.BIN differs"
grep -q "^FRESH.BIN .* Fresh$" "$uploads/FILES.BBS" || fail "FILES.BBS: $(cat "$uploads/FILES.BBS")"
[ -e "$home/QKLOGON.BAT" ] && fail "QKLOGON.BAT landed at home"
ls -d "$uploads"/QK\$* 2>/dev/null && fail "a receiving directory was left behind"
cmp -s "$files/BA.BIN" "$E2E_DIR/BA.orig" || fail "BA.BIN changed"
# The sysop sees why: a name in use by sb and by sz, the refused name by sz (the block engine
# refuses a program's name itself, before the upload rules are asked).
[ "$(grep -c "DUPLICATE: upb1.bin" "$home/QK.LOG")" = 2 ] || fail "QK.LOG: $(cat "$home/QK.LOG")"
grep -q "DUPLICATE: UPB2.BIN" "$home/QK.LOG" || fail "QK.LOG lacks the batch's DUPLICATE line"
grep -q "Refused name QKLOGON.BAT" "$home/QK.LOG" || fail "QK.LOG lacks the refused name"
echo "PASS host_transfers"
