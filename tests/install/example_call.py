#!/usr/bin/env python3
"""One call through the example door: the caller on one end of a socket pair that the door
gets as its DOOR32.SYS handle (telnet), the sysop's screen on a pseudo-terminal. The menu,
a key (T: the time left, then any key), the sysop's Alt-C chat with a line from the caller,
Alt-C again to end it, then Q: the door ends with exit code 0.

Usage: example_call.py DOOR-BINARY WORK-DIRECTORY
"""
import fcntl
import os
import pty
import re
import select
import socket
import struct
import subprocess
import sys
import termios
import time

TIMEOUT = 20  # seconds for each thing the door should show; a way out, not a measure
ALT_C = b"\x1bc"


def dos_lines(lines):
    return "".join(line + "\r\n" for line in lines).encode()


class Call:
    def __init__(self, binary, work):
        os.makedirs(work, exist_ok=True)
        self.caller, door_end = socket.socketpair()
        with open(os.path.join(work, "number.cfg"), "wb") as f:
            f.write(dos_lines(["Test BBS", "Sam Sysop", "DOOR32.SYS", "0"]))
        with open(os.path.join(work, "door32.sys"), "wb") as f:
            f.write(dos_lines(["2", str(door_end.fileno()), "57600", "Test BBS 1.0", "7",
                               "John Public", "JP", "110", "45", "1", "1"]))
        master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))

        def controlling_terminal():
            os.setsid()
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)

        env = dict(os.environ, TERM="xterm")
        for name in ("DOOR_CONSOLE", "DOOR_MONITOR", "DOOR_LOG", "FOSSIL_COM1"):
            env.pop(name, None)
        self.process = subprocess.Popen([binary], cwd=work, env=env, stdin=slave, stdout=slave,
                                        stderr=slave, pass_fds=(door_end.fileno(),),
                                        preexec_fn=controlling_terminal)
        os.close(slave)
        door_end.close()
        self.sysop = master
        self.received = {"caller": b"", "sysop": b""}

    def pump(self, wait):
        fds = [self.caller.fileno(), self.sysop]
        ready, _, _ = select.select(fds, [], [], wait)
        for fd in ready:
            try:
                data = os.read(fd, 65536)
            except OSError:
                data = b""
            side = "caller" if fd == self.caller.fileno() else "sysop"
            self.received[side] += data

    def text(self, side):
        """What the side received, without its colour and cursor sequences."""
        return re.sub(rb"\x1b\[[0-9;]*[A-Za-z]", b"", self.received[side])

    def wait_for(self, side, text, count=1):
        end = time.monotonic() + TIMEOUT
        while self.text(side).count(text) < count:
            if time.monotonic() > end:
                sys.exit(f"FAIL: no {text!r} (x{count}) for the {side}:\n"
                         f"{self.text(side)[-2000:]!r}")
            self.pump(0.1)

    def exit_code(self):
        end = time.monotonic() + TIMEOUT
        while self.process.poll() is None:
            if time.monotonic() > end:
                self.process.kill()
                sys.exit("FAIL: the door did not end")
            self.pump(0.1)
        return self.process.returncode


def main():
    call = Call(os.path.abspath(sys.argv[1]), sys.argv[2])
    call.wait_for("caller", b"Guess the Number")
    call.wait_for("caller", b"Welcome, JOHN")
    call.wait_for("caller", b"Your choice:")
    call.caller.sendall(b"t")
    call.wait_for("caller", b"You have 45 minutes left.")
    call.caller.sendall(b"x")
    call.wait_for("caller", b"Your choice:", 2)
    os.write(call.sysop, ALT_C)
    call.wait_for("caller", b"You are now in CHAT, ALT-C quits")
    call.caller.sendall(b"hello")
    call.wait_for("sysop", b"hello")
    os.write(call.sysop, ALT_C)
    call.wait_for("caller", b"Chat with ya later..")
    call.wait_for("caller", b"Your choice:", 3)  # the menu drawn again after the chat
    call.caller.sendall(b"q")
    call.wait_for("caller", b"Thanks for playing!")
    code = call.exit_code()
    if code != 0:
        sys.exit(f"FAIL: exit code {code}")
    print(f"{sys.argv[1]}: menu, a key, chat and exit code 0")


main()
