#!/usr/bin/env python3
"""Measures what the door costs while it runs for a caller, on the real program.

Runs build/quorbel as a BBS runs it: the caller on a TCP connection that the door makes
at start-up (FOSSIL_COM1=tcp:127.0.0.1:PORT, DORINFO1.DEF, ANSI), the sysop's screen on
an 80x25 pseudo-terminal ("drawn") or in memory only (DOOR_CONSOLE=none, "headless").
Processor time is the door process's own, read from /proc/<pid>/schedstat (nanoseconds
on the processor) with utime + stime from /proc/<pid>/stat beside it; both are process
time, so other work on the machine changes them little. Reports:

  a. user-space instructions inside one listing page, headless and drawn, counted by
     callgrind (collecting only inside the listing), and per spinner frame at the menu:
     counts that no load on the machine moves;
  b. the menu's spinner beside the floor (bench/spinner_floor), headless and drawn: the
     floor and the door run at once and are read over the same windows, and the ratio of
     their processor time per frame is given as the median over the windows, and as the
     ratio of their totals over all windows (the median shrugs off a window that a stray
     interrupt took; the totals weigh every frame alike). --against FILE runs another
     build's door beside them in the same windows and gives the two doors' ratio: on a
     virtual machine two runs of one build can differ by more than two builds do;
  0. the floor alone: bench/spinner_floor, a process that only sleeps 40 ms and sends
     nine bytes to the caller (drawn: and writes 17 bytes to a pseudo-terminal), over and
     over: what one wake and one send cost here;
  1. the menu's spinner: share of one core and microseconds per frame (a frame is one
     spinner character with its two cursor moves), drawn and headless;
  2. a listing page with its one spinner turn (the caller's N already waiting), drawn
     and headless: microseconds per page;
  3. 32 headless doors waiting at the menu at once: their total share of one core;
  4. the chat's key wait: share of one core, and how long a key takes from the caller
     (and from the sysop's terminal) until its echo reaches the caller;
  5. system calls per spinner frame and per listing page, and bytes per write to the
     caller on a listing (a separate run under strace, so the figures above are not
     slowed by it);
  6. peak resident memory of a drawn door after a listing;
  7. a fingerprint of one scripted call (keys typed ahead, so every prompt takes one
     spinner turn): the SHA-256 of every byte the caller received, of the caller's final
     screen and of the sysop's final screen as libvterm shows them. Two builds that
     behave the same print the same.

Goals: a listing page at most 200,000 instructions headless and 300,000 drawn (callgrind;
100,000 headless would be 30 a byte sent); the spinner at most 1.15 times the floor's
processor time headless and 1.3 times drawn; and nothing else worse than before: key to
echo, bytes per write, peak RSS, the fingerprint. On this machine one 40 ms wake and one
loopback send cost about 100 us, so goals in microseconds depend on the machine; the
counts and the ratios do not.

Usage: bench/call_figures.py [--build DIR | --binary FILE] [--seconds N] [--pages N]
                             [--keys N] [--doors N] [--skip PHASE ...] [--only PHASE ...]
                             [--instruction-pages N] [--windows N] [--window-seconds S]
                             [--profile DIR] [--against FILE]
Needs valgrind (callgrind) for the instruction counts; --profile keeps its files for
callgrind_annotate (where the instructions go).
"""

import argparse
import bisect
import collections
import ctypes
import ctypes.util
import fcntl
import hashlib
import os
import pty
import re
import selectors
import shutil
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

SPINNER = frozenset(b"\xb3/\xc4\\")
PROMPT = b"lease"  # the menu's prompt, "... selection please: "
PAGE_PROMPT = b" / ("  # the listing's page prompt, "(N)ext / (Q)uit:"
ALT_C = b"\x1bc"
FLOOR_FRAME_BYTES = 9  # what bench/spinner_floor sends the caller each frame
CLK_TCK = os.sysconf("SC_CLK_TCK")
PHASES = ("instructions", "ratio", "floor", "spinner", "listing", "doors", "chat", "strace",
          "fingerprint")

def dos_lines(lines):
    return "".join(line + "\r\n" for line in lines)


