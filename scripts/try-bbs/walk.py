"""What every BBS walk shares: the steps of a launch mode (run), the table's rows, the door's
processes, the sysop's monitor, the time limit as the caller sees it, and the door log. Each BBS's
walk (wwiv_walk.py, synchronet_walk.py, enigma_walk.py) brings the BBS's side as a Host: logging
on, reaching the door, telling the BBS's prompts and when its node is free."""
import fcntl
import os
import pty
import re
import select
import struct
import sys
import termios
import time

import pyte

MENU = 'Make your selection'
OUT_OF_TIME = b'You ran out of time!'
failed = False


def row(mode, step, ok, detail='', caller=None, records=None):
    """One line of the table: MODE<TAB>STEP<TAB>PASS|FAIL<TAB>detail. A failed step with a
    caller keeps the caller's screen in records/try-MODE-STEP.txt."""
    global failed
    failed |= not ok
    if not ok and caller is not None and records:
        os.makedirs(records, exist_ok=True)
        name = re.sub(r'[^A-Za-z0-9.-]+', '_', 'try-%s-%s' % (mode, step))
        with open(os.path.join(records, name + '.txt'), 'w') as f:
            f.write('\n'.join(caller.screen.display) + '\n')
        detail += ' (screen in %s.txt)' % name
    print('%s\t%s\t%s\t%s' % (mode, step, 'PASS' if ok else 'FAIL', detail), flush=True)


def page_prompt(text):
    """The listing's prompt under a page: more pages to come, or the last one."""
    return '(Q)uit:' in text or 'Press <ENTER>' in text


def wait_text(c, test, secs):
    """Pumps the caller c until test(its screen's text) holds; False after secs."""
    end = time.time() + secs
    while time.time() < end and not c.closed:
        if test(c.text()):
            return True
        c.pump(0.1)
    return test(c.text())


def stamped(client_class, buffer_name):
    """A caller class that notes when each chunk of the caller's bytes arrived: chunks holds
    (seconds since the epoch, offset in the buffer named buffer_name, bytes)."""
    class Stamped(client_class):
        def __init__(self, *a, **k):
            self.chunks = []
            super().__init__(*a, **k)

        def _feed(self, data):
            buf = getattr(self, buffer_name)
            n = len(buf)
            super()._feed(data)
            buf = getattr(self, buffer_name)
            if len(buf) > n:
                self.chunks.append((time.time(), n, bytes(buf[n:])))

        def arrived(self, offset):
            """When the byte at offset arrived."""
            return next(t for t, o, b in self.chunks if o <= offset < o + len(b))
    return Stamped


def doors(door_bin):
    """pids of door_bin running in this network namespace (a bed may run the BBS in one of its own)"""
    me, exe, out = os.readlink('/proc/self/ns/net'), os.path.realpath(door_bin), []
    for p in os.listdir('/proc'):
        if p.isdigit():
            try:
                if os.readlink('/proc/%s/ns/net' % p) == me and os.path.realpath('/proc/%s/exe' % p) == exe:
                    out.append(int(p))
            except OSError:
                pass
    return out


def wait_gone(door_bin, secs):
    """Seconds until no door_bin runs, or None after secs."""
    t0 = time.time()
    while time.time() - t0 < secs:
        if not doors(door_bin):
            return time.time() - t0
        time.sleep(0.05)
    return None


def wait_until(test, secs, step=0.1):
    """Seconds until test() holds, or None after secs."""
    t0 = time.time()
    while time.time() - t0 < secs:
        if test():
            return time.time() - t0
        time.sleep(step)
    return None


class Monitor:
    """quorbel-monitor on a pseudo-terminal of 80x25, its screen read by pyte."""

    def __init__(self, monitor_bin, sock):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.environ['TERM'] = 'ansi'
            os.execv(monitor_bin, ['quorbel-monitor', sock])
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack('HHHH', 25, 80, 0, 0))
        self.screen = pyte.Screen(80, 25)
        self.stream = pyte.ByteStream(self.screen)

    def pump(self, secs):
        end = time.time() + secs
        while time.time() < end:
            r, _, _ = select.select([self.fd], [], [], 0.1)
            if r:
                try:
                    d = os.read(self.fd, 65536)
                except OSError:
                    return
                if not d:
                    return
                self.stream.feed(d)

    def shows(self, text):
        return any(text in line for line in self.screen.display)

    def save(self, path):
        with open(path, 'w') as f:
            f.write('\n'.join(self.screen.display) + '\n')

    def alt_h(self):
        self.fd and os.write(self.fd, b'\x1bh')

    def finish(self):
        """The monitor's exit status after it saw the door go (None: killed after 3 s)."""
        self.pump(1)
        st = None
        for _ in range(30):
            w, st = os.waitpid(self.pid, os.WNOHANG)
            if w:
                break
            time.sleep(0.1)
        else:
            os.kill(self.pid, 9)
            os.waitpid(self.pid, 0)
            st = None
        os.close(self.fd)
        return (st >> 8) if st is not None else None


