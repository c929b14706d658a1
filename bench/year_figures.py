#!/usr/bin/env python3
"""What paging back, jumping to a date and the statistics screen cost, on binkd history files
of two sizes (1,000 and 10,000,000 records by default), side by side.

Runs build/quorbel as call_figures.py does (the caller on TCP with ANSI, every key typed
ahead, the sysop's screen headless or on a pseudo-terminal) on generated binkd files: the
outbound file holds SIZE sessions, 5 minutes apart over their last 60 days and closer before
(so that ten million fit between 1970 and now); the inbound file holds the same last 60 days
of 5-minute sessions after a hole (a sparse file of SIZE records). User-space instructions
are counted by callgrind while ShowTraffic (or ShowStatistics) runs, so load does not move
them. Each figure is the difference of two runs that differ only in the keys concerned:

  first page     O, then Q at the first page prompt, less the menu that Q draws
                 (newest first and oldest first, configuration line 11 NEWEST or OLDEST)
  page           the same with N typed k more times: per page (headless and drawn)
  page back      O N P Q less O N Q
  jump           O D date ENTER Q less O Q (newest first; the date two days before the end)
  statistics     S ENTER: the whole screen with its 30 days of both files (about 17,000
                 records), and the door's peak resident memory (VmHWM) after it, with the
                 same at the menu beside it

Goals: the first page, either order, and the jump within 10% of each other for both sizes;
a page at most 200,000 instructions headless and 300,000 drawn (100,000 headless would be
the moonshot); the statistics screen at most 10 million instructions and peak RSS under 8 MB.

Usage: bench/year_figures.py [--build DIR] [--sizes N ...] [--pages K] [--keep DIR]
The 10,000,000-record outbound file takes 1.2 GB in the temporary directory while it runs.
"""

import argparse
import os
import socket
import struct
import subprocess
import sys
import tempfile
import time

from call_figures import (PROMPT, Door, Reader, callgrind_total, callgrind_wrapper, dos_lines)

RECORD = 116
END = 1798675200  # 2026-12-31 00:00:00, binkd's wall clock
POLL = 300
RECENT = 60 * 86400 // POLL  # the last 60 days, 5 minutes apart
OLDER = 90  # seconds apart before them


def session_template(node, name, location):
    record = bytearray(RECORD)
    struct.pack_into("<4H", record, 0, 2, 5020, node, 0)
    record[8:15] = b"fidonet"
    record[32:32 + len(name)] = name
    record[64:64 + len(location)] = location
    return record


def start_of(index, size):
    """Session index's start: the newest at END - POLL, RECENT of them POLL apart before it,
    the rest OLDER apart."""
    back = size - 1 - index
    if back < RECENT:
        return END - POLL - back * POLL
    return END - POLL - (RECENT - 1) * POLL - (back - RECENT + 1) * OLDER


def write_sessions(path, size, first_real=0):
    """size records, the first first_real of them a hole (zeros, read as 1970)."""
    templates = [session_template(1 + n, b"Bench Hub %d" % n, b"Benchtown") for n in range(5)]
    pack = struct.Struct("<II").pack_into
    chunk_records = 8192
    with open(path, "wb") as f:
        if first_real:
            f.truncate(first_real * RECORD)
            f.seek(first_real * RECORD)
        for first in range(first_real, size, chunk_records):
            count = min(chunk_records, size - first)
            chunk = bytearray(count * RECORD)
            for i in range(count):
                index = first + i
                at = i * RECORD
                chunk[at:at + RECORD] = templates[index % 5]
                start = start_of(index, size)
                pack(chunk, at + 24, start, start + 20 + index % 40)
                pack(chunk, at + 104, index * 7919 % 300000, index * 104729 % 90000)
            f.write(chunk)


def write_call(directory, order):
    with open(os.path.join(directory, "quorbel.cfg"), "w", newline="") as f:
        f.write(dos_lines(["Bench BBS", "Sam Sysop", "DORINFO.DEF", "0", "", "inbound.his",
                           "outbound.his", "D", "O", "BINKD", order + " STATS"]))
    with open(os.path.join(directory, "DORINFO1.DEF"), "w", newline="") as f:
        f.write(dos_lines(["BENCH BBS", "SAM", "SYSOP", "COM1", "19200 BAUD,N,8,1", "0",
                           "John", "Public", "HERE", "1", "110", "120", "-1"]))


