#!/usr/bin/python3
"""One launch mode of the door under a running ENiGMA½, walked by a scripted telnet caller.

usage: enigma_walk.py BED MODE COMMAND TIME-COMMAND MONITOR-BIN DOOR-BIN LOG SOCK
  BED           the bed's directory (its bbsclient.py is used; ENiGMA½ must be up on 18888)
  MODE          a name for the table
  COMMAND       the doors menu's command that starts the mode as the README gives it
  TIME-COMMAND  the same with the drop file's minutes set to 1 (ENiGMA½ writes a fixed time)
  MONITOR-BIN   quorbel-monitor;  DOOR-BIN  the door (to tell its processes)
  LOG           the door log of node 1;  SOCK  the monitor socket of node 1
Prints one line per step: MODE<TAB>STEP<TAB>PASS|FAIL<TAB>detail."""
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walk  # noqa: E402
from walk import MENU  # noqa: E402

BED, MODE, COMMAND, TIME_COMMAND, MONITOR, DOOR, LOG, SOCK = sys.argv[1:9]
sys.path.insert(0, BED)
from bbsclient import Caller  # noqa: E402  (the bed's scripted caller)

PROMPT = '...cmd:'
USER, PASSWORD = 'tester', 'Zebra-Lamp-77'


def at_prompt(c, menu):
    """The cursor stands on the command prompt of menu (Main Menu, Doors Menu): its name is in
    the line above the prompt."""
    y = c.screen.cursor.y
    return PROMPT in c.screen.display[y] and y > 0 and menu in c.screen.display[y - 1]


class Enigma(walk.Host):
    mode, door, monitor, sock, log, records = MODE, DOOR, MONITOR, SOCK, LOG, os.path.join(BED, 'records')
    buffer = 'data'
    bbs = "ENiGMA's doors menu"
    # the caller's name in the door log differs by drop file (DORINFO has ENiGMA's user name,
    # the others the real name): any caller counts
    enigma_log = os.path.join(BED, 'bbs', 'logs', 'enigma-bbs.log')
    client = walk.stamped(Caller, 'data')

    def logon(self, c):
        """From the matrix to the main menu's prompt: the login form, then the log-on screens
        (Enter for each pause, Enter takes the onelinerz' focused "nah", no global new scan)."""
        if not c.wait_screen('log off', 15):
            return False
        c.send('\r')
        c.wait_quiet(1, 8)
        c.send(USER)
        c.pump(0.3)
        c.send('\t')
        c.pump(0.3)
        c.send(PASSWORD + '\r')
        for _ in range(15):
            c.wait_quiet(1.0, 10)
            if at_prompt(c, 'Main Menu'):
                return True
            if 'newscan?' in c.text():
                c.send('\x1b[C')
                c.pump(0.3)
            c.send('\r')
        return False

    def to_door(self, name, timed):
        c = self.client(name=name)
        if not self.logon(c):
            return c, False
        c.send('D\r')
        end = time.time() + 10
        while not self.at_bbs(c) and time.time() < end and not c.closed:
            c.pump(0.1)
        if not self.at_bbs(c):
            return c, False
        c.send((TIME_COMMAND if timed else COMMAND) + '\r')
        return c, c.wait_screen(MENU, 30)

    pressed = 0.0

    def at_bbs(self, c):
        """At the doors menu's prompt. ENiGMA½ may first show a screen that waits for a key
        (an achievement: "You've spent 10 minutes playing doors!"): a key once a second."""
        if 'smash your keyboard' in c.text() and time.time() - self.pressed > 1:
            c.send('\r')
            self.pressed = time.time()
        return at_prompt(c, 'Doors Menu')

    def log_off(self, c):
        if not c.closed:
            c.send('Q\r')
            c.wait_quiet(0.8, 5)
            c.send('G\r')
            c.pump(2)
        c.close()

    def node_mark(self):
        return os.path.getsize(self.enigma_log)

    def node_free(self, mark):
        with open(self.enigma_log, 'rb') as f:
            f.seek(mark)
            return re.search(rb'"Client disconnected from node 1"', f.read())

    def node_text(self, secs):
        return 'ENiGMA: node 1 freed %.2f s after the hang-up' % secs


walk.run(Enigma())