def told_out_of_time(c, data, limit):
    """Waits up to limit seconds for the out-of-time text in the caller's bytes (data: the
    caller's telnet-free buffer). Returns (offset or -1, the screen line that holds the text,
    whether the text stands on a line of its own)."""
    t0 = time.time()
    while OUT_OF_TIME not in data() and time.time() - t0 < limit and not c.closed:
        c.pump(0.05)
    off = bytes(data()).find(OUT_OF_TIME)
    if off < 0:
        return -1, '', False
    line = next((l.strip() for l in c.screen.display if 'You ran out of time!' in l), '')
    return off, line, line in ('You ran out of time!', 'You ran out of time!  Returning to BBS!')


class DoorLog:
    """The door log from the moment the walk began."""

    def __init__(self, path):
        self.path = path
        self.start = os.path.getsize(path) if os.path.exists(path) else 0

    def lines(self):
        if not os.path.exists(self.path):
            return []
        with open(self.path, 'rb') as f:
            f.seek(self.start)
            return f.read().decode('latin-1').splitlines()

    def check(self, mode, caller, calls, want_ends):
        """A row: calls start lines (for caller, or anyone when None) and end reasons want_ends,
        in order; the lines follow the table as comments."""
        lines = self.lines()
        starts = [l for l in lines if ' start: caller "%s' % (caller or '') in l]
        ends = [re.sub(r'.* end: ([^,]*),.*', r'\1', l) for l in lines if ' end: ' in l]
        row(mode, 'DOOR_LOG', len(starts) == calls and ends == want_ends,
            '%d start lines, ends: %s (expected %d and %s)'
            % (len(starts), ', '.join(ends) or 'none', calls, ', '.join(want_ends)))
        for l in lines:
            print('#\t' + l)


def say_goodbye(c):
    """At the main menu of a BBS whose O logs off and asks to be sure (Synchronet, WWIV): O,
    Y, and the line closed."""
    if not c.closed:
        c.send('O')
        c.wait_quiet(0.8, 5)
        c.send('Y')
        c.pump(2)
    c.close()


class Host:
    """What a BBS's walk brings to the steps below. A walk sets the fields and overrides the
    methods whose BBS differs from the default."""
    mode = door = monitor = sock = log = records = None
    buffer = 'all'          # the caller's telnet-free bytes: the name of its buffer
    caller = None           # the caller's name in the door log's start lines (None: anyone)
    alt_h = 'back'          # what the sysop's Alt-H gives the caller: 'back' at the BBS or 'hang-up'
    ends = ['quit', 'hang-up', "sysop's hang-up", 'out of time']  # the door log's end lines
    bbs = 'the BBS'         # where the caller is when the door has ended, for the table

    def to_door(self, name, timed):
        """A caller, logged on, in the door's menu (timed: the launch with 1 minute);
        returns (caller, whether the door's menu came)."""
        raise NotImplementedError

    def at_bbs(self, c):
        raise NotImplementedError

    def log_off(self, c):
        raise NotImplementedError

    def node_mark(self):
        """Something node_free can tell the time after it by."""
        return None

    def node_free(self, mark):
        raise NotImplementedError

    def node_text(self, secs):
        return 'node 1 free %.2f s after the hang-up' % secs

    def time_detail(self, c, off):
        """More for the time limit's row once the door is gone: (ok, text)."""
        return True, ''

    def back_at_bbs(self, c, secs):
        end = time.time() + secs
        while time.time() < end and not c.closed:
            c.pump(0.2)
            if self.at_bbs(c):
                return True
        return False

    def row(self, step, ok, detail='', c=None):
        row(self.mode, step, ok, detail, c, self.records)


