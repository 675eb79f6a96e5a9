#!/usr/bin/env python3
"""The remote of the end-to-end flood: a loopback telnet server (its port goes to WORKDIR/port)
that answers the commands of terminal_remote.py and two more.

  flood_remote.py WORKDIR

"flood" starts an endless stream of coloured, scrolling text; once a megabyte of it has gone out,
WORKDIR/flooding is written (again for each "flood"). "stop", typed while the stream runs, ends it at a line's end and
sends the final screen: row r (1 to 24) holds final_row(r) from column 1 in bright colour 30 +
r % 8. The rows also go to WORKDIR/final, one a line, for the test to compare.
"""
import os
import select
import socket
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from terminal_remote import ECHO, IAC, SGA, WILL, Remote  # noqa: E402


def final_row(r):
    return ("%02d " % r + "abcdefghijklmnopqrstuvwxyz0123456789" * 3)[:50 + r]


def block():
    lines = []
    for n in range(2000):
        lines.append(b"\x1b[%d;%dm%05d flood line, the quick brown fox\x1b[0m %s\r\n" % (
            30 + n % 8, 40 + (n // 8) % 8, n, b"-" * (n % 37)))
    return b"".join(lines)


FINAL = b"\x1b[0m\x1b[2J" + b"".join(
    b"\x1b[%d;1H\x1b[1;%dm%s" % (r, 30 + r % 8, final_row(r).encode()) for r in range(1, 25)
) + b"\x1b[0m\x1b[24;78H"


class FloodRemote(Remote):
    def __init__(self, workdir, conn):
        super().__init__(workdir, conn.sendall, telnet=True)
        self.conn = conn
        self.block = block()
        self.flooding = False
        self.stopping = False
        self.at = 0
        self.sent = 0

    def command(self, cmd):
        if cmd.endswith(b"flood"):
            self.flooding = True
            self.sent = 0
        elif cmd.endswith(b"stop"):
            self.stopping = self.flooding
        else:
            super().command(cmd)

    def flood_some(self):
        n = self.conn.send(self.block[self.at:])
        before, self.sent = self.sent, self.sent + n
        if before < 1 << 20 <= self.sent:
            with open(os.path.join(self.workdir, "flooding"), "w") as f:
                f.write("%d\n" % self.sent)
        self.at = (self.at + n) % len(self.block)
        if self.stopping and self.at == 0:
            self.flooding = self.stopping = False
            self.conn.sendall(FINAL)


def serve(workdir):
    srv = socket.socket()
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", 0))
    srv.listen(1)
    with open(os.path.join(workdir, "final"), "w") as f:
        f.write("".join(final_row(r) + "\n" for r in range(1, 25)))
    tmp = os.path.join(workdir, "port.tmp")
    with open(tmp, "w") as f:
        f.write(str(srv.getsockname()[1]))
    os.rename(tmp, os.path.join(workdir, "port"))
    conn, _ = srv.accept()
    conn.sendall(bytes([IAC, WILL, ECHO, IAC, WILL, SGA]))
    remote = FloodRemote(workdir, conn)
    try:
        while True:
            readable, writable, _ = select.select([conn], [conn] if remote.flooding else [], [])
            if readable:
                data = conn.recv(4096)
                if not data:
                    break
                for b in data:
                    remote.byte(b)
            if writable and remote.flooding:
                remote.flood_some()
    except (BrokenPipeError, ConnectionResetError):
        pass  # hung up on in the middle of a flood
    remote.closed()


if __name__ == "__main__":
    serve(sys.argv[1])
