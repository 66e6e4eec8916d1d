#!/usr/bin/env python3
"""Runs a command with a pseudo-terminal as its input and controlling
terminal, its output left as it is: wine then gives a console program a
console (on that terminal), which a run under ctest does not have."""
import os
import pty
import subprocess
import sys
import threading

master, slave = pty.openpty()


def drain():
    # What the console draws on the terminal is read and dropped.
    try:
        while os.read(master, 65536):
            pass
    except OSError:
        pass


threading.Thread(target=drain, daemon=True).start()
child = subprocess.Popen(sys.argv[1:], stdin=slave, start_new_session=True,
                         preexec_fn=lambda: __import__("fcntl").ioctl(0, __import__("termios").TIOCSCTTY, 0))
os.close(slave)
sys.exit(child.wait())