def history_text(records):
    """Connections in the history tool's text form; record 0 is the header."""
    names = ["Nordlicht Mailbox", "Prairie Wind BBS", "Gulf Coast Gateway", "Kiwi Paddock",
             "Caf\\x82 Fido", "Blue Danube BBS", "Southern Cross Online", "Fjordnet Hub"]
    places = ["Hamburg, Germany", "Regina, SK, Canada", "Corpus Christi, TX, USA",
              "Napier, New Zealand", "Lyon, France", "Vienna, Austria",
              "Perth, WA, Australia", "Bergen, Norway"]
    lines = ['0000-00-00 00:00:00 0:0/0.0 secs=0 rcvd=0 sent=0 name="" loc=""']
    for i in range(records):
        lines.append(
            f"1997-{1 + i % 12:02}-{1 + i % 28:02} {i % 24:02}:{i * 7 % 60:02}:{i * 13 % 60:02} "
            f"{1 + i % 4}:{2400 + i % 97}/{i % 1000}.{i % 3} secs={i * 37 % 2000} "
            f"rcvd={i * 7919 % 500000} sent={i * 104729 % 300000} "
            f'name="{names[i % len(names)]}" loc="{places[i * 3 % len(places)]}"')
    return "\n".join(lines) + "\n"


def write_call_files(directory):
    """quorbel.cfg and DORINFO1.DEF of a remote call on COM1 (also used by monitor_figures)."""
    with open(os.path.join(directory, "quorbel.cfg"), "w", newline="") as f:
        f.write(dos_lines(["Bench BBS", "Sam Sysop", "DORINFO.DEF", "0", "",
                           "inbound.his", "outbound.his", "D", "O"]))
    with open(os.path.join(directory, "DORINFO1.DEF"), "w", newline="") as f:
        f.write(dos_lines(["BENCH BBS", "SAM", "SYSOP", "COM1", "19200 BAUD,N,8,1", "0",
                           "John", "Public", "HERE", "1", "110", "120", "-1"]))


def write_files(directory, build, records):
    write_call_files(directory)
    tool = os.path.join(build, "quorbel-history")
    for name in ("inbound.his", "outbound.his"):
        subprocess.run([tool, "write", os.path.join(directory, name)], check=True,
                       input=history_text(records).encode())


class Reader:
    """One thread that reads every caller's socket and every sysop's terminal."""

    def __init__(self):
        self.selector = selectors.DefaultSelector()
        self.lock = threading.Lock()
        self.wake_r, self.wake_w = os.pipe()
        self.selector.register(self.wake_r, selectors.EVENT_READ, None)
        threading.Thread(target=self._run, daemon=True).start()

    def add(self, fd, sink):
        with self.lock:
            self.selector.register(fd, selectors.EVENT_READ, sink)
        os.write(self.wake_w, b"x")

    def remove(self, fd):
        with self.lock:
            try:
                self.selector.unregister(fd)
            except (KeyError, ValueError):
                pass
        os.write(self.wake_w, b"x")

    def _run(self):
        while True:
            for key, _ in self.selector.select():
                if key.data is None:
                    os.read(self.wake_r, 4096)
                    continue
                try:
                    chunk = os.read(key.fd, 65536)
                except OSError:
                    chunk = b""
                key.data.received(chunk, time.perf_counter())
                if not chunk:
                    self.remove(key.fd)
            with self.lock:
                pass  # let add/remove in


class Stream:
    """Bytes that arrived from the door with the time each chunk arrived."""

    def __init__(self, keep=True):
        self.lock = threading.Lock()
        self.data = bytearray()
        self.starts, self.times = [], []
        self.keep = keep
        self.count = 0
        self.closed = False

    def received(self, chunk, now):
        with self.lock:
            if not chunk:
                self.closed = True
                return
            self.count += len(chunk)
            if self.keep:
                self.starts.append(len(self.data))
                self.times.append(now)
                self.data += chunk

    def size(self):
        with self.lock:
            return len(self.data)

    def time_of(self, offset):
        return self.times[bisect.bisect_right(self.starts, offset) - 1]

    def wait_for(self, needle, start=0, timeout=10, count=1):
        """Arrival time of the count-th needle at or after byte offset start."""
        deadline = time.perf_counter() + timeout
        while True:
            with self.lock:
                at = start - 1
                for _ in range(count):
                    at = self.data.find(needle, at + 1)
                    if at < 0:
                        break
                if at >= 0:
                    return self.time_of(at)
                if self.closed:
                    raise EOFError(f"the door closed the line before {needle!r}")
            if time.perf_counter() > deadline:
                raise TimeoutError(f"no {needle!r} from the door")
            time.sleep(0.0005)

    def arrivals(self, byte, start, end):
        with self.lock:
            return [self.time_of(i) for i in range(start, end) if self.data[i] == byte]

    def frames(self, start, end):
        with self.lock:
            return sum(1 for b in self.data[start:end] if b in SPINNER)


