#!/usr/bin/env python3
"""Peak memory and time of `quorbel-history from-binkd-log` on a long binkd log.

Writes a synthetic binkd log in binkd's own line format ("+ 17 Dec 08:24:21 [9234] done
(to 2:5020/2@fidonet, OK, S/R: 1/0 (1234/0 bytes))"), one session every five minutes
through a year, each with its start line, the remote's SYS and LOC lines (long names, as
remotes send them) and its done line; half are calls, half incoming sessions, and process
numbers wrap at 32768 as Linux hands them out. Then converts it with the tool and reports
the log's size, the sessions written, the tool's peak resident memory and its time.

The peak is GNU time's (/usr/bin/time, Debian package time): a process started from
Python inherits Python's own peak (the kernel keeps the highest of a process's memory
across exec), so wait4's figure is only an upper bound; without GNU time that bound is
given, with Python's part of it.

Goal: a 100,000-session log converts in well under 64 MB; the script ends with status 1
when the peak is --goal-mb or more.

Usage: bench/binkd_log_figures.py [--build DIR] [--tool PATH] [--sessions N] [--goal-mb M]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun",
          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]
DAYS_IN = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31]


def stamp(seconds):
    """The log's "DD Mon HH:MM:SS" for seconds into a year of 365 days."""
    day, rest = divmod(seconds % (365 * 86400), 86400)
    month = 0
    while day >= DAYS_IN[month]:
        day -= DAYS_IN[month]
        month += 1
    hour, rest = divmod(rest, 3600)
    minute, second = divmod(rest, 60)
    return f"{day + 1:02d} {MONTHS[month]} {hour:02d}:{minute:02d}:{second:02d}"


def write_log(path, sessions):
    with open(path, "w", encoding="ascii") as log:
        for n in range(sessions):
            start = n * 300
            pid = 300 + n % 32000
            node = f"2:{5000 + n % 97}/{n % 4000}"
            when, done = stamp(start), stamp(start + 42)
            if n % 2:
                log.write(f"+ {when} [{pid}] call to {node}@fidonet\n")
                direction = "to"
            else:
                log.write(f"+ {when} [{pid}] incoming session with 192.0.2.{n % 250} "
                          f"[192.0.2.{n % 250}]\n")
                direction = "from"
            log.write(f"- {when} [{pid}] SYS The Extraordinarily Long-Named Node {n} of "
                      f"the North Sea Lighthouse Keepers\n")
            log.write(f"- {when} [{pid}] LOC Somewhere Far Beyond The Thirty-Eight Column "
                      f"Mark, Harbour {n % 1000}\n")
            log.write(f"+ {done} [{pid}] done ({direction} {node}@fidonet, OK, S/R: 1/2 "
                      f"({n * 7}/{n * 3} bytes))\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--tool", help="the tool to run (default: BUILD/quorbel-history)")
    parser.add_argument("--sessions", type=int, default=100000)
    parser.add_argument("--goal-mb", type=float, default=64)
    args = parser.parse_args()
    tool = args.tool or os.path.join(args.build, "quorbel-history")
    with tempfile.TemporaryDirectory() as directory:
        log = os.path.join(directory, "binkd.log")
        write_log(log, args.sessions)
        inbound, outbound = (os.path.join(directory, name) for name in ("in.his", "out.his"))
        command = [tool, "from-binkd-log", log, inbound, outbound, "--year=2025"]
        gnu_time = shutil.which("time", path="/usr/bin:/bin")
        report = os.path.join(directory, "time.txt")
        if gnu_time:
            command = [gnu_time, "-f", "%M", "-o", report] + command
        began = time.monotonic()
        process = subprocess.Popen(command, stdout=subprocess.PIPE)
        output = process.stdout.read()
        _, status, usage = os.wait4(process.pid, 0)
        seconds = time.monotonic() - began
        if os.waitstatus_to_exitcode(status) != 0:
            print(f"{tool} failed: {status}", file=sys.stderr)
            return 1
        if gnu_time:
            with open(report) as f:
                peak_mb = int(f.read().split()[-1]) / 1024
            how = "GNU time"
        else:
            peak_mb = usage.ru_maxrss / 1024
            _, _, bare = os.wait4(subprocess.Popen(["true"]).pid, 0)
            how = f"wait4, an upper bound: {bare.ru_maxrss / 1024:.1f} MB of it is Python's"
        written = (os.path.getsize(inbound) + os.path.getsize(outbound)) // 116
        print(f"log: {os.path.getsize(log) / 1e6:.1f} MB, {args.sessions} sessions; "
              f"written: {written} sessions")
        print(f"peak resident memory: {peak_mb:.1f} MB ({how}; goal: under {args.goal_mb:g} "
              f"MB); time: {seconds:.2f} s")
        print(output.decode(errors="replace").strip())
        return 0 if peak_mb < args.goal_mb and written == args.sessions else 1


if __name__ == "__main__":
    sys.exit(main())
