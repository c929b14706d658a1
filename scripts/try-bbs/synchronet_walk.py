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
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walk  # noqa: E402
from walk import MENU  # noqa: E402

BED, MODE, PROGRAM, TIME_PROGRAM, ALT_H, MONITOR, DOOR, LOG, SOCK = sys.argv[1:10]
sys.path.insert(0, BED)
from bbsclient import Client  # noqa: E402  (the bed's scripted caller)

TClient = walk.stamped(Client, 'all')
NODE_DAB = os.path.join(BED, 'bbs', 'ctrl', 'node.dab')
USER, PASSWORD = 'Bob Caller', 'Harbour9Lights'
RECORDS = os.path.join(BED, 'records')
RULES = [  # (pattern on the cursor's line, answer) on the way from Login: to the main menu
    (r'unread mail|new messages|\[Yes\] No', 'N'),
    (r'bulletin', 'Q\r'),
    (r'Hm/End/Quit', 'Q'),
]


def row(step, ok, detail='', c=None):
    walk.row(MODE, step, ok, detail, c, RECORDS)


def cursor_line(c):
    return c.screen.display[c.screen.cursor.y]


def at_bbs(c):
    """The cursor on Synchronet's program list prompt or its main menu."""
    line = cursor_line(c)
    return re.match(r'\s*Which,? (or )?Quit', line) or '■ Main ■' in line


def back_at_bbs(c, secs):
    end = time.time() + secs
    while time.time() < end and not c.closed:
        c.pump(0.2)
        if at_bbs(c):
            return True
    return False


def logon(c):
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


def pick(c, name):
    """At a numbered list ("N: name" or "N │ name"), type the number of name. Synchronet takes a number that
    no longer one could start at once; Enter ends a longer one."""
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


def to_door(name, program):
    walk.wait_until(node_waiting, 30)  # node 1 again, whose door log the walk reads
    c = TClient('127.0.0.1', 2741, name, logdir=RECORDS)
    if not logon(c):
        return c, False
    c.send('X')
    c.wait_quiet(1.0, 8)
    if not pick(c, 'Quorbel'):
        return c, False
    c.wait_quiet(1.0, 8)
    if not pick(c, program):
        return c, False
    return c, c.wait_for(MENU, 30)


def log_off(c):
    if not c.closed:
        for _ in range(3):
            if '■ Main ■' in cursor_line(c):
                break
            c.send('Q\r')
            c.wait_quiet(0.8, 5)
        c.send('O')
        c.wait_quiet(0.8, 5)
        c.send('Y')
        c.pump(2)
    c.close()


def node_waiting():
    """Node 1 waits for a caller again (its status in node.dab, the first byte, is 0)."""
    with open(NODE_DAB, 'rb') as f:
        return f.read(1) == b'\0'


log = walk.DoorLog(LOG)

# 1. the menu, a listing page, Q back to the menu, Q back to the BBS
c, ok = to_door('try-%s-menu' % MODE, PROGRAM)
row('menu', ok, 'door menu' if ok else 'no door menu', c)
if ok:
    c.send('O')
    ok = c.wait_for('Mail Traffic', 10) and walk.wait_text(c, walk.page_prompt, 5)
    row('listing (O)', ok, ' '.join(c.screen.display[0].split()) if ok else 'no listing page', c)
    c.send('Q')
    c.pump(0.3)
    ok = c.wait_for(MENU, 10)
    row('Q to menu', ok, '' if ok else 'menu not back', c)
    c.send('Q')
    ok = back_at_bbs(c, 10)
    row('Q to BBS', ok, cursor_line(c).strip() if ok else 'not back at the BBS', c)
    gone = walk.wait_gone(DOOR, 2)
    row('door ended', gone is not None, 'gone' if gone is not None else 'door still running: %s' % walk.doors(DOOR))
log_off(c)
time.sleep(1)

# 2. the caller hangs up inside the door
c, ok = to_door('try-%s-hangup' % MODE, PROGRAM)
if not ok:
    row('hang-up', False, 'no door menu', c)
else:
    c.pump(1.5)
    pids = walk.doors(DOOR)
    c.sock.close()
    th = time.time()
    gone = walk.wait_gone(DOOR, 5)
    row('hang-up: door gone', bool(pids) and gone is not None and gone <= 2.0,
        'door %s gone %.2f s after the hang-up' % (pids, gone) if gone is not None
        else 'door %s still running after 5 s' % walk.doors(DOOR))
    free = walk.wait_until(node_waiting, 15)
    row('hang-up: node free', free is not None,
        'node 1 waiting for a caller %.2f s after the hang-up' % (time.time() - th) if free is not None
        else 'node 1 not free 15 s after the hang-up')
    c.close()
time.sleep(1)

# 3. the sysop's Alt-H through quorbel-monitor
c, ok = to_door('try-%s-alth' % MODE, PROGRAM)
if not ok:
    row("sysop's Alt-H", False, 'no door menu', c)
else:
    c.pump(1)
    m = walk.Monitor(MONITOR, SOCK)
    m.pump(1.5)
    shown = m.shows(MENU)
    m.save(os.path.join(RECORDS, 'try-%s-monitor.txt' % MODE))
    m.alt_h()
    t0 = time.time()
    back = back_at_bbs(c, 10)
    while not c.closed and time.time() - t0 < 10:
        c.pump(0.2)
    gone = walk.wait_gone(DOOR, 3)
    st = m.finish()
    got = 'hang-up' if c.closed and not back else 'back' if back else 'neither'
    row("sysop's Alt-H", shown and got == ALT_H and gone is not None,
        'monitor showed the door: %s; the caller %s; door gone: %s; monitor exit %s'
        % (shown, {'hang-up': 'was hung up', 'back': 'is back at the BBS', 'neither': 'is stuck'}[got],
           gone is not None, st if st is not None else 'killed'), c)
    log_off(c)
time.sleep(1)

# 4. the time limit (Maximum Time 1 minute): the caller told on a line of its own, the door
#    gone about 2 s later, the caller back at the BBS
c, ok = to_door('try-%s-time' % MODE, TIME_PROGRAM)
if not ok:
    row('time limit', False, 'no door menu', c)
else:
    tmenu = time.time()
    off, line, own = walk.told_out_of_time(c, lambda: c.all, 100)
    if off < 0:
        row('time limit', False, 'no out-of-time text after %.0f s' % (time.time() - tmenu), c)
    else:
        ttext = c.arrived(off)
        gone = walk.wait_gone(DOOR, 10)
        dt = time.time() - ttext
        back = back_at_bbs(c, 10)
        row('time limit', own and gone is not None and 1.5 <= dt <= 4.0 and back,
            'told %.0f s after the menu, line %r, door gone %.2f s later, back at the BBS: %s'
            % (ttext - tmenu, line, dt, back), c)
    log_off(c)
time.sleep(1)

# 5. the door log: the start and end of every call above
log.check(MODE, USER, 4, ['quit', 'hang-up', "sysop's hang-up", 'out of time'])
walk.done()
