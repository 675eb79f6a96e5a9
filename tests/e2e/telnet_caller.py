#!/usr/bin/env python3
"""A caller for the host's end-to-end tests: connects to a loopback port, speaks enough telnet
to be a well-behaved client (BINARY, SGA and the remote's ECHO accepted, the rest refused), and
keeps a transcript of the text it receives (telnet commands taken out, CR NUL read as CR).

  telnet_caller.py PORT TRANSCRIPT STEP...

Steps run in order: "expect:TEXT" waits (at most 30 s) until TEXT has arrived since the last
expect (the first one after a run presses Enter once after 10 s without it: the command, ending,
may have read the host's next prompt off the line); "send:TEXT" sends TEXT ("\\r" in it is a CR); "closed" waits until the host closes the
connection; "hold:N" keeps the line open N seconds reading; "readyfile:PATH" writes PATH;
"waitfile:PATH" reads on until PATH exists (at most 60 s).
"cd:DIR" names the directory later runs start in; "run:COMMAND ARGS" starts the command (split as
a shell would, but no shell runs it) with pipes and bridges it onto the connection until it
exits: what it writes goes out with IAC doubled (and CR NUL while our side is not binary), what
arrives reaches it with IAC IAC and CR NUL undone and telnet commands answered; text received
after the last expect is handed to it first. Its standard error is appended to TRANSCRIPT.run,
and its exit status with the seconds it ran.
"exit:N" checks the last run's exit status ("exit:fail" asks for any status but 0).
Exit 0 when every step passed, 2 when the connection was refused, 3 when an expect timed out,
4 when the host closed before a step asked for it, 5 for an unknown step, 6 when a run outlived
its limit, 7 when an exit status was not the one asked for.
"""
import fcntl
import os
import struct
import termios
import select
import shlex
import socket
import subprocess
import sys
import time

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
BINARY, ECHO, SGA = 0, 1, 3
RUN_LIMIT = float(os.environ.get("CALLER_RUN_LIMIT", "600"))  # seconds a bridged command may take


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
        self.runlog = transcript + ".run"
        self.directory = None
        self.status = None
        self.remote_binary = False  # the host sends binary: CR NUL is data, not a bare CR
        self.local_binary = False   # we send binary: a CR goes out alone
        self.cr = False             # the last data byte from a non-binary host was CR

    def reply(self, verb, opt):
        if verb == DO:
            answer = WILL if opt in (BINARY, SGA) else WONT
        elif verb == WILL:
            answer = DO if opt in (BINARY, SGA, ECHO) else DONT
        else:
            if opt == BINARY:
                if verb == DONT:
                    self.local_binary = False
                else:
                    self.remote_binary = False
            return
        if opt == BINARY:
            if verb == DO:
                self.local_binary = True
            else:
                self.remote_binary = True
        self.sock.sendall(bytes([IAC, answer, opt]))

    def feed(self, data):
        """Telnet from the host into the transcript: the bridge's decoder, then CR NUL as CR."""
        text = bytearray()
        self.decode(data, text)
        for b in text:
            self.add(b)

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

    def expect(self, what, nudge=False):
        """With nudge (the first expect after a run), a text not there after 10 s is asked for
        once with Enter, as a person does when the transfer program, ending, took the next
        prompt from the line with its last read."""
        want = what.encode("cp437")
        start = time.time()
        limit = start + 30
        while time.time() < limit:
            at = self.text.find(want, self.mark)
            if at >= 0:
                self.mark = at + len(want)
                return 0
            if self.closed:
                return 4
            if nudge and time.time() > start + 10:
                with open(self.runlog, "ab") as err:
                    err.write(b"--- nothing for 10 s after the run: Enter\n")
                self.send("\r")
                nudge = False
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


    # --- a command bridged onto the connection ---

    def decode(self, data, out):
        """Telnet from the host to the run's input: data bytes appended to out, commands answered.
        Runs of plain data are copied whole (a 50 MB download must not cost a Python loop per
        byte)."""
        i, n = 0, len(data)
        while i < n:
            if self.state == 0:
                j = data.find(b"\xff", i)
                if j < 0:
                    j = n
                seg = data[i:j]
                if seg and not self.remote_binary:
                    if self.cr and seg[:1] == b"\0":
                        seg = seg[1:]
                    if seg:
                        self.cr = seg.endswith(b"\r")
                    seg = seg.replace(b"\r\0", b"\r")
                out += seg
                if j < n:
                    self.state = 1
                i = j + 1
                continue
            b = data[i]
            i += 1
            if self.state == 1:
                if b == IAC:
                    out.append(b)
                    self.cr = False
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

    def encode(self, data):
        data = data.replace(b"\xff", b"\xff\xff")
        if not self.local_binary:
            data = data.replace(b"\r", b"\r\0")
        return data

    def run(self, command):
        """Runs the command with its input and output on the connection until it exits."""
        with open(self.runlog, "ab") as err:
            err.write(("--- run: %s\n" % command).encode())
            err.flush()
            proc = subprocess.Popen(shlex.split(command), cwd=self.directory, stdin=subprocess.PIPE,
                                    stdout=subprocess.PIPE, stderr=err, bufsize=0)
        pin, pout = proc.stdin.fileno(), proc.stdout.fileno()
        for fd in (pin, pout):
            fcntl.fcntl(fd, fcntl.F_SETFL, fcntl.fcntl(fd, fcntl.F_GETFL) | os.O_NONBLOCK)
        to_proc = bytearray(self.text[self.mark:])  # what came after the last expect
        self.mark = len(self.text)
        to_sock = bytearray()
        written = bytearray()  # the last bytes handed to the command, for what it left unread
        proc_in, proc_out = True, True
        started = time.time()
        limit = started + RUN_LIMIT
        while proc_out or to_sock:
            if time.time() > limit:
                proc.kill()
                proc.wait()
                self.status = proc.returncode
                return 6
            if self.closed and proc_in and not to_proc:
                proc.stdin.close()  # the host hung up: the command sees the end of its input
                proc_in = False
            rlist, wlist = [], []
            if proc_out and len(to_sock) < (1 << 20):
                rlist.append(pout)
            if not self.closed and len(to_proc) < (1 << 20):
                rlist.append(self.sock)
            if to_sock and not self.closed:
                wlist.append(self.sock)
            if to_proc and proc_in:
                wlist.append(pin)
            if self.closed and not proc_out:
                to_sock.clear()
            r, w, _ = select.select(rlist, wlist, [], 0.5)
            if self.sock in r:
                try:
                    data = self.sock.recv(65536)
                except (BlockingIOError, InterruptedError):
                    data = None
                except ConnectionResetError:
                    data = b""
                if data == b"":
                    self.closed = True
                elif data:
                    self.decode(data, to_proc)
            if pout in r:
                try:
                    data = os.read(pout, 65536)
                except BlockingIOError:
                    data = None
                if data == b"":
                    proc_out = False
                elif data:
                    to_sock += self.encode(data)
            if self.sock in w:
                try:
                    sent = self.sock.send(to_sock)
                    del to_sock[:sent]
                except (BlockingIOError, InterruptedError):
                    pass
                except (BrokenPipeError, ConnectionResetError):
                    self.closed = True
            if pin in w:
                try:
                    n = os.write(pin, to_proc)
                    written += to_proc[:n]
                    del written[:-(1 << 18)]
                    del to_proc[:n]
                except BlockingIOError:
                    pass
                except BrokenPipeError:
                    proc_in = False  # it has ended: what it never took goes back to the text
        try:
            proc.wait(max(1.0, limit - time.time()))
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            self.status = proc.returncode
            return 6
        self.status = proc.returncode
        # What the host sent after the transfer (the next prompt) may have reached the command
        # as it was ending: what it never read goes back to the text, as a terminal would show it.
        unread = bytearray(to_proc)
        if proc_in:
            left = struct.unpack("i", fcntl.ioctl(pin, termios.FIONREAD, b"\0\0\0\0"))[0]
            if left:
                unread[:0] = written[-left:]
            try:
                proc.stdin.close()
            except BrokenPipeError:
                pass
        self.text += unread
        self.transcript.write(unread)
        self.transcript.flush()
        with open(self.runlog, "ab") as err:
            err.write(("--- exit %d after %.3f s\n" % (self.status, time.time() - started)).encode())
        return 0


