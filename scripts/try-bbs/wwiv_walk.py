#!/usr/bin/python3
"""One launch mode of the door under a running WWIV, walked by a scripted telnet caller.

usage: wwiv_walk.py BED MODE CHAIN MONITOR-BIN DOOR-BIN LOG SOCK
  BED          the bed's directory (its bbsclient.py and call.py are used, wwivd must be up)
  MODE         a name for the table (STDIO, SOCKET)
  CHAIN        the chain's number at WWIV's chain prompt
  MONITOR-BIN  quorbel-monitor;  DOOR-BIN  the door (to tell its processes)
  LOG          the door log of node 1;  SOCK  the monitor socket of node 1
Run inside wwivd's network namespace. Prints one line per step: MODE<TAB>STEP<TAB>PASS|FAIL<TAB>detail."""
import os, pty, re, select, sys, time, fcntl, termios, struct
import pyte

BED, MODE, CHAIN, MONITOR, DOOR, LOG, SOCK = sys.argv[1:8]
sys.path.insert(0, BED)
from call import TClient, logon, main_menu_line  # noqa: E402  (the bed's scripted caller)

MENU = 'Make your selection'
CHAINS = 'Which Chain'
OUT_OF_TIME = b'You ran out of time!'
CONSOLE = os.path.join(BED, 'logs', 'wwivd-console.log')
failed = False


def row(step, ok, detail=''):
    global failed
    failed |= not ok
    print('%s\t%s\t%s\t%s' % (MODE, step, 'PASS' if ok else 'FAIL', detail), flush=True)


def doors():
    """pids of the door running in this network namespace (the bed's)"""
    me, exe, out = os.readlink('/proc/self/ns/net'), os.path.realpath(DOOR), []
    for p in os.listdir('/proc'):
        if p.isdigit():
            try:
                if os.readlink('/proc/%s/ns/net' % p) == me and os.path.realpath('/proc/%s/exe' % p) == exe:
                    out.append(int(p))
            except OSError:
                pass
    return out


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


logpos = os.path.getsize(LOG) if os.path.exists(LOG) else 0

# 1. the menu, a listing page, Q back to the menu, Q back to the BBS
c, ok = to_door('try-%s-menu' % MODE)
row('menu', ok, 'door menu' if ok else 'no door menu')
if ok:
    c.send('O')
    ok = c.wait_for('Mail Traffic', 10) and c.wait_for('Press <ENTER>', 5)
    row('listing (O)', ok, ' '.join(c.screen.display[0].split()) if ok else 'no listing page')
    c.send('Q')
    c.pump(0.3)
    ok = c.wait_for(MENU, 10)
    row('Q to menu', ok, '' if ok else 'menu not back')
    c.send('Q')
    ok = back_at_bbs(c, 10)
    row('Q to BBS', ok, 'chain prompt' if ok else 'not back at the BBS')
    gone = wait_gone(2)
    row('door ended', gone is not None, 'gone' if gone is not None else 'door still running: %s' % doors())
log_off(c)
time.sleep(1)

# 2. the caller hangs up inside the door
c, ok = to_door('try-%s-hangup' % MODE)
if not ok:
    row('hang-up', False, 'no door menu')
else:
    c.pump(1.5)
    consolepos = os.path.getsize(CONSOLE)
    pids = doors()
    c.sock.close()
    th = time.time()
    gone = wait_gone(5)
    row('hang-up: door gone', bool(pids) and gone is not None and gone <= 2.0,
        'door %s gone %.2f s after the hang-up' % (pids, gone) if gone is not None else 'door %s still running after 5 s' % doors())
    free = None
    while time.time() - th < 10:
        with open(CONSOLE, 'rb') as f:
            f.seek(consolepos)
            if re.search(rb'Node #\d+ exited', f.read()):
                free = time.time() - th
                break
        time.sleep(0.1)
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
    pid, fd = pty.fork()
    if pid == 0:
        os.environ['TERM'] = 'ansi'
        os.execv(MONITOR, ['quorbel-monitor', SOCK])
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack('HHHH', 25, 80, 0, 0))
    mscreen = pyte.Screen(80, 25)
    mstream = pyte.ByteStream(mscreen)

    def mpump(t):
        end = time.time() + t
        while time.time() < end:
            r, _, _ = select.select([fd], [], [], 0.1)
            if r:
                try:
                    d = os.read(fd, 65536)
                except OSError:
                    return
                if not d:
                    return
                mstream.feed(d)
    mpump(1.5)
    shown = any(MENU in l for l in mscreen.display)
    with open(os.path.join(BED, 'records', 'try-%s-monitor.txt' % MODE), 'w') as f:
        f.write('\n'.join(mscreen.display) + '\n')
    os.write(fd, b'\x1bh')
    ok = back_at_bbs(c, 10)
    gone = wait_gone(3)
    mpump(1)
    st = None
    for _ in range(30):
        w, st = os.waitpid(pid, os.WNOHANG)
        if w:
            break
        time.sleep(0.1)
    else:
        os.kill(pid, 9)
        os.waitpid(pid, 0)
    os.close(fd)
    row("sysop's Alt-H", shown and ok and gone is not None,
        'monitor showed the door: %s; caller back at the BBS: %s; door gone: %s; monitor exit %s'
        % (shown, ok, gone is not None, (st >> 8) if st is not None else 'killed'))
    log_off(c)
time.sleep(1)

# 4. the time limit: the caller told on a line of its own, about 2 s before WWIV clears the screen
c, ok = to_door('try-%s-time' % MODE)
if not ok:
    row('time limit', False, 'no door menu')
else:
    tmenu = time.time()
    while OUT_OF_TIME not in c.all and time.time() - tmenu < 200 and not c.closed:
        c.pump(0.05)
    off = c.all.find(OUT_OF_TIME)
    if off < 0:
        row('time limit', False, 'no out-of-time text after %.0f s' % (time.time() - tmenu))
    else:
        ttext = next(t for t, o, b in c.chunks if o <= off < o + len(b))
        line = c.screen.display[c.screen.cursor.y].strip()
        if not line.startswith('You ran out of time!'):
            line = next((l.strip() for l in c.screen.display if 'You ran out of time!' in l), '')
        own = line in ('You ran out of time!', 'You ran out of time!  Returning to BBS!')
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
            tj = next(t for t, o, b in c.chunks if o <= j < o + len(b))
            dt = tj - ttext
            row('time limit', own and 1.5 <= dt <= 4.0,
                'told %.0f s after the menu, line %r, WWIV cleared %.2f s later' % (ttext - tmenu, line, dt))
        back_at_bbs(c, 5)
    log_off(c)
time.sleep(1)

# 5. the door log: the start and end of every call above
with open(LOG, 'rb') as f:
    f.seek(logpos)
    lines = f.read().decode('latin-1').splitlines()
starts = [l for l in lines if ' start: caller "Carl Caller"' in l]
ends = [re.sub(r'.* end: ([^,]*),.*', r'\1', l) for l in lines if ' end: ' in l]
want = ['quit', 'hang-up', "sysop's hang-up", 'out of time']
if MODE != 'STDIO':
    want.remove('hang-up')      # WWIV kills the door at once: no end line (the README says so)
row('DOOR_LOG', len(starts) == 4 and ends == want,
    '%d start lines, ends: %s (expected 4 and %s)' % (len(starts), ', '.join(ends) or 'none', ', '.join(want)))
for l in lines:
    print('#\t' + l)
sys.exit(1 if failed else 0)
