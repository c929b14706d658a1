#!/usr/bin/env python3
"""Measures the door's three waiting figures on the real program.

Runs build/quorbel as a door for a caller on a socket pair (FOSSIL_COM1=fd:N, DORINFO1.DEF,
ANSI) with a pseudo-terminal as the sysop's console, and reports:

  1. processor use at the menu's spinner and in the chat's key wait (DoorGetKey), from
     /proc/<pid>/stat over a measuring time (30 s each by default);
  2. how long a key takes to be acted on in DoorGetKey: a byte typed by the caller (and a
     key typed at the sysop's terminal) during the chat, until the chat's echo of it
     reaches the caller;
  3. how long a full turn of the spinner takes, from the arrival times of its first
     character on the caller's line.

Goals: at most 0.5% of one core while waiting, keys acted on within 5 ms, a spinner turn of
about 160 ms.

Usage: bench/call_figures.py [--build DIR] [--seconds N] [--keys N]
"""

import argparse
import fcntl
import os
import pty
import select
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

SPINNER_FIRST = b"\xb3"
ALT_C = b"\x1bc"


def dos_lines(lines):
    return "".join(line + "\r\n" for line in lines)


def write_files(directory):
    with open(os.path.join(directory, "quorbel.cfg"), "w", newline="") as f:
        f.write(dos_lines(["Bench BBS", "Sam Sysop", "DORINFO.DEF", "0", "",
                           "inbound.his", "outbound.his", "D", "O"]))
    with open(os.path.join(directory, "DORINFO1.DEF"), "w", newline="") as f:
        f.write(dos_lines(["BENCH BBS", "SAM", "SYSOP", "COM1", "19200 BAUD,N,8,1", "0",
                           "John", "Public", "HERE", "1", "110", "120", "-1"]))


class Line:
    """The caller's end of the socket pair: a reader thread keeps every byte with the
    time it arrived."""

    def __init__(self, sock):
        self.sock = sock
        self.lock = threading.Lock()
        self.data = bytearray()
        self.times = []  # arrival time of each byte
        self.closed = False
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        while True:
            try:
                chunk = self.sock.recv(65536)
            except OSError:
                chunk = b""
            now = time.perf_counter()
            with self.lock:
                if not chunk:
                    self.closed = True
                    return
                self.data += chunk
                self.times += [now] * len(chunk)

    def size(self):
        with self.lock:
            return len(self.data)

    def wait_for(self, needle, start, timeout):
        """Arrival time of the first needle at or after byte offset start."""
        deadline = time.perf_counter() + timeout
        while time.perf_counter() < deadline:
            with self.lock:
                at = self.data.find(needle, start)
                if at >= 0:
                    return self.times[at]
            time.sleep(0.0002)
        raise TimeoutError(f"no {needle!r} from the door")

    def arrivals(self, needle, start, end):
        with self.lock:
            found, at = [], self.data.find(needle, start, end)
            while at >= 0:
                found.append(self.times[at])
                at = self.data.find(needle, at + 1, end)
            return found


class Door:
    def __init__(self, binary, directory):
        self.parent_sock, child_sock = socket.socketpair()
        master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        env = dict(os.environ, TERM="xterm-256color",
                   FOSSIL_COM1=f"fd:{child_sock.fileno()}")
        env.pop("DOOR_CONSOLE", None)

        def controlling_terminal():
            os.setsid()
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)

        self.process = subprocess.Popen([binary], cwd=directory, env=env, stdin=slave,
                                        stdout=slave, stderr=slave,
                                        pass_fds=(child_sock.fileno(),),
                                        preexec_fn=controlling_terminal)
        os.close(slave)
        child_sock.close()
        self.master = master
        self.line = Line(self.parent_sock)
        threading.Thread(target=self._drain_terminal, daemon=True).start()

    def _drain_terminal(self):
        while True:
            try:
                if not os.read(self.master, 65536):
                    return
            except OSError:
                return

    def keys(self, data):
        os.write(self.master, data)

    def cpu_seconds(self):
        with open(f"/proc/{self.process.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
        self.process.wait(timeout=10)


def measure_cpu(door, seconds):
    before_cpu, before = door.cpu_seconds(), time.perf_counter()
    time.sleep(seconds)
    return (door.cpu_seconds() - before_cpu) / (time.perf_counter() - before) * 100


def spinner_turns(door, seconds):
    start = door.line.size()
    time.sleep(seconds)
    arrivals = door.line.arrivals(SPINNER_FIRST, start, door.line.size())
    return [(b - a) * 1000 for a, b in zip(arrivals, arrivals[1:])]


def key_latencies(door, count, send):
    """Milliseconds from a key to its echo on the caller's line, keys 20 to 400 ms apart
    so that some find the key wait polling and some find it asleep."""
    latencies = []
    for i in range(count):
        time.sleep(0.02 + (i * 0.061) % 0.38)
        key = bytes([ord("a") + i % 26])
        start = door.line.size()
        sent = time.perf_counter()
        send(key)
        latencies.append((door.line.wait_for(key, start, 5) - sent) * 1000)
    return latencies


def summary(values, unit):
    values = sorted(values)
    p95 = values[min(len(values) - 1, int(len(values) * 0.95))]
    return (f"median {statistics.median(values):.2f} {unit}, p95 {p95:.2f} {unit}, "
            f"max {values[-1]:.2f} {unit} (n={len(values)})")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--keys", type=int, default=100)
    args = parser.parse_args()
    binary = os.path.abspath(os.path.join(args.build, "quorbel"))

    with tempfile.TemporaryDirectory() as directory:
        write_files(directory)
        door = Door(binary, directory)
        try:
            door.line.wait_for(b"lease", 0, 10)  # the menu's prompt
            time.sleep(1)
            turns = spinner_turns(door, 3)
            spinner_cpu = measure_cpu(door, args.seconds)

            door.keys(ALT_C)
            door.line.wait_for(b"You are now in CHAT", 0, 10)
            time.sleep(1)
            chat_cpu = measure_cpu(door, args.seconds)
            caller = key_latencies(door, args.keys, door.parent_sock.sendall)
            sysop = key_latencies(door, args.keys // 2, door.keys)

            door.parent_sock.sendall(b"\x1b")
            door.line.wait_for(b"Chat with ya later", 0, 10)
            door.parent_sock.sendall(b"q")
            door.process.wait(timeout=10)
        finally:
            door.close()

    print(f"CPU at the menu spinner:       {spinner_cpu:.3f}% of one core over {args.seconds:.0f} s")
    print(f"CPU in the chat's key wait:    {chat_cpu:.3f}% of one core over {args.seconds:.0f} s")
    print(f"caller's key to echo:          {summary(caller, 'ms')}")
    print(f"sysop's key to echo:           {summary(sysop, 'ms')}")
    print(f"spinner turn:                  {summary(turns, 'ms')}")
    print(f"door exit code:                {door.process.returncode}")


if __name__ == "__main__":
    sys.exit(main())
