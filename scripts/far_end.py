#!/usr/bin/env python3
"""The far end of serial lines for the Windows tests under wine.

A Windows program cannot hold the other end of a pseudo-terminal, so this
helper does it for the tests: each connection to it on 127.0.0.1 gets a new
pseudo-terminal behind a free one of the ports named on the command line
(links the wine registry maps COM ports to), and commands it:

    (on connect)      -> "COM<n>"      the port to open
    send <hex>        -> "ok"          bytes to the line
    receive <n>       -> "<hex>"       at most n bytes, within 5 s
    flood             -> "ok"          byte k of the stream is k % 251, until hang-up
    hangup            -> "ok"          the far end goes away (a pulled device)

The connection's end hangs the line up too and gives the port back; a
connection made while every port is taken waits for one.

    far_end.py PORTFILE COM10=LINK10 COM11=LINK11 ...

writes the helper's TCP port to PORTFILE once it listens.
"""
import os
import pty
import select
import socket
import sys
import threading
import tty


free_changed = threading.Condition()


class Line:
    def __init__(self, link):
        self.master, self.slave = pty.openpty()
        tty.setraw(self.slave)
        tmp = link + ".new"
        if os.path.lexists(tmp):
            os.unlink(tmp)
        os.symlink(os.ttyname(self.slave), tmp)
        os.replace(tmp, link)
        self.stop = threading.Event()
        self.flooder = None
        self.lock = threading.Lock()

    def send(self, data):
        view = memoryview(data)
        while view:
            n = os.write(self.master, view)
            view = view[n:]

    def receive(self, count):
        out = b""
        while len(out) < count:
            ready, _, _ = select.select([self.master], [], [], 5.0)
            if not ready:
                break
            try:
                chunk = os.read(self.master, count - len(out))
            except OSError:
                break
            if not chunk:
                break
            out += chunk
        return out

    def flood(self):
        def run():
            sent = 0
            while not self.stop.is_set():
                block = bytes((sent + k) % 251 for k in range(4096))
                _, ready, _ = select.select([], [self.master], [], 0.05)
                if not ready:
                    continue
                try:
                    n = os.write(self.master, block)
                except OSError:
                    return
                sent += n

        os.set_blocking(self.master, False)
        self.flooder = threading.Thread(target=run, daemon=True)
        self.flooder.start()

    def hang_up(self):
        with self.lock:
            self.stop.set()
            if self.flooder:
                self.flooder.join()
                self.flooder = None
            for fd in (self.master, self.slave):
                if fd >= 0:
                    os.close(fd)
            self.master = self.slave = -1


def serve(conn, free):
    # A connection waits for a port another one gives back.
    with free_changed:
        free_changed.wait_for(lambda: free)
        name, link = free.pop(0)
    line = None
    try:
        line = Line(link)
        stream = conn.makefile("rwb", buffering=0)
        stream.write(name.encode() + b"\n")
        for request in stream:
            words = request.decode().split()
            if not words:
                continue
            if words[0] == "send":
                os.set_blocking(line.master, True)
                line.send(bytes.fromhex(words[1] if len(words) > 1 else ""))
                stream.write(b"ok\n")
            elif words[0] == "receive":
                stream.write(line.receive(int(words[1])).hex().encode() + b"\n")
            elif words[0] == "flood":
                line.flood()
                stream.write(b"ok\n")
            elif words[0] == "hangup":
                line.hang_up()
                stream.write(b"ok\n")
            else:
                stream.write(b"?\n")
    except (OSError, ValueError):
        pass
    finally:
        if line:
            line.hang_up()
        conn.close()
        with free_changed:
            free.append((name, link))
            free_changed.notify()


def main():
    portfile, ports = sys.argv[1], [a.split("=", 1) for a in sys.argv[2:]]
    free = list(ports)
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.bind(("127.0.0.1", 0))
    server.listen(64)
    with open(portfile + ".new", "w") as f:
        f.write(str(server.getsockname()[1]))
    os.replace(portfile + ".new", portfile)
    while True:
        conn, _ = server.accept()
        threading.Thread(target=serve, args=(conn, free), daemon=True).start()


if __name__ == "__main__":
    main()
