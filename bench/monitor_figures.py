#!/usr/bin/env python3
"""Processor use of a headless door at the menu's spinner with and without monitors.

Runs build/quorbel as a door with no terminal of its own (DOOR_CONSOLE=none) for a caller
on a socket pair, and measures the door's processor time from /proc/<pid>/schedstat
(nanoseconds on the CPU) over a measuring time at the spinner, three ways:

  1. without DOOR_MONITOR;
  2. with DOOR_MONITOR set and no monitor attached;
  3. with one build/quorbel-monitor attached on a pseudo-terminal (its output read and
     thrown away as a terminal would show it);

and, for comparison, in the chat's key wait opened from that monitor (Alt-C).

Goal: one monitor adds at most 0.1% of one core at the spinner.

Usage: bench/monitor_figures.py [--build DIR] [--seconds N]
"""

import argparse
import fcntl
import os
import pty
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

from call_figures import write_call_files


def drain(read):
    def run():
        while True:
            try:
                if not read():
                    return
            except OSError:
                return
    threading.Thread(target=run, daemon=True).start()


class Door:
    def __init__(self, binary, directory, monitor_path):
        self.caller, child = socket.socketpair()
        env = dict(os.environ, DOOR_CONSOLE="none", FOSSIL_COM1=f"fd:{child.fileno()}")
        env.pop("DOOR_MONITOR", None)
        if monitor_path:
            env["DOOR_MONITOR"] = monitor_path
        self.process = subprocess.Popen([binary], cwd=directory, env=env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, pass_fds=(child.fileno(),))
        child.close()
        self.received = bytearray()
        self.lock = threading.Lock()

        def read():
            chunk = self.caller.recv(65536)
            with self.lock:
                self.received += chunk
            return chunk
        drain(read)

    def wait_for(self, needle, timeout=10):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with self.lock:
                if needle in self.received:
                    return
            time.sleep(0.01)
        raise TimeoutError(f"no {needle!r} from the door")

    def cpu_ns(self):
        with open(f"/proc/{self.process.pid}/schedstat") as f:
            return int(f.read().split()[0])

    def close(self):
        if self.process.poll() is None:
            self.caller.sendall(b"q")
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def attach_monitor(binary, path):
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    env = dict(os.environ, TERM="xterm-256color")

    def controlling_terminal():
        os.setsid()
        fcntl.ioctl(slave, termios.TIOCSCTTY, 0)

    process = subprocess.Popen([binary, path], env=env, stdin=slave, stdout=slave, stderr=slave,
                               preexec_fn=controlling_terminal)
    os.close(slave)
    drain(lambda: os.read(master, 65536))
    return process, master


def measure(door, seconds):
    before_cpu, before = door.cpu_ns(), time.monotonic()
    time.sleep(seconds)
    return (door.cpu_ns() - before_cpu) / 1e9 / (time.monotonic() - before) * 100


def run(build, seconds, monitor_path, attach, chat=False):
    with tempfile.TemporaryDirectory() as directory:
        write_call_files(directory)
        path = os.path.join(directory, "node%N.sock") if monitor_path else None
        door = Door(os.path.join(build, "quorbel"), directory, path)
        monitor = None
        try:
            door.wait_for(b"lease")  # the menu's prompt
            if attach:
                monitor, master = attach_monitor(os.path.join(build, "quorbel-monitor"),
                                                 os.path.join(directory, "node1.sock"))
            time.sleep(1)
            if not chat:
                return measure(door, seconds)
            os.write(master, b"\x1bc")  # Alt-C at the monitor
            door.wait_for(b"You are now in CHAT")
            time.sleep(1)
            figure = measure(door, seconds)
            door.caller.sendall(b"\x1b")  # the caller ends the chat
            door.wait_for(b"Chat with ya later")
            return figure
        finally:
            door.close()
            if monitor is not None:
                monitor.wait(timeout=10)
                os.close(master)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    parser.add_argument("--seconds", type=float, default=30)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    plain = run(build, args.seconds, False, False)
    listening = run(build, args.seconds, True, False)
    watched = run(build, args.seconds, True, True)
    chat = run(build, args.seconds, True, True, chat=True)
    print(f"CPU at the spinner, no DOOR_MONITOR:       {plain:.4f}% of one core over {args.seconds:.0f} s")
    print(f"CPU at the spinner, DOOR_MONITOR, 0 attached: {listening:.4f}% of one core")
    print(f"CPU at the spinner, 1 monitor attached:    {watched:.4f}% of one core")
    print(f"added by one monitor:                      {watched - listening:+.4f}% of one core")
    print(f"CPU in the chat's key wait, 1 monitor:     {chat:.4f}% of one core")


if __name__ == "__main__":
    sys.exit(main())
