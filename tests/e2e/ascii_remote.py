#!/usr/bin/env python3
"""The far end of the ASCII transmit end-to-end test: a loopback telnet server.

  ascii_remote.py WORKDIR [echo-cr]

Its port goes to WORKDIR/port. It agrees to BINARY and SGA both ways, so that what the caller
sends arrives as it was sent, and appends every received byte (telnet commands taken out) to
WORKDIR/received, and the bytes of each read, in hex, as a line of WORKDIR/chunks. With echo-cr it sends each CR back, as a remote answering a pacing character
would. WORKDIR/closed is written when the caller goes away.
"""
import os
import socket
import sys

IAC, WILL, WONT, DO, DONT, SB, SE = 255, 251, 252, 253, 254, 250, 240
AGREED = (0, 3)  # BINARY, SGA


def main():
    workdir = sys.argv[1]
    echo_cr = len(sys.argv) > 2 and sys.argv[2] == "echo-cr"
    srv = socket.socket()
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", 0))
    srv.listen(1)
    tmp = os.path.join(workdir, "port.tmp")
    with open(tmp, "w") as f:
        f.write(str(srv.getsockname()[1]))
    os.rename(tmp, os.path.join(workdir, "port"))
    conn, _ = srv.accept()
    conn.sendall(bytes([IAC, WILL, 0, IAC, DO, 0, IAC, WILL, 3, IAC, DO, 3]))
    log = open(os.path.join(workdir, "received"), "ab", buffering=0)
    chunks = open(os.path.join(workdir, "chunks"), "a", buffering=1)
    state, verb = 0, 0
    answered = set()
    while True:
        data = conn.recv(4096)
        if not data:
            break
        out = bytearray()
        piece = bytearray()
        for b in data:
            if state == 0:
                if b == IAC:
                    state = 1
                    continue
                log.write(bytes([b]))
                piece.append(b)
                if echo_cr and b == 13:
                    out.append(13)
            elif state == 1:
                if b in (WILL, WONT, DO, DONT):
                    verb, state = b, 2
                elif b == SB:
                    state = 3
                else:
                    if b == IAC:
                        log.write(b"\xff")
                    state = 0
            elif state == 2:
                # Answer each request once; what we offered ourselves needs no answer.
                if (verb, b) not in answered:
                    answered.add((verb, b))
                    if verb == WILL:
                        out += bytes([IAC, DO if b in AGREED else DONT, b])
                    elif verb == DO:
                        out += bytes([IAC, WILL if b in AGREED else WONT, b])
                state = 0
            elif state == 3:
                if b == IAC:
                    state = 4
            elif state == 4:
                state = 0 if b == SE else 3
        if piece:
            chunks.write(piece.hex() + "\n")
        if out:
            conn.sendall(bytes(out))
    with open(os.path.join(workdir, "closed"), "w") as f:
        f.write("closed\n")


if __name__ == "__main__":
    main()
