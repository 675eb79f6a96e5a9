#!/usr/bin/env python3
"""A caller for the host's end-to-end tests: connects to a loopback port, speaks enough telnet
to be a well-behaved client (BINARY, SGA and the remote's ECHO accepted, the rest refused), and
keeps a transcript of the text it receives (telnet commands taken out, CR NUL read as CR).

  telnet_caller.py PORT TRANSCRIPT STEP...

Steps run in order: "expect:TEXT" waits (at most 30 s) until TEXT has arrived since the last
expect; "send:TEXT" sends TEXT ("\\r" in it is a CR); "closed" waits until the host closes the
connection; "hold:N" keeps the line open N seconds reading; "readyfile:PATH" writes PATH;
"waitfile:PATH" reads on (at most 30 s) until PATH exists.
Exit 0 when every step passed, 2 when the connection was refused, 3 when an expect timed out,
4 when the host closed before a step asked for it.
"""
import os
import select
import socket
import sys
import time

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
BINARY, ECHO, SGA = 0, 1, 3


class Caller:
    def __init__(self, port, transcript):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.sock.setblocking(False)
        self.text = bytearray()
        self.mark = 0
        self.state = 0
        self.verb = 0
        self.closed = False
        self.transcript = open(transcript, "wb")

    def reply(self, verb, opt):
        if verb == DO:
            answer = WILL if opt in (BINARY, SGA) else WONT
        elif verb == WILL:
            answer = DO if opt in (BINARY, SGA, ECHO) else DONT
        else:
            return
        self.sock.sendall(bytes([IAC, answer, opt]))

    def feed(self, data):
        for b in data:
            if self.state == 0:
                if b == IAC:
                    self.state = 1
                else:
                    self.add(b)
            elif self.state == 1:
                if b == IAC:
                    self.add(b)
                    self.state = 0
                elif b in (DO, DONT, WILL, WONT):
                    self.verb = b
                    self.state = 2
                elif b == SB:
                    self.state = 3
                else:
                    self.state = 0
            elif self.state == 2:
                self.reply(self.verb, b)
                self.state = 0
            elif self.state == 3:
                if b == IAC:
                    self.state = 4
            elif self.state == 4:
                self.state = 0 if b == SE else 3

    def add(self, b):
        if b == 0 and self.text[-1:] == b"\r":
            return
        self.text.append(b)
        self.transcript.write(bytes([b]))
        self.transcript.flush()

    def pump(self, seconds):
        if self.closed:
            return
        r, _, _ = select.select([self.sock], [], [], seconds)
        if not r:
            return
        try:
            data = self.sock.recv(65536)
        except (BlockingIOError, InterruptedError):
            return
        except ConnectionResetError:
            data = b""
        if not data:
            self.closed = True
            return
        self.feed(data)

    def expect(self, what):
        want = what.encode("cp437")
        limit = time.time() + 30
        while time.time() < limit:
            at = self.text.find(want, self.mark)
            if at >= 0:
                self.mark = at + len(want)
                return 0
            if self.closed:
                return 4
            self.pump(0.2)
        return 3

    def send(self, what):
        data = what.encode("cp437").replace(b"\xff", b"\xff\xff")
        self.sock.sendall(data)

    def wait_closed(self):
        limit = time.time() + 30
        while not self.closed and time.time() < limit:
            self.pump(0.2)
        return 0 if self.closed else 3


def main():
    port, transcript, steps = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
    try:
        caller = Caller(port, transcript)
    except ConnectionRefusedError:
        print("refused")
        return 2
    for step in steps:
        kind, _, arg = step.partition(":")
        arg = arg.replace("\\r", "\r")
        if kind == "expect":
            rc = caller.expect(arg)
        elif kind == "send":
            if caller.closed:
                rc = 4
            else:
                caller.send(arg)
                rc = 0
        elif kind == "closed":
            rc = caller.wait_closed()
        elif kind == "hold":
            end = time.time() + float(arg)
            while time.time() < end and not caller.closed:
                caller.pump(0.2)
            rc = 4 if caller.closed else 0
        elif kind == "readyfile":
            with open(arg, "w") as f:
                f.write("ready\n")
            rc = 0
        elif kind == "waitfile":
            end = time.time() + 30
            while not os.path.exists(arg) and time.time() < end and not caller.closed:
                caller.pump(0.2)
            rc = 0 if os.path.exists(arg) else (4 if caller.closed else 3)
        else:
            rc = 5
        if rc != 0:
            print("step failed: %s (%d)" % (step, rc))
            return rc
    return 0


if __name__ == "__main__":
    sys.exit(main())