def counted(binary, directory, listener, reader, keys, function, headless=True, done=b"lease"):
    """Instructions inside function over a call that types keys at the menu, then Q; and
    the instructions of ShowMenu inside them (from callgrind's inclusive costs)."""
    out = os.path.join(directory, "callgrind.out")
    if os.path.exists(out):
        os.remove(out)
    door = Door(binary, directory, listener, reader, headless,
                wrapper=callgrind_wrapper(function, out))
    try:
        door.line.wait_for(PROMPT, 0, 120)
        start = door.line.size()
        door.send(keys)
        door.line.wait_for(done, start, 300)  # the menu once more
        door.send(b"q")
        door.process.wait(timeout=300)
    finally:
        door.close()
    return callgrind_total(out), inclusive(out, "ShowMenu")


def inclusive(out, function):
    """The inclusive instructions of a function in a callgrind file (0 if never called)."""
    text = subprocess.run(["callgrind_annotate", "--inclusive=yes", out], check=True,
                          capture_output=True, text=True).stdout
    for line in text.splitlines():
        if function + "()" in line:
            return int(line.split()[0].replace(",", ""))
    return 0


def peak_rss(binary, directory, listener, reader, keys):
    """The door's VmHWM in kB at the menu, then after keys (and the menu again)."""
    door = Door(binary, directory, listener, reader, True)
    try:
        door.line.wait_for(PROMPT, 0, 30)
        time.sleep(0.3)
        before = door.peak_rss_kb()
        start = door.line.size()
        door.send(keys)
        door.line.wait_for(PROMPT, start, 60)
        time.sleep(0.3)
        after = door.peak_rss_kb()
        door.send(b"q")
        door.process.wait(timeout=30)
    finally:
        door.close()
    return before, after


def jump_date():
    """Two days before the newest session, as typed in date order D."""
    t = time.gmtime(END - 2 * 86400)
    return f"{t.tm_mday}/{t.tm_mon}/{t.tm_year}".encode()


def measure(binary, directory, listener, reader, size, pages):
    write_sessions(os.path.join(directory, "outbound.his"), size)
    write_sessions(os.path.join(directory, "inbound.his"), size, max(0, size - RECENT))
    figures = {}
    for order in ("NEWEST", "OLDEST"):
        write_call(directory, order)
        total, menu = counted(binary, directory, listener, reader, b"oq", "ShowTraffic")
        figures[f"first page, {order.lower()} first"] = total - menu
        if order == "OLDEST":
            continue
        base = total
        paged, _ = counted(binary, directory, listener, reader,
                           b"o" + b"n" * pages + b"q", "ShowTraffic")
        figures["page, headless"] = (paged - base) / pages
        drawn_base, _ = counted(binary, directory, listener, reader, b"oq", "ShowTraffic",
                                headless=False)
        drawn, _ = counted(binary, directory, listener, reader, b"o" + b"n" * pages + b"q",
                           "ShowTraffic", headless=False)
        figures["page, drawn"] = (drawn - drawn_base) / pages
        one, _ = counted(binary, directory, listener, reader, b"onq", "ShowTraffic")
        back, _ = counted(binary, directory, listener, reader, b"onpq", "ShowTraffic")
        figures["page back"] = back - one
        jump, _ = counted(binary, directory, listener, reader,
                          b"od" + jump_date() + b"\rq", "ShowTraffic")
        figures["jump to a date"] = jump - base
        stats, _ = counted(binary, directory, listener, reader, b"s\r", "ShowStatistics")
        figures["statistics screen"] = stats
        figures["peak RSS at the menu, kB"], figures["peak RSS after statistics, kB"] = \
            peak_rss(binary, directory, listener, reader, b"s\r")
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    parser.add_argument("--sizes", type=int, nargs="+", default=[1000, 10000000])
    parser.add_argument("--pages", type=int, default=10, help="pages for the per-page figure")
    parser.add_argument("--keep", metavar="DIR", help="work in DIR and keep its files")
    args = parser.parse_args()
    binary = os.path.abspath(os.path.join(args.build, "quorbel"))
    reader = Reader()
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    results = {}
    for size in args.sizes:
        with tempfile.TemporaryDirectory() as scratch:
            directory = args.keep or scratch
            os.makedirs(directory, exist_ok=True)
            print(f"measuring {size:,} records ...", file=sys.stderr, flush=True)
            results[size] = measure(binary, directory, listener, reader, size, args.pages)
    names = list(results[args.sizes[0]])
    print(f"{'':34}" + "".join(f"{size:>16,}" for size in args.sizes) +
          ("   larger / smaller" if len(args.sizes) == 2 else ""))
    for name in names:
        values = [results[size][name] for size in args.sizes]
        line = f"{name:34}" + "".join(f"{v:>16,.0f}" for v in values)
        if len(values) == 2 and values[0]:
            line += f"   {values[1] / values[0]:.3f}"
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
