#!/usr/bin/env python3
"""A loopback telnet server that floods its caller or stops reading from it.

  hostile_remote.py WORKDIR    its port goes to WORKDIR/port

Lines typed to it are commands:
  flood MB   sends MB megabytes of plain text lines, then "FLOOD DONE"; WORKDIR/flooded is
             written once all of it has been taken by the caller
  stuck      from now on reads nothing: it asks for the cursor position (ESC [6n) without end,
             so the caller's answers pile up unread; WORKDIR/stuck is written once they fill
             every buffer between (the unread count stops growing)
When the connection ends (seen without reading: a reset or a close) WORKDIR/closed is written.
It then takes the next call; the files of the second call are named stuck2, closed2 and so on.
"""
import fcntl
import os
import select
import socket
import struct
import sys
import termios
import threading
import time

IAC, WILL, ECHO, SGA = 255, 251, 1, 3


def mark(workdir, name, text="yes"):
    tmp = os.path.join(workdir, name + ".tmp")
    with open(tmp, "w") as f:
        f.write(text + "\n")
    os.rename(tmp, os.path.join(workdir, name))


def unread(conn):
    return struct.unpack("i", fcntl.ioctl(conn, termios.FIONREAD, b"\0\0\0\0"))[0]


def flood(conn, megabytes):
    line = b"flooding the caller with plain text 0123456789 abcdefghijklmnopqrstuvwxyz\r\n"
    block = line * (65536 // len(line))
    total = megabytes * 1024 * 1024
    sent = 0
    while sent < total:
        conn.sendall(block)
        sent += len(block)
    conn.sendall(b"\r\nFLOOD DONE\r\n")


def stuck(workdir, conn, suffix):
    ask = b"\x1b[6n" * 4096
    stop = threading.Event()

    def ask_forever():
        try:
            while not stop.is_set():
                conn.sendall(ask)
        except OSError:
            pass

    threading.Thread(target=ask_forever, daemon=True).start()
    last, since, said = -1, time.monotonic(), False
    while True:
        # Only the end of the connection is looked for; nothing is read.
        p = select.poll()
        p.register(conn, select.POLLRDHUP | select.POLLERR | select.POLLHUP)
        if p.poll(100):
            break
        n = unread(conn)
        now = time.monotonic()
        if n != last:
            last, since = n, now
        elif n > 0 and now - since >= 1.0 and not said:
            mark(workdir, "stuck" + suffix, str(n))
            said = True
    stop.set()


def call(workdir, conn, suffix):
    conn.sendall(bytes([IAC, WILL, ECHO, IAC, WILL, SGA]))
    line = b""
    while True:
        try:
            data = conn.recv(4096)
        except OSError:
            break
        if not data:
            break
        for b in data:
            if b == 13:
                words = line.split()
                line = b""
                if words[-2:-1] == [b"flood"]:
                    flood(conn, int(words[-1]))
                    mark(workdir, "flooded" + suffix)
                elif words[-1:] == [b"stuck"]:
                    stuck(workdir, conn, suffix)
                    return
            elif 32 <= b < 127:
                line += bytes([b])


def serve(workdir):
    srv = socket.socket()
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", 0))
    srv.listen(1)
    mark(workdir, "port", str(srv.getsockname()[1]))
    for n in range(1, 100):
        conn, _ = srv.accept()
        suffix = "" if n == 1 else str(n)
        call(workdir, conn, suffix)
        mark(workdir, "closed" + suffix)
        conn.close()


if __name__ == "__main__":
    serve(sys.argv[1])
