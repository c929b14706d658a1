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

TClient = walk.stamped(Caller, 'data')
ENIGMA_LOG = os.path.join(BED, 'bbs', 'logs', 'enigma-bbs.log')
DOORS_MENU = 'Doors Menu'
PROMPT = '...cmd:'
USER, PASSWORD = 'tester', 'Zebra-Lamp-77'


def row(step, ok, detail='', c=None):
    walk.row(MODE, step, ok, detail, c, os.path.join(BED, 'records'))


def at_prompt(c, menu):
    """The cursor stands on the command prompt of menu (Main Menu, Doors Menu): its name is in
    the line above the prompt."""
    y = c.screen.cursor.y
    return PROMPT in c.screen.display[y] and y > 0 and menu in c.screen.display[y - 1]


def wait_prompt(c, menu, secs):
    end = time.time() + secs
    while time.time() < end and not c.closed:
        if at_prompt(c, menu):
            return True
        c.pump(0.1)
    return at_prompt(c, menu)


def logon(c):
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
        t = c.text()
        if 'newscan?' in t:
            c.send('\x1b[C')
            c.pump(0.3)
        c.send('\r')
    return False


def to_door(name, command):
    c = TClient(name=name)
    if not logon(c):
        return c, False
    c.send('D\r')
    if not wait_prompt(c, DOORS_MENU, 10):
        return c, False
    c.send(command + '\r')
    return c, c.wait_screen(MENU, 30)


def log_off(c):
    if not c.closed:
        c.send('Q\r')
        c.wait_quiet(0.8, 5)
        c.send('G\r')
        c.pump(2)
    c.close()


def enigma_log_size():
    return os.path.getsize(ENIGMA_LOG)


def node_freed(since):
    with open(ENIGMA_LOG, 'rb') as f:
        f.seek(since)
        return re.search(rb'"Client disconnected from node 1"', f.read())


log = walk.DoorLog(LOG)

# 1. the menu, a listing page, Q back to the menu, Q back to the BBS
c, ok = to_door('try-%s-menu' % MODE, COMMAND)
row('menu', ok, 'door menu' if ok else 'no door menu', c)
if ok:
    c.send('O')
    ok = c.wait_screen('Mail Traffic', 10) and c.wait_screen(walk.page_prompt, 5)
    row('listing (O)', ok, ' '.join(c.screen.display[0].split()) if ok else 'no listing page', c)
    c.send('Q')
    c.pump(0.3)
    ok = c.wait_screen(MENU, 10)
    row('Q to menu', ok, '' if ok else 'menu not back', c)
    c.send('Q')
    ok = wait_prompt(c, DOORS_MENU, 10)
    row('Q to BBS', ok, "ENiGMA's doors menu" if ok else 'not back at the BBS', c)
    gone = walk.wait_gone(DOOR, 2)
    row('door ended', gone is not None, 'gone' if gone is not None else 'door still running: %s' % walk.doors(DOOR))
log_off(c)
time.sleep(1)

# 2. the caller hangs up inside the door
c, ok = to_door('try-%s-hangup' % MODE, COMMAND)
if not ok:
    row('hang-up', False, 'no door menu')
else:
    c.pump(1.5)
    since = enigma_log_size()
    pids = walk.doors(DOOR)
    c.sock.close()
    th = time.time()
    gone = walk.wait_gone(DOOR, 5)
    row('hang-up: door gone', bool(pids) and gone is not None and gone <= 2.0,
        'door %s gone %.2f s after the hang-up' % (pids, gone) if gone is not None
        else 'door %s still running after 5 s' % walk.doors(DOOR))
    free = walk.wait_until(lambda: node_freed(since), 10)
    row('hang-up: node free', free is not None,
        'ENiGMA: node 1 freed %.2f s after the hang-up' % (time.time() - th) if free is not None
        else 'ENiGMA logged no disconnect in 10 s')
    c.close()
time.sleep(1)

# 3. the sysop's Alt-H through quorbel-monitor: ENiGMA½ cannot be asked to hang up, so the
#    caller is back at its doors menu (as the README says)
c, ok = to_door('try-%s-alth' % MODE, COMMAND)
if not ok:
    row("sysop's Alt-H", False, 'no door menu')
else:
    c.pump(1)
    m = walk.Monitor(MONITOR, SOCK)
    m.pump(1.5)
    shown = m.shows(MENU)
    m.save(os.path.join(BED, 'records', 'try-%s-monitor.txt' % MODE))
    m.alt_h()
    ok = wait_prompt(c, DOORS_MENU, 10)
    gone = walk.wait_gone(DOOR, 3)
    st = m.finish()
    row("sysop's Alt-H", shown and ok and gone is not None,
        'monitor showed the door: %s; caller back at the doors menu: %s; door gone: %s; monitor exit %s'
        % (shown, ok, gone is not None, st if st is not None else 'killed'))
    log_off(c)
time.sleep(1)

# 4. the time limit (1 minute in the drop file): the caller told on a line of its own, and
#    the door gone about 2 s later
c, ok = to_door('try-%s-time' % MODE, TIME_COMMAND)
if not ok:
    row('time limit', False, 'no door menu')
else:
    tmenu = time.time()
    off, line, own = walk.told_out_of_time(c, lambda: c.data, 100)
    if off < 0:
        row('time limit', False, 'no out-of-time text after %.0f s' % (time.time() - tmenu))
    else:
        ttext = c.arrived(off)
        gone = walk.wait_gone(DOOR, 10)
        dt = time.time() - ttext
        back = wait_prompt(c, DOORS_MENU, 10)
        row('time limit', own and gone is not None and 1.5 <= dt <= 4.0 and back,
            'told %.0f s after the menu, line %r, door gone %.2f s later, back at the doors menu: %s'
            % (ttext - tmenu, line, dt, back))
    log_off(c)
time.sleep(1)

# 5. the door log: the start and end of every call above (the caller's name differs by drop
#    file: DORINFO has ENiGMA's user name, the others the real name)
log.check(MODE, None, 4, ['quit', 'hang-up', "sysop's hang-up", 'out of time'])
walk.done()
