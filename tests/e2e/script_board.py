#!/usr/bin/env python3
"""A fake bulletin board for the script tests.

  script_board.py WORKDIR

A loopback telnet server (its port goes to WORKDIR/port) that takes callers one after another.
Each caller is asked "Name: " and "Password: " (both recorded in WORKDIR/logons, one line
each), then gets a menu: D sends every file of WORKDIR/board/out with lrzsz `sb` (Ymodem batch),
U receives one file into WORKDIR/board/in with `rx` (Xmodem, CRC), G says goodbye and hangs up.
"""
import os
import select
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from zmodem_remote import Telnet  # noqa: E402
import socket  # noqa: E402


class Caller:
    def __init__(self, conn):
        self.conn = conn
        self.telnet = Telnet(conn)
        self.telnet.start()
        self.pending = b""

    def send(self, text):
        self.telnet.send(text.encode())

    def line(self):
        """A line typed by the caller (up to CR), or None when the caller is gone."""
        while b"\r" not in self.pending and b"\n" not in self.pending:
            chunk = self.conn.recv(4096)
            if not chunk:
                return None
            self.pending += self.telnet.data(chunk)
        cut = min(i for i in (self.pending.find(b"\r"), self.pending.find(b"\n")) if i >= 0)
        text = self.pending[:cut].decode("latin-1")
        self.pending = self.pending[cut + 1:].lstrip(b"\r\n\0")
        return text

    def bridge(self, argv, cwd):
        """Run a program with the call on its standard input and output until it ends."""
        err = open(os.path.join(os.path.dirname(cwd), "child.err"), "ab")
        child = subprocess.Popen(argv, cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                 stderr=err, bufsize=0)
        if self.pending:
            child.stdin.write(self.pending)
            self.pending = b""
        while True:
            ready, _, _ = select.select([self.conn, child.stdout], [], [])
            if self.conn in ready:
                chunk = self.conn.recv(65536)
                if not chunk:
                    child.kill()
                    break
                data = self.telnet.data(chunk)
                try:
                    child.stdin.write(data)
                    child.stdin.flush()
                except BrokenPipeError:
                    pass
            if child.stdout in ready:
                out = os.read(child.stdout.fileno(), 65536)
                if not out:
                    break
                self.telnet.send(out)
        child.stdin.close()
        return child.wait()


def serve(caller, work):
    board = os.path.join(work, "board")
    caller.send("\r\nLoopback Script Board\r\n\r\nName: ")
    name = caller.line()
    if name is None:
        return
    # The password prompt comes in the same packet as the end of the greeting line.
    caller.send("\r\nHello " + name + "\r\nPassword: ")
    password = caller.line()
    if password is None:
        return
    with open(os.path.join(work, "logons"), "a") as f:
        f.write(name + "\n" + password + "\n")
    while True:
        caller.send("\r\n(D)ownload (U)pload (G)oodbye\r\nMenu: ")
        choice = caller.line()
        if choice is None:
            return
        choice = choice.strip().upper()
        if choice == "D":
            caller.send("\r\nSending files\r\n")
            files = sorted(os.listdir(os.path.join(board, "out")))
            rc = caller.bridge(["sb"] + files, os.path.join(board, "out"))
            open(os.path.join(work, "sb.rc"), "w").write(str(rc))
        elif choice == "U":
            caller.send("\r\nReady to receive\r\n")
            rc = caller.bridge(["rx", "-c", "upload.bin"], os.path.join(board, "in"))
            open(os.path.join(work, "rx.rc"), "w").write(str(rc))
        elif choice == "G":
            caller.send("\r\nGoodbye\r\n")
            return


def main(work):
    srv = socket.socket()
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", 0))
    srv.listen(2)
    tmp = os.path.join(work, "port.tmp")
    with open(tmp, "w") as f:
        f.write(str(srv.getsockname()[1]))
    os.rename(tmp, os.path.join(work, "port"))
    calls = 0
    while True:
        conn, _ = srv.accept()
        try:
            serve(Caller(conn), work)
        except (ConnectionError, OSError):
            pass
        conn.close()
        calls += 1
        open(os.path.join(work, "calls"), "w").write(str(calls))


if __name__ == "__main__":
    main(sys.argv[1])
