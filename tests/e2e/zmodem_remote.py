#!/usr/bin/env python3
"""The remote system of the end-to-end transfers over the built-in modem.

  zmodem_remote.py WORKDIR

A loopback telnet server (its port goes to WORKDIR/port) that takes one caller and speaks
binary telnet to it: IAC IAC from the caller is one 0xFF, 0xFF on the way out is doubled, so
8-bit data passes. Each line written to the FIFO WORKDIR/control is a shell command, run in
WORKDIR/peer with its standard input and output bridged to the caller (its standard error goes
to WORKDIR/child.err); when it ends, its exit status is written to WORKDIR/done.N (N counting
from 1). What the caller sends while no command runs is dropped.
"""
import os
import select
import socket
import subprocess
import sys

IAC, WILL, WONT, DO, DONT, SB, SE = 255, 251, 252, 253, 254, 250, 240
BINARY, ECHO, SGA = 0, 1, 3
OURS = (BINARY, ECHO, SGA)  # what we offer to do
THEIRS = (BINARY, SGA)      # what we ask the caller to do


class Telnet:
    def __init__(self, conn):
        self.conn = conn
        self.state = 0
        self.verb = 0
        self.after_cr = False
        self.binary_in = False

    def send(self, data):
        self.conn.sendall(data.replace(b"\xff", b"\xff\xff"))

    def start(self):
        offers = b"".join(bytes([IAC, WILL, o]) for o in OURS)
        offers += b"".join(bytes([IAC, DO, o]) for o in THEIRS)
        self.conn.sendall(offers)

    def answer(self, verb, option):
        # Our own offers are answered by the caller; we refuse anything else.
        if verb == WILL:
            if option == BINARY:
                self.binary_in = True
            if option not in THEIRS:
                self.conn.sendall(bytes([IAC, DONT, option]))
        elif verb == DO and option not in OURS:
            self.conn.sendall(bytes([IAC, WONT, option]))
        elif verb == WONT and option == BINARY:
            self.binary_in = False

    def data(self, chunk):
        """The caller's data with the telnet commands taken out."""
        out = bytearray()
        for b in chunk:
            if self.state == 0:
                if b == IAC:
                    self.state = 1
                    continue
                if self.after_cr and b == 0 and not self.binary_in:
                    self.after_cr = False
                    continue
                self.after_cr = b == 13
                out.append(b)
            elif self.state == 1:
                if b in (WILL, WONT, DO, DONT):
                    self.verb, self.state = b, 2
                elif b == SB:
                    self.state = 3
                else:
                    if b == IAC:
                        out.append(0xFF)
                        self.after_cr = False
                    self.state = 0
            elif self.state == 2:
                self.answer(self.verb, b)
                self.state = 0
            elif self.state == 3:
                if b == IAC:
                    self.state = 4
            elif self.state == 4:
                self.state = 0 if b == SE else 3
        return bytes(out)


def main(workdir):
    control = os.path.join(workdir, "control")
    os.mkfifo(control)
    ctl = os.open(control, os.O_RDWR | os.O_NONBLOCK)  # never at end of file
    srv = socket.socket()
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", 0))
    srv.listen(1)
    tmp = os.path.join(workdir, "port.tmp")
    with open(tmp, "w") as f:
        f.write(str(srv.getsockname()[1]))
    os.rename(tmp, os.path.join(workdir, "port"))
    conn, _ = srv.accept()
    telnet = Telnet(conn)
    telnet.start()

    child, runs, pending = None, 0, b""
    err = open(os.path.join(workdir, "child.err"), "ab")
    while True:
        fds = [conn, ctl] + ([child.stdout] if child else [])
        ready, _, _ = select.select(fds, [], [])
        if conn in ready:
            chunk = conn.recv(65536)
            if not chunk:
                break
            data = telnet.data(chunk)
            if child and data:
                try:
                    child.stdin.write(data)
                    child.stdin.flush()
                except BrokenPipeError:
                    pass
        if child and child.stdout in ready:
            out = os.read(child.stdout.fileno(), 65536)
            if out:
                telnet.send(out)
            else:
                child.stdin.close()
                rc = child.wait()
                child.stdout.close()
                child = None
                runs += 1
                with open(os.path.join(workdir, "done.%d" % runs), "w") as f:
                    f.write("%d\n" % rc)
        if ctl in ready:
            try:
                pending += os.read(ctl, 4096)
            except BlockingIOError:
                pass
        if child is None and b"\n" in pending:
            line, pending = pending.split(b"\n", 1)
            child = subprocess.Popen(line.decode(), shell=True, cwd=os.path.join(workdir, "peer"),
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=err,
                                     bufsize=0)
    if child:
        child.kill()
        child.wait()


if __name__ == "__main__":
    main(sys.argv[1])
