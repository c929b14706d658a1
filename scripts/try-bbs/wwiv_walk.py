#!/usr/bin/python3
"""One launch mode of the door under a running WWIV, walked by a scripted telnet caller.

usage: wwiv_walk.py BED MODE CHAIN MONITOR-BIN DOOR-BIN LOG SOCK
  BED          the bed's directory (its bbsclient.py and call.py are used, wwivd must be up)
  MODE         a name for the table (STDIO, SOCKET)
  CHAIN        the chain's number at WWIV's chain prompt
  MONITOR-BIN  quorbel-monitor;  DOOR-BIN  the door (to tell its processes)
  LOG          the door log of node 1;  SOCK  the monitor socket of node 1
Run inside wwivd's network namespace. Prints one line per step: MODE<TAB>STEP<TAB>PASS|FAIL<TAB>detail."""
import os, re, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walk  # noqa: E402
from walk import MENU  # noqa: E402

BED, MODE, CHAIN, MONITOR, DOOR, LOG, SOCK = sys.argv[1:8]
sys.path.insert(0, BED)
from bbsclient import Client  # noqa: E402  (the bed's scripted caller)
from call import logon, main_menu_line  # noqa: E402

TClient = walk.stamped(Client, 'all')

CHAINS = 'Which Chain'
CONSOLE = os.path.join(BED, 'logs', 'wwivd-console.log')


def row(step, ok, detail=''):
    walk.row(MODE, step, ok, detail)


def log_off(c):
    """from the chain prompt or the main menu: log off, hang up"""
    if not c.closed:
        if CHAINS in c.text():
            c.send('Q')
            c.wait_quiet(0.8, 5)
        c.send('O')
        c.wait_quiet(0.8, 5)
        c.send('Y')
        c.pump(2)
    c.close()


def to_door(name):
    c = TClient('127.0.0.1', 2323, name)
    if not logon(c, 'Carl Caller', 'CALL42', log=lambda s: None):
        return c, False
    c.send('.')
    c.wait_for(CHAINS, 5)
    c.send(CHAIN + '\r')
    return c, c.wait_for(MENU, 30)


def back_at_bbs(c, timeout):
    end = time.time() + timeout
    while time.time() < end and not c.closed:
        c.pump(0.2)
        y = c.screen.cursor.y
        if CHAINS in c.screen.display[y] or main_menu_line(c):
            return True
    return False


def wait_gone(secs):
    t0 = time.time()
    while time.time() - t0 < secs:
        if not doors():
            return time.time() - t0
        time.sleep(0.05)
    return None


log = walk.DoorLog(LOG)

# 1. the menu, a listing page, Q back to the menu, Q back to the BBS
c, ok = to_door('try-%s-menu' % MODE)
row('menu', ok, 'door menu' if ok else 'no door menu')
if ok:
    c.send('O')
    ok = c.wait_for('Mail Traffic', 10) and walk.wait_text(c, walk.page_prompt, 5)
    row('listing (O)', ok, ' '.join(c.screen.display[0].split()) if ok else 'no listing page')
    c.send('Q')
    c.pump(0.3)
    ok = c.wait_for(MENU, 10)
    row('Q to menu', ok, '' if ok else 'menu not back')
    c.send('Q')
    ok = back_at_bbs(c, 10)
    row('Q to BBS', ok, 'chain prompt' if ok else 'not back at the BBS')
    gone = walk.wait_gone(DOOR, 2)
    row('door ended', gone is not None, 'gone' if gone is not None else 'door still running: %s' % walk.doors(DOOR))
log_off(c)
time.sleep(1)


def node_exited(since):
    with open(CONSOLE, 'rb') as f:
        f.seek(since)
        return re.search(rb'Node #\d+ exited', f.read())


# 2. the caller hangs up inside the door
c, ok = to_door('try-%s-hangup' % MODE)
if not ok:
    row('hang-up', False, 'no door menu')
else:
    c.pump(1.5)
    consolepos = os.path.getsize(CONSOLE)
    pids = walk.doors(DOOR)
    c.sock.close()
    th = time.time()
    gone = walk.wait_gone(DOOR, 5)
    row('hang-up: door gone', bool(pids) and gone is not None and gone <= 2.0,
        'door %s gone %.2f s after the hang-up' % (pids, gone) if gone is not None
        else 'door %s still running after 5 s' % walk.doors(DOOR))
    free = walk.wait_until(lambda: node_exited(consolepos), 10 - (time.time() - th))
    free = time.time() - th if free is not None else None
    row('hang-up: node free', free is not None,
        "wwivd: node exited %.2f s after the hang-up" % free if free is not None else 'wwivd saw no node exit in 10 s')
    c.close()
time.sleep(1)

# 3. the sysop's Alt-H through quorbel-monitor
c, ok = to_door('try-%s-alth' % MODE)
if not ok:
    row("sysop's Alt-H", False, 'no door menu')
else:
    c.pump(1)
    m = walk.Monitor(MONITOR, SOCK)
    m.pump(1.5)
    shown = m.shows(MENU)
    m.save(os.path.join(BED, 'records', 'try-%s-monitor.txt' % MODE))
    m.alt_h()
    ok = back_at_bbs(c, 10)
    gone = walk.wait_gone(DOOR, 3)
    st = m.finish()
    row("sysop's Alt-H", shown and ok and gone is not None,
        'monitor showed the door: %s; caller back at the BBS: %s; door gone: %s; monitor exit %s'
        % (shown, ok, gone is not None, st if st is not None else 'killed'))
    log_off(c)
time.sleep(1)

# 4. the time limit: the caller told on a line of its own, about 2 s before WWIV clears the screen
c, ok = to_door('try-%s-time' % MODE)
if not ok:
    row('time limit', False, 'no door menu')
else:
    tmenu = time.time()
    off, line, own = walk.told_out_of_time(c, lambda: c.all, 200)
    if off < 0:
        row('time limit', False, 'no out-of-time text after %.0f s' % (time.time() - tmenu))
    else:
        ttext = c.arrived(off)
        end = time.time() + 10
        j = -1
        while time.time() < end and not c.closed:
            c.pump(0.05)
            j = c.all.find(b'\x1b[2J', off)
            if j >= 0:
                break
        if j < 0:
            row('time limit', False, 'text on its own line: %s; WWIV never cleared the screen' % own)
        else:
            dt = c.arrived(j) - ttext
            row('time limit', own and 1.5 <= dt <= 4.0,
                'told %.0f s after the menu, line %r, WWIV cleared %.2f s later' % (ttext - tmenu, line, dt))
        back_at_bbs(c, 5)
    log_off(c)
time.sleep(1)

# 5. the door log: the start and end of every call above
want = ['quit', 'hang-up', "sysop's hang-up", 'out of time']
if MODE != 'STDIO':
    want.remove('hang-up')      # WWIV kills the door at once: no end line (the README says so)
log.check(MODE, 'Carl Caller', 4, want)
walk.done()