def main():
    port, transcript, steps = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
    try:
        caller = Caller(port, transcript)
    except ConnectionRefusedError:
        print("refused")
        return 2
    after_run = False
    for step in steps:
        kind, _, arg = step.partition(":")
        arg = arg.replace("\\r", "\r")
        if kind == "expect":
            rc = caller.expect(arg, nudge=after_run)
            after_run = False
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
        elif kind == "waitfile":
            end = time.time() + 60
            while not os.path.exists(arg) and time.time() < end and not caller.closed:
                caller.pump(0.05)
            rc = 0 if os.path.exists(arg) else (4 if caller.closed else 3)
        elif kind == "cd":
            caller.directory = arg
            rc = 0
        elif kind == "run":
            rc = caller.run(arg)
            after_run = True
        elif kind == "exit":
            if arg == "fail":
                rc = 0 if caller.status not in (None, 0) else 7
            else:
                rc = 0 if caller.status == int(arg) else 7
        elif kind == "readyfile":
            with open(arg, "w") as f:
                f.write("ready\n")
            rc = 0
        else:
            rc = 5
        if rc != 0:
            print("step failed: %s (%d)%s" % (step, rc, "" if caller.status is None
                                                else ", the last run's exit status %d" % caller.status))
            return rc
    return 0


if __name__ == "__main__":
    sys.exit(main())
