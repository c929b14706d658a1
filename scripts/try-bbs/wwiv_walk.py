#!/usr/bin/python3
"""One launch mode of the door under a running WWIV, walked by a scripted telnet caller.

usage: wwiv_walk.py BED MODE CHAIN MONITOR-BIN DOOR-BIN LOG SOCK
  BED          the bed's directory (its bbsclient.py and call.py are used, wwivd must be up)
  MODE         a name for the table (STDIO, SOCKET)
  CHAIN        the chain's number at WWIV's chain prompt
  MONITOR-BIN  quorbel-monitor;  DOOR-BIN  the door (to tell its processes)
  LOG          the door log of node 1;  SOCK  the monitor socket of node 1
The bed's caller has a minute left, which the time limit's step waits out.
Run inside wwivd's network namespace. Prints one line per step: MODE<TAB>STEP<TAB>PASS|FAIL<TAB>detail."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walk  # noqa: E402
from walk import MENU  # noqa: E402

BED, MODE, CHAIN, MONITOR, DOOR, LOG, SOCK = sys.argv[1:8]
sys.path.insert(0, BED)
from bbsclient import Client  # noqa: E402  (the bed's scripted caller)
from call import logon, main_menu_line  # noqa: E402

CHAINS = 'Which Chain'


class Wwiv(walk.Host):
    mode, door, monitor, sock, log, records = MODE, DOOR, MONITOR, SOCK, LOG, os.path.join(BED, 'records')
    caller = 'Carl Caller'
    bbs = "WWIV's chain prompt"
    console = os.path.join(BED, 'logs', 'wwivd-console.log')
    client = walk.stamped(Client, 'all')
    if MODE != 'STDIO':
        # WWIV kills the door at once when the caller hangs up: no end line (the README says so)
        ends = ['quit', "sysop's hang-up", 'out of time']

    def to_door(self, name, timed):
        c = self.client('127.0.0.1', 2323, name)
        if not logon(c, 'Carl Caller', 'CALL42', log=lambda s: None):
            return c, False
        c.send('.')
        c.wait_for(CHAINS, 5)
        c.send(CHAIN + '\r')
        return c, c.wait_for(MENU, 30)

    def at_bbs(self, c):
        return CHAINS in c.screen.display[c.screen.cursor.y] or main_menu_line(c)

    def log_off(self, c):
        if not c.closed:
            if CHAINS in c.text():
                c.send('Q')
                c.wait_quiet(0.8, 5)
        walk.say_goodbye(c)

    def node_mark(self):
        return os.path.getsize(self.console)

    def node_free(self, mark):
        with open(self.console, 'rb') as f:
            f.seek(mark)
            return re.search(rb'Node #\d+ exited', f.read())

    def node_text(self, secs):
        return 'wwivd: node exited %.2f s after the hang-up' % secs

    def time_detail(self, c, off):
        """WWIV clears the screen when the door is gone: the text stood about 2 s before it."""
        j = c.all.find(b'\x1b[2J', off)
        if j < 0:
            return False, '; WWIV never cleared the screen'
        dt = c.arrived(j) - c.arrived(off)
        return 1.5 <= dt <= 4.0, ', WWIV cleared %.2f s later' % dt


walk.run(Wwiv())