class Door:
    """One door process for one caller on TCP; the sysop's screen on a pty or headless."""

    def __init__(self, binary, directory, listener, reader, headless, strace_log=None,
                 keep=True, wrapper=None):
        self.reader = reader
        env = dict(os.environ, TERM="xterm-256color",
                   FOSSIL_COM1="tcp:127.0.0.1:%d" % listener.getsockname()[1])
        env.pop("DOOR_CONSOLE", None)
        if headless:
            env["DOOR_CONSOLE"] = "none"
        command = [binary]
        if strace_log:
            command = ["strace", "-qq", "-ttt", "-o", strace_log] + command
        if wrapper:
            command = wrapper + command
        self.master = None
        self.screen = Stream(keep)
        if headless:
            null = os.open(os.devnull, os.O_RDWR)
            self.process = subprocess.Popen(command, cwd=directory, env=env, stdin=null,
                                            stdout=null, stderr=null)
            os.close(null)
        else:
            master, slave = pty.openpty()
            fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))

            def controlling_terminal():
                os.setsid()
                fcntl.ioctl(slave, termios.TIOCSCTTY, 0)

            self.process = subprocess.Popen(command, cwd=directory, env=env, stdin=slave,
                                            stdout=slave, stderr=slave,
                                            preexec_fn=controlling_terminal)
            os.close(slave)
            self.master = master
            reader.add(master, self.screen)
        listener.settimeout(60 if wrapper else 15)
        self.sock, _ = listener.accept()
        self.sock.setblocking(True)
        self.line = Stream(keep)
        reader.add(self.sock.fileno(), self.line)
        self.pid = self.process.pid
        if strace_log:
            self.pid = self._traced_pid()

    def _traced_pid(self):
        # strace runs the door as its child.
        for _ in range(100):
            try:
                with open(f"/proc/{self.process.pid}/task/{self.process.pid}/children") as f:
                    children = f.read().split()
                if children:
                    return int(children[0])
            except OSError:
                pass
            time.sleep(0.02)
        raise RuntimeError("no door under strace")

    def send(self, data):
        self.sock.sendall(data)

    def keys(self, data):
        os.write(self.master, data)

    def cpu(self):
        """(nanoseconds on the processor, utime + stime in seconds)."""
        with open(f"/proc/{self.pid}/schedstat") as f:
            ns = int(f.read().split()[0])
        with open(f"/proc/{self.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return ns, (int(fields[11]) + int(fields[12])) / CLK_TCK

    def peak_rss_kb(self):
        with open(f"/proc/{self.pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return 0

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.reader.remove(self.sock.fileno())
        self.sock.close()
        if self.master is not None:
            self.reader.remove(self.master)
            os.close(self.master)


class Window:
    """Processor time of some doors over a stretch of wall time."""

    def __init__(self, doors):
        self.doors = doors
        self.start = time.perf_counter()
        self.cpu = [d.cpu() for d in doors]

    def end(self):
        wall = time.perf_counter() - self.start
        after = [d.cpu() for d in self.doors]
        ns = sum(a[0] - b[0] for a, b in zip(after, self.cpu))
        ticks = sum(a[1] - b[1] for a, b in zip(after, self.cpu))
        return ns / 1e9, ticks, wall


def percent(cpu_s, wall):
    return cpu_s / wall * 100


def measure_spinner(binary, directory, listener, reader, headless, seconds):
    door = Door(binary, directory, listener, reader, headless)
    try:
        door.line.wait_for(PROMPT)
        time.sleep(1)
        start = door.line.size()
        window = Window([door])
        time.sleep(seconds)
        cpu_s, ticks, wall = window.end()
        end = door.line.size()
        frames = door.line.frames(start, end)
        firsts = door.line.arrivals(0xB3, start, end)
        turns = [(b - a) * 1000 for a, b in zip(firsts, firsts[1:])]
        door.send(b"q")
        door.process.wait(timeout=10)
    finally:
        door.close()
    return {"percent": percent(cpu_s, wall), "stat_percent": percent(ticks, wall),
            "us_per_frame": cpu_s / max(frames, 1) * 1e6, "frames": frames, "wall": wall,
            "turns": turns}


def run_listing(door, pages):
    """From the menu: O, then pages more pages with the N typed ahead; the door's processor
    time over those pages. Leaves the door at the menu."""
    door.send(b"o")
    door.line.wait_for(PAGE_PROMPT, 0, 30)
    time.sleep(0.2)
    first = door.line.data.find(PAGE_PROMPT)
    window = Window([door])
    start = time.time()
    door.send(b"n" * pages)
    door.line.wait_for(PAGE_PROMPT, first, 30 + pages, count=pages + 1)
    cpu_s, ticks, wall = window.end()
    end = time.time()
    door.send(b"q")
    door.line.wait_for(PROMPT, door.line.size(), 30)
    return cpu_s, ticks, wall, (start, end)


class FloorProcess(Door):
    """bench/spinner_floor: only sleeps 40 ms and sends one frame's bytes, over and over;
    drawn, it also writes a frame's 17 bytes to a pseudo-terminal each time."""

    def __init__(self, program, listener, reader, drawn=False):
        self.reader = reader
        self.master = None
        self.screen = Stream(False)
        command = [program, str(listener.getsockname()[1])] + (["drawn"] if drawn else [])
        if drawn:
            master, slave = pty.openpty()
            fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
            self.process = subprocess.Popen(command, stdout=slave)
            os.close(slave)
            self.master = master
            reader.add(master, self.screen)
        else:
            self.process = subprocess.Popen(command)
        self.pid = self.process.pid
        listener.settimeout(15)
        self.sock, _ = listener.accept()
        self.line = Stream(False)
        reader.add(self.sock.fileno(), self.line)


def measure_floor(program, listener, reader, seconds):
    floor = FloorProcess(program, listener, reader)
    try:
        time.sleep(1)
        window = Window([floor])
        time.sleep(seconds)
        cpu_s, _, wall = window.end()
        frames = wall / 0.04
    finally:
        floor.close()
    return {"percent": percent(cpu_s, wall), "us_per_frame": cpu_s / frames * 1e6}


def measure_ratio(binary, floor_program, directory, listener, reader, windows, seconds,
                  against=None):
    """The menu's spinner beside the floor, headless and drawn: all four processes run at
    once, and each window reads the processor time of all four, so that a door and its
    floor share the machine's load in every window. The order in which the four are read
    turns from window to window. Per window: CPU per frame of each (frames counted on the
    caller's line; the floor sends one every 40 ms), and the ratio door / floor. With
    against (another build's door), that door runs beside them too: two builds compared in
    the same windows, where runs apart differ by more than the builds do."""
    procs = {}
    try:
        procs["floor headless"] = FloorProcess(floor_program, listener, reader)
        procs["floor drawn"] = FloorProcess(floor_program, listener, reader, drawn=True)
        doors = [("door", binary)] + ([("against", against)] if against else [])
        for name, program in doors:
            for drawn in (False, True):
                door = Door(program, directory, listener, reader, not drawn, keep=True)
                door.line.wait_for(PROMPT)
                procs[f"{name} {'drawn' if drawn else 'headless'}"] = door
        time.sleep(1)
        names = list(procs)
        per_frame = collections.defaultdict(list)
        totals = collections.defaultdict(lambda: [0, 0.0])  # nanoseconds, frames
        for w in range(windows):
            order = names[w % len(names):] + names[:w % len(names)]
            start = {n: (procs[n].cpu()[0], procs[n].line.size(), procs[n].line.count)
                     for n in order}
            begin = time.perf_counter()
            time.sleep(seconds)
            wall = time.perf_counter() - begin
            for n in order:
                ns = procs[n].cpu()[0] - start[n][0]
                if not n.startswith("floor"):
                    line = procs[n].line
                    frames = line.frames(start[n][1], line.size())
                else:
                    frames = (procs[n].line.count - start[n][2]) / FLOOR_FRAME_BYTES
                per_frame[n].append(ns / 1e3 / max(frames, 1))
                totals[n][0] += ns
                totals[n][1] += frames
        for n in names:
            if not n.startswith("floor"):
                procs[n].send(b"q")
    finally:
        for proc in procs.values():
            proc.close()
    result = {}
    for kind in ("headless", "drawn"):
        ratios = [d / f for d, f in zip(per_frame["door " + kind], per_frame["floor " + kind])]
        door_ns, door_frames = totals["door " + kind]
        floor_ns, floor_frames = totals["floor " + kind]
        overall = (door_ns / max(door_frames, 1)) / max(floor_ns / max(floor_frames, 1), 1)
        result[kind] = {"ratio": statistics.median(ratios), "ratios": ratios, "overall": overall,
                        "door_us": statistics.median(per_frame["door " + kind]),
                        "floor_us": statistics.median(per_frame["floor " + kind])}
        if against:
            builds = [d / a for d, a in zip(per_frame["door " + kind],
                                            per_frame["against " + kind])]
            result[kind]["against"] = statistics.median(
                [a / f for a, f in zip(per_frame["against " + kind],
                                       per_frame["floor " + kind])])
            result[kind]["builds"] = statistics.median(builds)
    return result


def callgrind_wrapper(function, out):
    """valgrind's command line that counts only while function runs, into out."""
    return ["valgrind", "--tool=callgrind", "-q", "--log-file=/dev/null",
            "--collect-atstart=no", f"--toggle-collect={function}*",
            f"--callgrind-out-file={out}"]


def callgrind_total(path):
    """The instructions a callgrind output file counted in all."""
    with open(path) as f:
        for line in f:
            if line.startswith(("totals:", "summary:")):
                return int(line.split()[1])
    raise RuntimeError(f"no totals in {path}")


def measure_instructions(binary, build, listener, reader, headless, pages, keep_dir=None):
    """User-space instructions inside the listing, counted by callgrind, which collects only
    while ShowTraffic runs: a listing of pages full pages (eight connections each, the file
    ending with the last), every key typed ahead, so that each page has its one spinner
    turn (N at the page prompts, Enter at the last page's prompt). Load does not move the
    count."""
    with tempfile.TemporaryDirectory() as directory:
        write_files(directory, build, 8 * pages)
        name = "headless" if headless else "drawn"
        out = os.path.join(keep_dir or directory, f"callgrind.listing-{name}.out")
        door = Door(binary, directory, listener, reader, headless,
                    wrapper=callgrind_wrapper("ShowTraffic", out))
        try:
            door.line.wait_for(PROMPT, 0, 120)
            start = door.line.size()
            door.send(b"o" + b"n" * (pages - 1) + b"\r")
            door.line.wait_for(b"ontinue", start, 60 + 5 * pages)
            door.line.wait_for(PROMPT, start, 60)  # the menu again, drawn after the listing
            with door.line.lock:
                data = bytes(door.line.data)
            end = data.find(b"\x1b[2J", data.find(b"ontinue", start))
            door.send(b"q")
            door.process.wait(timeout=120)
        finally:
            door.close()
        instructions = callgrind_total(out)
    return {"per_page": instructions / pages, "bytes_per_page": (end - start) / pages,
            "file": out if keep_dir else None}


def measure_frame_instructions(binary, directory, listener, reader, headless, seconds,
                               keep_dir=None):
    """User-space instructions per spinner frame at the menu, counted by callgrind while
    the menu's key wait (SpinWaitKey) runs."""
    name = "headless" if headless else "drawn"
    out = os.path.join(keep_dir or directory, f"callgrind.spinner-{name}.out")
    door = Door(binary, directory, listener, reader, headless,
                wrapper=callgrind_wrapper("SpinWaitKey", out))
    try:
        door.line.wait_for(PROMPT, 0, 120)
        start = door.line.data.find(PROMPT)
        time.sleep(seconds)
        end = door.line.size()
        door.send(b"q")
        door.process.wait(timeout=120)
    finally:
        door.close()
    frames = door.line.frames(start, end)
    return {"per_frame": callgrind_total(out) / max(frames, 1), "frames": frames}


def measure_listing(binary, directory, listener, reader, headless, pages):
    door = Door(binary, directory, listener, reader, headless)
    try:
        door.line.wait_for(PROMPT)
        cpu_s, ticks, wall, _ = run_listing(door, pages)
        rss = door.peak_rss_kb()
        door.send(b"q")
        door.process.wait(timeout=10)
    finally:
        door.close()
    return {"us_per_page": cpu_s / pages * 1e6, "stat_us_per_page": ticks / pages * 1e6,
            "ms_per_page": wall / pages * 1000, "rss_kb": rss}


def measure_doors(binary, directory, listener, reader, count, seconds):
    doors = []
    try:
        for _ in range(count):
            doors.append(Door(binary, directory, listener, reader, True, keep=True))
        for door in doors:
            door.line.wait_for(PROMPT, 0, 60)
        time.sleep(1)
        window = Window(doors)
        time.sleep(seconds)
        cpu_s, ticks, wall = window.end()
        for door in doors:
            door.send(b"q")
    finally:
        for door in doors:
            door.close()
    return {"percent": percent(cpu_s, wall), "stat_percent": percent(ticks, wall)}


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


def measure_chat(binary, directory, listener, reader, seconds, keys):
    door = Door(binary, directory, listener, reader, False)
    try:
        door.line.wait_for(PROMPT)
        door.keys(ALT_C)
        door.line.wait_for(b"You are now in CHAT")
        time.sleep(1)
        window = Window([door])
        time.sleep(seconds)
        cpu_s, ticks, wall = window.end()
        caller = key_latencies(door, keys, door.send)
        sysop = key_latencies(door, keys // 2, door.keys)
        door.send(b"\x1b")
        door.line.wait_for(b"Chat with ya later")
        door.send(b"q")
        door.process.wait(timeout=10)
    finally:
        door.close()
    return {"percent": percent(cpu_s, wall), "caller": caller, "sysop": sysop}


STRACE_LINE = re.compile(rb"^(\d+\.\d+) (\w+)\((.*)")
SEND_BYTES = re.compile(rb"= (\d+)$")


def strace_counts(log, start, end, caller_fd=None):
    """System calls by name between two wall-clock times; bytes the door sent."""
    counts = collections.Counter()
    sent_bytes = 0
    with open(log, "rb") as f:
        for line in f:
            m = STRACE_LINE.match(line)
            if not m or not start <= float(m.group(1)) <= end:
                continue
            name = m.group(2).decode()
            counts[name] += 1
            if name in ("sendto", "write") and caller_fd is not None and \
                    m.group(3).startswith(b"%d," % caller_fd):
                got = SEND_BYTES.search(line.rstrip())
                if got:
                    sent_bytes += int(got.group(1))
    return counts, sent_bytes


def caller_fd_of(log):
    """The descriptor of the caller's socket: the one the door connected."""
    with open(log, "rb") as f:
        for line in f:
            m = re.search(rb"connect\((\d+), \{sa_family=AF_INET", line)
            if m:
                return int(m.group(1))
    return None


def per(counts, n):
    top = ", ".join(f"{name} {c / n:.2f}" for name, c in counts.most_common(8))
    return f"{sum(counts.values()) / n:.2f} ({top})"


def measure_strace(binary, directory, listener, reader, seconds, pages):
    log = os.path.join(directory, "strace.log")
    door = Door(binary, directory, listener, reader, False, strace_log=log)
    try:
        door.line.wait_for(PROMPT)
        time.sleep(1)
        start_offset, start = door.line.size(), time.time()
        time.sleep(seconds)
        end, end_offset = time.time(), door.line.size()
        frames = door.line.frames(start_offset, end_offset)
        _, _, _, (list_start, list_end) = run_listing(door, pages)
        door.send(b"q")
        door.process.wait(timeout=20)
    finally:
        door.close()
    fd = caller_fd_of(log)
    spin, _ = strace_counts(log, start, end)
    listing, sent = strace_counts(log, list_start, list_end, fd)
    return {"frame": per(spin, max(frames, 1)), "page": per(listing, pages),
            "bytes_per_write": sent / max(listing["sendto"], 1)}


class VTermScreen:
    """libvterm reading the sysop's terminal: the cells as a real terminal shows them."""

    class Pos(ctypes.Structure):
        _fields_ = [("row", ctypes.c_int), ("col", ctypes.c_int)]

    class Cell(ctypes.Structure):
        _fields_ = [("chars", ctypes.c_uint32 * 6), ("width", ctypes.c_char),
                    ("attrs", ctypes.c_uint32), ("fg", ctypes.c_uint8 * 4),
                    ("bg", ctypes.c_uint8 * 4)]

    def __init__(self, rows=25, columns=80):
        name = ctypes.util.find_library("vterm")
        if not name:
            raise OSError("libvterm not found")
        lib = self.lib = ctypes.CDLL(name)
        lib.vterm_new.restype = ctypes.c_void_p
        lib.vterm_new.argtypes = [ctypes.c_int, ctypes.c_int]
        lib.vterm_set_utf8.argtypes = [ctypes.c_void_p, ctypes.c_int]
        lib.vterm_obtain_screen.restype = ctypes.c_void_p
        lib.vterm_obtain_screen.argtypes = [ctypes.c_void_p]
        lib.vterm_screen_reset.argtypes = [ctypes.c_void_p, ctypes.c_int]
        lib.vterm_input_write.restype = ctypes.c_size_t
        lib.vterm_input_write.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t]
        lib.vterm_screen_get_cell.argtypes = [ctypes.c_void_p, self.Pos,
                                              ctypes.POINTER(self.Cell)]
        lib.vterm_free.argtypes = [ctypes.c_void_p]
        self.rows, self.columns = rows, columns
        self.vt = lib.vterm_new(rows, columns)
        lib.vterm_set_utf8(self.vt, 1)
        self.screen = lib.vterm_obtain_screen(self.vt)
        lib.vterm_screen_reset(self.screen, 1)

    def feed(self, data):
        self.lib.vterm_input_write(self.vt, bytes(data), len(data))

    def digest(self):
        h = hashlib.sha256()
        cell = self.Cell()
        for row in range(self.rows):
            for col in range(self.columns):
                self.lib.vterm_screen_get_cell(self.screen, self.Pos(row, col),
                                               ctypes.byref(cell))
                h.update(struct.pack("<IIBBBBBBBB", cell.chars[0], cell.attrs & 0x3F,
                                     *cell.fg, *cell.bg))
        return h.hexdigest()

    def close(self):
        self.lib.vterm_free(self.vt)


def screen_digest(data):
    screen = VTermScreen()
    screen.feed(data)
    digest = screen.digest()
    screen.close()
    return digest


def fingerprint(binary, directory, listener, reader):
    """One call with every key typed ahead: O, three more pages, Q back to the menu, I, Q
    at its first page, Q. The caller's bytes, the caller's final screen (the bytes read as
    code page 437) and the sysop's final screen, as digests."""
    door = Door(binary, directory, listener, reader, False)
    try:
        door.send(b"onnnqiqq")
        door.process.wait(timeout=60)
        time.sleep(0.5)  # the reader takes the last bytes
    finally:
        door.close()
    caller = bytes(door.line.data)
    return {"caller": hashlib.sha256(caller).hexdigest(), "caller_bytes": len(caller),
            "caller_screen": screen_digest(caller.decode("cp437").encode()),
            "screen": screen_digest(door.screen.data), "exit": door.process.returncode}


def summary(values, unit):
    values = sorted(values)
    p95 = values[min(len(values) - 1, int(len(values) * 0.95))]
    return (f"median {statistics.median(values):.2f} {unit}, p95 {p95:.2f} {unit}, "
            f"max {values[-1]:.2f} {unit} (n={len(values)})")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    parser.add_argument("--binary", help="the door to measure (default BUILD/quorbel)")
    parser.add_argument("--against", metavar="FILE",
                        help="another build's door, run beside in the spinner-to-floor windows")
    parser.add_argument("--seconds", type=float, default=30, help="each processor window")
    parser.add_argument("--pages", type=int, default=300, help="listing pages per run")
    parser.add_argument("--keys", type=int, default=100)
    parser.add_argument("--doors", type=int, default=32)
    parser.add_argument("--skip", nargs="*", default=[], choices=PHASES)
    parser.add_argument("--only", nargs="*", default=[], choices=PHASES)
    parser.add_argument("--instruction-pages", type=int, default=40,
                        help="pages of the listing counted by callgrind")
    parser.add_argument("--windows", type=int, default=24,
                        help="windows of the spinner-to-floor ratio")
    parser.add_argument("--window-seconds", type=float, default=5)
    parser.add_argument("--profile", metavar="DIR",
                        help="keep the callgrind files in DIR (for callgrind_annotate)")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    binary = os.path.abspath(args.binary or os.path.join(build, "quorbel"))
    skip = set(args.skip) | (set(PHASES) - set(args.only) if args.only else set())
    if args.profile:
        args.profile = os.path.abspath(args.profile)
        os.makedirs(args.profile, exist_ok=True)
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)

    reader = Reader()
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    out = []

    def report(label, text):
        line = f"{label:<38}{text}"
        out.append(line)
        print(line, flush=True)

    with tempfile.TemporaryDirectory() as directory:
        write_files(directory, build, 8 * (args.pages + 4))
        report("door:", binary)
        floor = os.path.join(build, "bench", "spinner_floor")
        if "instructions" not in skip and not shutil.which("valgrind"):
            report("instructions:", "not counted: valgrind is not installed")
        elif "instructions" not in skip:
            for headless in (True, False):
                r = measure_instructions(binary, build, listener, reader, headless,
                                         args.instruction_pages, args.profile)
                report(f"listing page, {'headless' if headless else 'drawn'}, callgrind:",
                       f"{r['per_page']:,.0f} instructions per page ({r['bytes_per_page']:.0f} "
                       f"bytes to the caller, {r['per_page'] / r['bytes_per_page']:.0f} a byte; "
                       f"{args.instruction_pages} pages)")
            for headless in (True, False):
                r = measure_frame_instructions(binary, directory, listener, reader, headless,
                                               min(args.seconds, 10), args.profile)
                report(f"spinner frame, {'headless' if headless else 'drawn'}, callgrind:",
                       f"{r['per_frame']:,.0f} instructions per frame ({r['frames']} frames)")
        if "ratio" not in skip and os.path.exists(floor):
            r = measure_ratio(binary, floor, directory, listener, reader, args.windows,
                              args.window_seconds, args.against)
            for kind in ("headless", "drawn"):
                k = r[kind]
                report(f"spinner / floor, {kind}:",
                       f"{k['ratio']:.3f} median, {k['overall']:.3f} over all windows "
                       f"(door {k['door_us']:.0f} us, floor "
                       f"{k['floor_us']:.0f} us a frame; ratios "
                       f"{min(k['ratios']):.2f}-{max(k['ratios']):.2f}, "
                       f"{args.windows} windows of {args.window_seconds:.0f} s)")
                if args.against:
                    report(f"  beside it, --against, {kind}:",
                           f"{k['against']:.3f} median to the floor; this door / that one "
                           f"{k['builds']:.3f} median")
        if "floor" not in skip and os.path.exists(floor):
            r = measure_floor(floor, listener, reader, args.seconds)
            report("floor (sleep 40 ms, send 9 bytes):",
                   f"{r['percent']:.3f}% of one core ({r['us_per_frame']:.0f} us per frame)")
        if "spinner" not in skip:
            for headless in (False, True):
                r = measure_spinner(binary, directory, listener, reader, headless, args.seconds)
                report(f"spinner, {'headless' if headless else 'drawn'}:",
                       f"{r['percent']:.3f}% of one core ({r['us_per_frame']:.0f} us per frame, "
                       f"{r['frames']} frames in {r['wall']:.0f} s; utime+stime "
                       f"{r['stat_percent']:.3f}%)")
                report(f"spinner turn, {'headless' if headless else 'drawn'}:",
                       summary(r["turns"], "ms"))
        if "listing" not in skip:
            for headless in (False, True):
                r = measure_listing(binary, directory, listener, reader, headless, args.pages)
                report(f"listing page, {'headless' if headless else 'drawn'}:",
                       f"{r['us_per_page']:.0f} us per page (utime+stime "
                       f"{r['stat_us_per_page']:.0f} us; {r['ms_per_page']:.1f} ms wall, "
                       f"{args.pages} pages)")
                if not headless:
                    report("peak RSS, drawn, after a listing:", f"{r['rss_kb'] / 1024:.2f} MB")
        if "doors" not in skip:
            r = measure_doors(binary, directory, listener, reader, args.doors, args.seconds)
            report(f"{args.doors} headless doors at the menu:",
                   f"{r['percent']:.2f}% of one core in all (utime+stime "
                   f"{r['stat_percent']:.2f}%)")
        if "chat" not in skip:
            r = measure_chat(binary, directory, listener, reader, args.seconds, args.keys)
            report("chat's key wait, drawn:", f"{r['percent']:.3f}% of one core")
            report("caller's key to echo:", summary(r["caller"], "ms"))
            report("sysop's key to echo:", summary(r["sysop"], "ms"))
        if "strace" not in skip:
            r = measure_strace(binary, directory, listener, reader, min(args.seconds, 10),
                               min(args.pages, 100))
            report("system calls per frame, drawn:", r["frame"])
            report("system calls per page, drawn:", r["page"])
            report("bytes per write to the caller:", f"{r['bytes_per_write']:.0f} on a listing")
        if "fingerprint" not in skip:
            r = fingerprint(binary, directory, listener, reader)
            report("caller's bytes of the scripted call:", f"{r['caller'][:16]} ({r['caller_bytes']} bytes)")
            report("caller's final screen (libvterm):", r["caller_screen"][:16])
            report("sysop's final screen (libvterm):", f"{r['screen'][:16]} (exit code {r['exit']})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
