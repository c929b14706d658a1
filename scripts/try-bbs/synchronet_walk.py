#!/usr/bin/python3
"""One launch mode of the door under a running Synchronet, walked by a scripted telnet caller.

usage: synchronet_walk.py BED MODE PROGRAM TIME-PROGRAM ALT-H MONITOR-BIN DOOR-BIN LOG SOCK
  BED           the bed's directory (its bbsclient.py is used; Synchronet must be up on 2741)
  MODE          a name for the table
  PROGRAM       the online program's name in the section "Quorbel" (as the README sets it up)
  TIME-PROGRAM  the same with Time Options, Maximum Time 1 minute
  ALT-H         what the README says the sysop's Alt-H does here: "hang-up" (Synchronet hangs
                the caller up) or "back" (the caller is back at the BBS)
  MONITOR-BIN   quorbel-monitor;  DOOR-BIN  the door (to tell its processes)
  LOG           the door log of node 1;  SOCK  the monitor socket of node 1
Prints one line per step: MODE<TAB>STEP<TAB>PASS|FAIL<TAB>detail."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walk  # noqa: E402
from walk import MENU  # noqa: E402

BED, MODE, PROGRAM, TIME_PROGRAM, ALT_H, MONITOR, DOOR, LOG, SOCK = sys.argv[1:10]
sys.path.insert(0, BED)
from bbsclient import Client  # noqa: E402  (the bed's scripted caller)

USER, PASSWORD = 'Bob Caller', 'Harbour9Lights'
RULES = [  # (pattern on the cursor's line, answer) on the way from Login: to the main menu
    (r'unread mail|new messages|\[Yes\] No', 'N'),
    (r'bulletin', 'Q\r'),
    (r'Hm/End/Quit', 'Q'),
]


def cursor_line(c):
    return c.screen.display[c.screen.cursor.y]


def pick(c, name):
    """At a numbered list ("N: name" or "N │ name"), type the number of name. Synchronet takes
    a number that no longer one could start at once; Enter ends a longer one."""
    for l in c.screen.display:
        m = re.match(r'\s*(\d+)(?:: | │ )%s(\s{2,}|\s*$)' % re.escape(name), l)
        if m:
            prompt = cursor_line(c)
            c.send(m.group(1))
            c.pump(0.7)
            if cursor_line(c).rstrip().endswith(m.group(1)) and 'Which' in prompt:
                c.send('\r')
            return True
    return False


class Synchronet(walk.Host):
    mode, door, monitor, sock, log, records = MODE, DOOR, MONITOR, SOCK, LOG, os.path.join(BED, 'records')
    caller, alt_h = USER, ALT_H
    bbs = "Synchronet's menu"
    node_dab = os.path.join(BED, 'bbs', 'ctrl', 'node.dab')
    client = walk.stamped(Client, 'all')

    def logon(self, c):
        if not c.wait_for('Login:', 20):
            return False
        c.send(USER + '\r')
        c.wait_for('Password', 10)
        c.send(PASSWORD + '\r')
        for _ in range(25):
            c.wait_quiet(1.0, 8)
            line = cursor_line(c)
            if '■ Main ■' in line:
                return True
            c.send(next((a for p, a in RULES if re.search(p, line)), '\r'))
        return False

    def to_door(self, name, timed):
        walk.wait_until(lambda: self.node_free(None), 30)  # node 1 again, whose door log the walk reads
        c = self.client('127.0.0.1', 2741, name, logdir=self.records)
        if not self.logon(c):
            return c, False
        c.send('X')
        c.wait_quiet(1.0, 8)
        if not pick(c, 'Quorbel'):
            return c, False
        c.wait_quiet(1.0, 8)
        if not pick(c, TIME_PROGRAM if timed else PROGRAM):
            return c, False
        return c, c.wait_for(MENU, 30)

    def at_bbs(self, c):
        """The cursor on Synchronet's program list prompt or its main menu."""
        line = cursor_line(c)
        return re.match(r'\s*Which,? (or )?Quit', line) or '■ Main ■' in line

    def log_off(self, c):
        if not c.closed:
            for _ in range(3):
                if '■ Main ■' in cursor_line(c):
                    break
                c.send('Q\r')
                c.wait_quiet(0.8, 5)
        walk.say_goodbye(c)

    def node_free(self, mark):
        """Node 1 waits for a caller again (its status in node.dab, the first byte, is 0)."""
        with open(self.node_dab, 'rb') as f:
            return f.read(1) == b'\0'

    def node_text(self, secs):
        return 'node 1 waiting for a caller %.2f s after the hang-up' % secs


walk.run(Synchronet())