def run(h):
    """The walk's steps for one launch mode, a row each; exits 1 when one failed."""
    log = DoorLog(h.log)
    os.makedirs(h.records, exist_ok=True)

    # 1. the menu, a listing page, Q back to the menu, Q back to the BBS
    c, ok = h.to_door('try-%s-menu' % h.mode, False)
    h.row('menu', ok, 'door menu' if ok else 'no door menu', c)
    if ok:
        c.send('O')
        ok = wait_text(c, lambda t: 'Mail Traffic' in t, 10) and wait_text(c, page_prompt, 5)
        h.row('listing (O)', ok, ' '.join(c.screen.display[0].split()) if ok else 'no listing page', c)
        c.send('Q')
        c.pump(0.3)
        ok = wait_text(c, lambda t: MENU in t, 10)
        h.row('Q to menu', ok, '' if ok else 'menu not back', c)
        c.send('Q')
        ok = h.back_at_bbs(c, 10)
        h.row('Q to BBS', ok, 'at %s' % h.bbs if ok else 'not back at %s' % h.bbs, c)
        gone = wait_gone(h.door, 2)
        h.row('door ended', gone is not None, 'gone' if gone is not None else 'door still running: %s' % doors(h.door))
    h.log_off(c)
    time.sleep(1)

    # 2. the caller hangs up inside the door: the door gone within 2 s, the node free
    c, ok = h.to_door('try-%s-hangup' % h.mode, False)
    if not ok:
        h.row('hang-up', False, 'no door menu', c)
    else:
        c.pump(1.5)
        mark = h.node_mark()
        pids = doors(h.door)
        c.sock.close()
        th = time.time()
        gone = wait_gone(h.door, 5)
        h.row('hang-up: door gone', bool(pids) and gone is not None and gone <= 2.0,
              'door %s gone %.2f s after the hang-up' % (pids, gone) if gone is not None
              else 'door %s still running after 5 s' % doors(h.door))
        free = wait_until(lambda: h.node_free(mark), 15)
        h.row('hang-up: node free', free is not None,
              h.node_text(time.time() - th) if free is not None else 'node not free 15 s after the hang-up')
        c.close()
    time.sleep(1)

    # 3. the sysop's Alt-H through quorbel-monitor: the caller hung up or back at the BBS, as
    #    the README says for this BBS
    c, ok = h.to_door('try-%s-alth' % h.mode, False)
    if not ok:
        h.row("sysop's Alt-H", False, 'no door menu', c)
    else:
        c.pump(1)
        m = Monitor(h.monitor, h.sock)
        m.pump(1.5)
        shown = m.shows(MENU)
        m.save(os.path.join(h.records, 'try-%s-monitor.txt' % h.mode))
        m.alt_h()
        t0 = time.time()
        back = h.back_at_bbs(c, 10)
        while not back and not c.closed and time.time() - t0 < 10:
            c.pump(0.2)
        gone = wait_gone(h.door, 3)
        st = m.finish()
        got = 'hang-up' if c.closed and not back else 'back' if back else 'neither'
        h.row("sysop's Alt-H", shown and got == h.alt_h and gone is not None,
              'monitor showed the door: %s; the caller %s; door gone: %s; monitor exit %s'
              % (shown, {'hang-up': 'was hung up', 'back': 'is back at ' + h.bbs, 'neither': 'is stuck'}[got],
                 gone is not None, st if st is not None else 'killed'), c)
        h.log_off(c)
    time.sleep(1)

    # 4. the time limit (1 minute): the caller told on a line of its own, the door gone about
    #    2 s later (time to read it), the caller back at the BBS
    c, ok = h.to_door('try-%s-time' % h.mode, True)
    if not ok:
        h.row('time limit', False, 'no door menu', c)
    else:
        tmenu = time.time()
        off, line, own = told_out_of_time(c, lambda: getattr(c, h.buffer), 100)
        if off < 0:
            h.row('time limit', False, 'no out-of-time text after %.0f s' % (time.time() - tmenu), c)
        else:
            ttext = c.arrived(off)
            gone = wait_gone(h.door, 10)
            dt = time.time() - ttext
            back = h.back_at_bbs(c, 10)
            more, detail = h.time_detail(c, off)
            h.row('time limit', own and gone is not None and 1.5 <= dt <= 4.0 and back and more,
                  'told %.0f s after the menu, line %r, door gone %.2f s later, back at %s: %s%s'
                  % (ttext - tmenu, line, dt, h.bbs, back, detail), c)
        h.log_off(c)
    time.sleep(1)

    # 5. the door log: the start and end of every call above
    log.check(h.mode, h.caller, 4, h.ends)
    sys.exit(1 if failed else 0)
