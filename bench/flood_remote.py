#!/usr/bin/env python3
"""The flood of the terminal benchmark: megabytes of coloured, scrolling ANSI text that end on a
screen with "FLOOD END" on it.

  flood_remote.py file FILE MEGABYTES   write the flood to FILE (for cat)
  flood_remote.py tcp WORKDIR MEGABYTES a loopback telnet server (its port goes to WORKDIR/port)
                                        that sends the flood each time a line "go" arrives

The text has no 0xFF byte, so nothing needs telnet escaping.
"""
import os
import socket
import sys

IAC, WILL = 255, 251
ECHO, SGA = 1, 3


def flood(megabytes):
    words = b"the quick brown fox jumps over the lazy dog while the modem keeps on talking "
    lines, size, n = [], 0, 0
    while size < megabytes * 1000 * 1000:
        line = b"\x1b[%d;%dm%07d\x1b[0m %s\x1b[1;3%dm%s\x1b[0m\r\n" % (
            30 + n % 8, 40 + (n // 8) % 8, n, words[n % 23:n % 23 + 40], n % 8,
            words[:n % 29])
        lines.append(line)
        size += len(line)
        n += 1
    lines.append(b"\x1b[0m\x1b[2J\x1b[12;30H\x1b[1;36mFLOOD END\x1b[0m\r\n")
    return b"".join(lines)


def serve(workdir, data):
    srv = socket.socket()
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", 0))
    srv.listen(4)
    tmp = os.path.join(workdir, "port.tmp")
    with open(tmp, "w") as f:
        f.write(str(srv.getsockname()[1]))
    os.rename(tmp, os.path.join(workdir, "port"))
    while True:
        conn, _ = srv.accept()
        conn.sendall(bytes([IAC, WILL, ECHO, IAC, WILL, SGA]))
        line = b""
        while True:
            chunk = conn.recv(4096)
            if not chunk:
                break
            for b in chunk:
                if b in (10, 13):
                    if line.endswith(b"go"):
                        conn.sendall(data)
                    line = b""
                elif 32 <= b < 127:
                    line += bytes([b])
        conn.close()


if __name__ == "__main__":
    mode, where, mb = sys.argv[1], sys.argv[2], float(sys.argv[3])
    text = flood(mb)
    if mode == "file":
        with open(where, "wb") as f:
            f.write(text)
    else:
        serve(where, text)
