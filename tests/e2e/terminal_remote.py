#!/usr/bin/env python3
"""The remote system of the terminal's end-to-end tests.

  terminal_remote.py tcp WORKDIR        a loopback telnet server; its port goes to WORKDIR/port
  terminal_remote.py pty WORKDIR DEVICE the far end of a pty pair, answering like a modem

Everything received (telnet commands taken out) is appended to WORKDIR/received. Lines typed
to it are commands: "hello" sends a coloured banner with box characters, "cpr" moves the cursor
to row 5, column 10 and asks for its position, "ident" asks what terminal it is (ESC [ c),
"hide" hides the cursor, "board" sends private modes (the cursor shown again), a broken
sequence and 40 bells, "art" sends about 100 KB of ANSI art that ends on a screen with
"FINAL SCREEN" alone, "listing" sends about 14 KB of plain lines ending with "LISTING END"
and keeps a copy in WORKDIR/listing, "boundary" sends exactly 1024 bytes and a backspace after
them (what a capture keeps of it in WORKDIR/boundary), a line with ATD in it answers CONNECT 2400 (pty only).
When the caller goes away WORKDIR/closed is written.
"""
import os
import socket
import sys
import termios
import tty

IAC, WILL, WONT, DO, DONT, SB, SE = 255, 251, 252, 253, 254, 250, 240
ECHO, SGA = 1, 3

BANNER = (b"\x1b[2J\x1b[H\x1b[1;33mWelcome\x1b[0m to the \x1b[32;44mtest\x1b[0m board "
          b"\xc9\xcd\xbb\r\n")


# What boards send today besides plain ANSI: private modes (cursor hidden and shown, wrap,
# bracketed paste), a sequence broken off by CR LF, and a burst of bells.
BOARD = (b"\x1b[2J\x1b[H\x1b[?25lCursor hidden text\r\n\x1b[=7h\x1b[?7hBroken \x1b[c\r\n" +
         b"\a" * 40 + b"After the bells\r\n\x1b[?25h\x1b[?2004lBOARD END\r\n")


def art():
    parts, n = [], 0
    while n < 100000:
        chunk = b"\x1b[%d;%dH\x1b[%d;%dm\xdb\xb2\xb1\xb0 art %d " % (
            n % 23 + 1, n % 60 + 1, 30 + n % 8, 40 + (n // 8) % 8, n)
        parts.append(chunk)
        n += len(chunk)
    parts.append(b"\x1b[0m\x1b[2J\x1b[12;30H\x1b[1;36mFINAL SCREEN\x1b[0m")
    return b"".join(parts)


class Remote:
    def __init__(self, workdir, send, telnet):
        self.workdir = workdir
        self.send = send
        self.telnet = telnet
        self.log = open(os.path.join(workdir, "received"), "ab", buffering=0)
        self.state = 0
        self.line = b""

    def command(self, cmd):
        # A line may begin with what came before it (a cursor report): the command ends it.
        if cmd.endswith(b"hello"):
            self.send(BANNER)
        elif cmd.endswith(b"cpr"):
            self.send(b"\x1b[5;10H\x1b[6n")
        elif cmd.endswith(b"ident"):
            self.send(b"\x1b[c")
        elif cmd.endswith(b"board"):
            self.send(BOARD)
        elif cmd.endswith(b"hide"):
            self.send(b"\x1b[?25lHIDDEN\r\n")
        elif cmd.endswith(b"art"):
            self.send(art())
        elif cmd.endswith(b"listing"):
            text = b"".join(b"listing line %03d of the file section, as a board shows it\r\n" % i
                            for i in range(230)) + b"LISTING END\r\n"
            with open(os.path.join(self.workdir, "listing"), "wb") as f:
                f.write(text)
            self.send(text)
        elif cmd.endswith(b"boundary"):
            # 1024 bytes, exactly a capture block, then a backspace that takes back the last of
            # them; what a capture keeps of it goes to WORKDIR/boundary.
            head = b"x" * 1022 + b"\r\n"
            tail = b"Z\r\nBOUNDARY END\r\n"
            with open(os.path.join(self.workdir, "boundary"), "wb") as f:
                f.write(head[:-1] + tail)
            self.send(head + b"\b" + tail)
        elif not self.telnet and b"ATD" in cmd.upper():
            self.send(b"\r\nCONNECT 2400\r\n")

    def byte(self, b):
        if self.state == 0:
            if b == IAC and self.telnet:
                self.state = 1
                return
            self.log.write(bytes([b]))
            if b == 13:
                cmd, self.line = self.line.strip(), b""
                self.command(cmd)
            elif b >= 32:  # flow control and other control bytes are no part of a command
                self.line += bytes([b])
        elif self.state == 1:  # after IAC
            if b in (WILL, WONT, DO, DONT):
                self.state = 2
            elif b == SB:
                self.state = 3
            else:
                if b == IAC:
                    self.log.write(b"\xff")
                self.state = 0
        elif self.state == 2:  # the option of WILL/WONT/DO/DONT: nothing more to say
            self.state = 0
        elif self.state == 3:  # subnegotiation, skipped
            if b == IAC:
                self.state = 4
        elif self.state == 4:
            self.state = 0 if b == SE else 3

    def closed(self):
        with open(os.path.join(self.workdir, "closed"), "w") as f:
            f.write("closed\n")


def serve_tcp(workdir):
    srv = socket.socket()
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", 0))
    srv.listen(1)
    tmp = os.path.join(workdir, "port.tmp")
    with open(tmp, "w") as f:
        f.write(str(srv.getsockname()[1]))
    os.rename(tmp, os.path.join(workdir, "port"))
    conn, _ = srv.accept()
    conn.sendall(bytes([IAC, WILL, ECHO, IAC, WILL, SGA]))
    remote = Remote(workdir, conn.sendall, telnet=True)
    while True:
        data = conn.recv(4096)
        if not data:
            break
        for b in data:
            remote.byte(b)
    remote.closed()


def serve_pty(workdir, device):
    fd = os.open(device, os.O_RDWR | os.O_NOCTTY)
    tty.setraw(fd, termios.TCSANOW)

    def send(data):
        view = memoryview(data)
        while view:
            view = view[os.write(fd, view):]

    remote = Remote(workdir, send, telnet=False)
    with open(os.path.join(workdir, "ready"), "w") as f:
        f.write("ready\n")
    while True:
        try:
            data = os.read(fd, 4096)
        except OSError:
            break
        if not data:
            break
        for b in data:
            remote.byte(b)
    remote.closed()


if __name__ == "__main__":
    if sys.argv[1] == "tcp":
        serve_tcp(sys.argv[2])
    else:
        serve_pty(sys.argv[2], sys.argv[3])
