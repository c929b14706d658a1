#!/usr/bin/python3
"""Puts the README's ENiGMA½ menu entry into a bed's doors menu, once for each launch mode the
README names, each with its own doors-menu command, and once more with the drop file's minutes
set to 1 by a preCmd (ENiGMA½ writes a fixed time; the walk's time limit needs a short one).

usage: enigma_menu.py MENU-FILE ENTRY-FILE SOCKET-LINES-FILE DOOR-BIN ONE-MINUTE MODE:COMMAND:FOLDER...
  ENTRY-FILE         the README's menu entry (doorQuorbel: { ... })
  SOCKET-LINES-FILE  the README's lines for io: socket (cmd, args, io), each "key: value"
  MODE               DOOR.SYS, DORINFO, DOOR32 or SOCKET; FOLDER the door folder it runs in
"/opt/quorbel/quorbel" (the program) becomes DOOR-BIN, "/opt/quorbel" the mode's folder, and
the sysop's monitor (DOOR_MONITOR, which the README says goes into env:) is added to env:."""
import re
import sys

menu_file, entry_file, socket_file, door_bin, one_minute = sys.argv[1:6]
modes = [m.split(':') for m in sys.argv[6:]]
entry = open(entry_file).read()
socket_lines = [l.strip() for l in open(socket_file) if l.strip()]
assert entry.startswith('doorQuorbel: {'), 'the README entry does not start with doorQuorbel: {'


def variant(mode, folder, command, minute):
    e = entry.replace('/opt/quorbel/quorbel', door_bin).replace('/opt/quorbel', folder)
    e = e.replace('doorQuorbel: {', 'doorQuorbel%s: {' % command, 1)
    if mode in ('DORINFO', 'DOOR32'):
        e = re.sub(r'dropFileType: \w+', 'dropFileType: ' + mode, e)
    if mode == 'SOCKET':
        for line in socket_lines:
            key = line.split(':', 1)[0]
            e, n = re.subn(r'(?m)^(\s*)%s: .*$' % key, lambda m: m.group(1) + line.replace(
                '/opt/quorbel', folder), e)
            assert n == 1, 'no %s in the README entry' % key
    e = re.sub(r'(?m)^(\s*)env: \{\n', lambda m: m.group(0) + m.group(1) + '    DOOR_MONITOR: %s/log/node%%N.sock\n'
               % folder, e)
    if minute:
        e = re.sub(r'(?m)^(\s*)config: \{\n', lambda m: m.group(0) + m.group(1)
                   + '    preCmd: %s\n' % one_minute + m.group(1) + '    preCmdArgs: [ "{dropFilePath}" ]\n', e)
    return '\n'.join('        ' + l if l else l for l in e.splitlines()) + '\n'


commands, entries = '', ''
for mode, command, folder in modes:
    for minute in (False, True):
        c = command + ('1' if minute else '')
        commands += ('                {\n                    value: { command: "%s" }\n'
                     '                    action: @menu:doorQuorbel%s\n                }\n' % (c, c))
        entries += variant(mode, folder, c, minute)

menu = open(menu_file).read()
anchor = '                {\n                    value: { command: "ABRACADABRA" }'
assert anchor in menu, 'the doors menu has no ABRACADABRA command to put ours before'
menu = menu.replace(anchor, commands + anchor, 1)
anchor = re.search(r'(?m)^        //\n        //  Local Door Example via abracadabra module', menu)
assert anchor, 'the doors menu has no abracadabra example to put ours before'
menu = menu[:anchor.start()] + entries + '\n' + menu[anchor.start():]
open(menu_file, 'w').write(menu)
