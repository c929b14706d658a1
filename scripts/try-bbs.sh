#!/bin/bash
# Walks the README's recipe for one BBS against a bed built by hand, with a scripted caller.
# Run by a developer; not part of scripts/test.sh or CI (neither can build or fetch a BBS).
usage() {
    cat <<'USAGE'
usage: scripts/try-bbs.sh synchronet|enigma|wwiv BED-DIR
  Follows the README's recipe for the BBS word for word against a BBS built by hand in BED-DIR,
  walks every launch mode the README names with a scripted telnet caller (the door's menu, a
  listing page, Q back to the BBS, the caller hanging up in the door, the sysop's Alt-H through
  quorbel-monitor, the time limit, the door log), prints a table (mode, step, result) and exits
  non-zero when a step fails. Run by hand; it is not part of scripts/test.sh or CI, which cannot
  fetch or build a BBS. The BBS's configuration is given back as it was at the end.
  The door is QUORBEL_BUILD/quorbel (default: build/ of this repository). The door folders a
  walk needs (BED-DIR/doors/quorbel*) are made from demo/ (quorbel.cfg and the two history
  files) where the bed has none.
  synchronet: BED-DIR as laid out by the Synchronet bed's SETUP.md (bbs/ctrl, sbbs-up.sh,
        sbbs-down.sh, bbsclient.py) with the user "Bob Caller", password Harbour9Lights.
  enigma: BED-DIR as laid out by the ENiGMA½ bed's SETUP.md (bbs/, bbs-up.sh, bbs-down.sh,
        bbsclient.py) with the user "tester", password Zebra-Lamp-77.
  wwiv: BED-DIR as laid out by the WWIV bed's SETUP.md (bbs/, doors/quorbel/, wwiv-up.sh,
        wwiv-down.sh, bbsclient.py and call.py, users "Carl Caller" CALL42 at level 10).
USAGE
}
set -u -o pipefail
[ $# -eq 2 ] || { usage >&2; exit 2; }
HOST=$1
case $HOST in
    wwiv | synchronet | enigma) ;;
    *) usage >&2; exit 2 ;;
esac
REPO=$(cd "$(dirname "$0")/.." && pwd)
BED=$(cd "$2" && pwd) || exit 2
BUILD=$(cd "${QUORBEL_BUILD:-$REPO/build}" && pwd) || exit 2
PY=/usr/bin/python3 # the beds' callers need pyte
WALKS=$REPO/scripts/try-bbs
need() {
    for f in "$@"; do
        [ -e "$f" ] || { echo "try-bbs: $f is missing" >&2; exit 2; }
    done
}
need "$BUILD/quorbel" "$BUILD/quorbel-monitor" "$BED/bbsclient.py"

# An indented block of the README: the first one inside the bullet that starts with "- **NAME**"
# whose first line matches FIRST, without its indentation.
readme_block() { # NAME FIRST
    awk -v name="- **$1**" -v first="$2" '
        index($0, name) == 1 { w = 1; next }
        w && /^- \*\*/ { exit }
        w && !b && /^      [^ ]/ && index(substr($0, 7), first) == 1 { b = 1 }
        b && /^ *$/ { exit }
        b { print substr($0, 7) }' "$REPO/README.md"
}

# A door folder as the README's recipes assume it: quorbel.cfg and the history files it names.
# Made from demo/ when the bed has none; line 3 (the drop file) set to DROP.
SAVE=$(mktemp -d)
SAVED=()
keep() { # FILE...: given back as they are now when the walk ends
    for f in "$@"; do
        mkdir -p "$SAVE/$(dirname "$f")"
        if [ -e "$f" ]; then cp -p "$f" "$SAVE/$f"; else : >"$SAVE/$f.absent"; fi
        SAVED+=("$f")
    done
}
door_folder() { # DIR DROP
    if [ ! -e "$1/quorbel.cfg" ]; then
        mkdir -p "$1"
        cp "$REPO/demo/quorbel.cfg" "$REPO/demo/inbound.his" "$REPO/demo/outbound.his" "$1/"
    fi
    keep "$1/quorbel.cfg"
    sed -i "3s/.*/$2/" "$1/quorbel.cfg"
}
DOWN=:
# shellcheck disable=SC2317  # run by the trap
restore() {
    $DOWN >/dev/null
    for f in "${SAVED[@]}"; do
        if [ -e "$SAVE/$f.absent" ]; then rm -f "$f"; else cp -p "$SAVE/$f" "$f"; fi
    done
    rm -rf "$SAVE"
}
trap restore EXIT
trap 'exit 130' INT TERM

# The README's wrapper for the door folder DIR: "/opt/quorbel" (the door's folder) becomes DIR,
# "./quorbel" (the program) QUORBEL_BUILD/quorbel, and the commented lines named by UNCOMMENT
# (sed patterns of what follows "# ") are taken in: the walk's Alt-H needs DOOR_MONITOR, and some
# modes need a line the README says to uncomment for them.
wrapper() { # WRAPPER-TEXT DIR OUT UNCOMMENT...
    local text=$1 dir=$2 out=$3
    shift 3
    local sedargs=(-e "s|/opt/quorbel|$dir|g" -e "s|\./quorbel|$BUILD/quorbel|g")
    for u in "$@"; do sedargs+=(-e "s|^# \($u\)|\1|"); done
    sed "${sedargs[@]}" <<<"$text" >"$out"
    chmod 755 "$out"
}
# A variable the wrapper exports, for node 1.
exported() { # FILE NAME
    sed -n "s|^export .*$2=\([^ ]*\).*|\1|p" "$1" | head -1 | sed 's/%N/1/'
}

OUT=$(mktemp)
trap 'restore; rm -f "$OUT"' EXIT
rc=0
walk() { # WALK-ARGS...: one mode; its rows into the table
    "$@" | tee -a "$OUT" || rc=1
}

case $HOST in
wwiv)
    need "$BED/wwiv-up.sh" "$BED/wwiv-down.sh" "$BED/call.py" "$BED/bbs/data"
    DOORDIR=$BED/doors/quorbel
    WRAPPER=$(readme_block WWIV '#!/bin/sh')
    grep -q '^exec ' <<<"$WRAPPER" || { echo "try-bbs: no WWIV wrapper found in README.md" >&2; exit 2; }
    grep -q '^# export DOOR_MONITOR=' <<<"$WRAPPER" ||
        { echo "try-bbs: the README's WWIV wrapper has no commented DOOR_MONITOR line" >&2; exit 2; }
    door_folder "$DOORDIR" DOOR.SYS
    keep "$DOORDIR/wwiv.sh" "$DOORDIR/wwiv-socket.sh"
    wrapper "$WRAPPER" "$DOORDIR" "$DOORDIR/wwiv.sh" 'export DOOR_MONITOR='
    # the Listen Socket Port wrapper takes the FOSSIL_COM1=tcp: line, as the README says for that mode
    wrapper "$WRAPPER" "$DOORDIR" "$DOORDIR/wwiv-socket.sh" 'export DOOR_MONITOR=' 'export FOSSIL_COM1=tcp:'
    SOCK=$(exported "$DOORDIR/wwiv.sh" DOOR_MONITOR)
    LOG=$(exported "$DOORDIR/wwiv.sh" DOOR_LOG)
    if [ -z "$LOG" ] || [ -z "$SOCK" ]; then echo "try-bbs: no DOOR_LOG or DOOR_MONITOR in the wrapper" >&2; exit 2; fi
    mkdir -p "$(dirname "$LOG")" "$(dirname "$SOCK")"
    # the chains as WWIV's editor (//CE) saves them
    CHAINS=$BED/bbs/data/chains.json
    keep "$CHAINS"
    chain() { # COMMAND DESCRIPTION EXEC-MODE
        printf '        {"filename": "%s", "description": "%s", "exec_mode": "%s", "dir": "bbs", "ansi": false,
         "local_only": false, "multi_user": false, "acs": "user.sl >= 10", "regby": [], "usage": 0,
         "local_console_cp437": false, "pause": false}' "$1" "$2" "$3"
    }
    {
        printf '{\n    "version": 1,\n    "chains": [\n'
        chain "$DOORDIR/wwiv.sh %N %I" "Quorbel STDIO" STDIO
        printf ',\n'
        chain "$DOORDIR/wwiv-socket.sh %N %I %Z" "Quorbel Listen Socket Port" SOCK_PORT
        printf '\n    ]\n}\n'
    } >"$CHAINS"
    DOWN=$BED/wwiv-down.sh
    $DOWN >/dev/null
    "$BED/wwiv-up.sh" || exit 1
    NS=/proc/$(cat "$BED/wwivd.pid")/ns/net
    for m in STDIO:1 SOCKET:2; do # mode:chain number
        walk nsenter --net="$NS" "$PY" "$WALKS/wwiv_walk.py" "$BED" "${m%:*}" "${m#*:}" \
            "$BUILD/quorbel-monitor" "$BUILD/quorbel" "$LOG" "$SOCK"
    done
    NAME=WWIV
    ;;
synchronet)
    need "$BED/sbbs-up.sh" "$BED/sbbs-down.sh" "$BED/bbs/ctrl/xtrn.ini"
    WRAPPER=$(readme_block Synchronet '#!/bin/sh')
    grep -q '^exec ' <<<"$WRAPPER" || { echo "try-bbs: no Synchronet wrapper found in README.md" >&2; exit 2; }
    for l in 'export DOOR_MONITOR=' 'export FOSSIL_COM1=stdio'; do
        grep -q "^# $l" <<<"$WRAPPER" ||
            { echo "try-bbs: the README's Synchronet wrapper has no commented '$l' line" >&2; exit 2; }
    done
    D32=$BED/doors/quorbel     # line 3 DOOR32.SYS
    DSYS=$BED/doors/quorbel-doorsys # line 3 DOOR.SYS (the Standard DOOR.SYS mode)
    door_folder "$D32" DOOR32.SYS
    door_folder "$DSYS" DOOR.SYS
    keep "$D32/sbbs.sh" "$D32/sbbs-std.sh" "$DSYS/sbbs-std.sh"
    wrapper "$WRAPPER" "$D32" "$D32/sbbs.sh" 'export DOOR_MONITOR='
    # I/O Method Standard: the README says to take in FOSSIL_COM1=stdio
    wrapper "$WRAPPER" "$D32" "$D32/sbbs-std.sh" 'export DOOR_MONITOR=' 'export FOSSIL_COM1=stdio'
    wrapper "$WRAPPER" "$DSYS" "$DSYS/sbbs-std.sh" 'export DOOR_MONITOR=' 'export FOSSIL_COM1=stdio'
    # SCFG's fields as the README gives them, written the way SCFG saves them in ctrl/xtrn.ini:
    # Multiple Concurrent Users Yes (1), Native Yes (1<<14), I/O Method Standard (1<<2) or Socket,
    # Translate Character Set Yes (no 1<<11), drop file in the node directory; DOOR32.SYS is
    # type 12, DOOR.SYS (52 lines) type 3. Each mode twice: as the README says, and with
    # Time Options, Maximum Time 1 minute (the walk's time limit).
    XTRN=$BED/bbs/ctrl/xtrn.ini
    keep "$XTRN"
    prog() { # CODE NAME TYPE SETTINGS FOLDER WRAPPER MAX-TIME
        printf '[prog:QUORBEL:%s]\n\tname=%s\n\tars=\n\texecution_ars=\n\ttype=%s\n\tsettings=%s\n' "$1" "$2" "$3" "$4"
        printf '\tevent=0\n\tcost=0\n\tcmd=%s %%# %%n\n\tclean_cmd=\n\tstartup_dir=%s\n' "$6" "$5"
        printf '\ttextra=0\n\tmax_time=%s\n\tmax_inactivity=0\n' "$7"
    }
    {
        printf '[sec:QUORBEL]\n\tname=Quorbel\n\tars=\n'
        prog SOCK 'Quorbel Socket DOOR32' 12 0x4001 "$D32" "$D32/sbbs.sh" 0
        prog SOCKT 'Quorbel Socket DOOR32 1 minute' 12 0x4001 "$D32" "$D32/sbbs.sh" 1
        prog STD32 'Quorbel Standard DOOR32' 12 0x4005 "$D32" "$D32/sbbs-std.sh" 0
        prog STD32T 'Quorbel Standard DOOR32 1 minute' 12 0x4005 "$D32" "$D32/sbbs-std.sh" 1
        prog STDSYS 'Quorbel Standard DOOR.SYS' 3 0x4005 "$DSYS" "$DSYS/sbbs-std.sh" 0
        prog STDSYST 'Quorbel Standard DOOR.SYS 1 minute' 3 0x4005 "$DSYS" "$DSYS/sbbs-std.sh" 1
    } >>"$XTRN"
    SOCK=$(exported "$D32/sbbs.sh" DOOR_MONITOR)
    LOG=$(exported "$D32/sbbs.sh" DOOR_LOG)
    if [ -z "$LOG" ] || [ -z "$SOCK" ]; then echo "try-bbs: no DOOR_LOG or DOOR_MONITOR in the wrapper" >&2; exit 2; fi
    LOG2=$(exported "$DSYS/sbbs-std.sh" DOOR_LOG)
    SOCK2=$(exported "$DSYS/sbbs-std.sh" DOOR_MONITOR)
    mkdir -p "$(dirname "$LOG")" "$(dirname "$SOCK")" "$(dirname "$LOG2")" "$(dirname "$SOCK2")"
    DOWN=$BED/sbbs-down.sh
    $DOWN >/dev/null
    "$BED/sbbs-up.sh" || exit 1
    # mode:program:what Alt-H does there, as the README says
    for m in SOCKET:'Quorbel Socket DOOR32':hang-up:"$LOG":"$SOCK" \
        STANDARD-DOOR32:'Quorbel Standard DOOR32':hang-up:"$LOG":"$SOCK" \
        STANDARD-DOOR.SYS:'Quorbel Standard DOOR.SYS':back:"$LOG2":"$SOCK2"; do
        IFS=: read -r mode program alth log sock <<<"$m"
        walk "$PY" "$WALKS/synchronet_walk.py" "$BED" "$mode" "$program" "$program 1 minute" "$alth" \
            "$BUILD/quorbel-monitor" "$BUILD/quorbel" "$log" "$sock"
    done
    NAME=Synchronet
    ;;
enigma)
    need "$BED/bbs-up.sh" "$BED/bbs-down.sh" "$BED/bbs/config/menus"
    MENU=$(find "$BED/bbs/config/menus" -name '*-doors.hjson' | head -1)
    need "$MENU"
    ENTRY=$(mktemp) SOCKLINES=$(mktemp)
    readme_block 'ENiGMA½' 'doorQuorbel: {' >"$ENTRY"
    readme_block 'ENiGMA½' 'cmd: /opt/quorbel/enigma-socket.sh' >"$SOCKLINES"
    WRAPPER=$(readme_block 'ENiGMA½' '#!/bin/sh')
    grep -q 'DOOR_LOG: ' "$ENTRY" || { echo "try-bbs: no ENiGMA½ menu entry with DOOR_LOG in README.md" >&2; exit 2; }
    grep -q '^io: socket' "$SOCKLINES" || { echo "try-bbs: no io: socket lines in README.md" >&2; exit 2; }
    grep -q '^exec ' <<<"$WRAPPER" || { echo "try-bbs: no ENiGMA½ socket wrapper in README.md" >&2; exit 2; }
    F=$BED/doors
    door_folder "$F/quorbel-doorsys" DOOR.SYS
    door_folder "$F/quorbel-dorinfo" DORINFO.DEF
    door_folder "$F/quorbel-door32" DOOR32.SYS
    keep "$F/quorbel-doorsys/enigma-socket.sh" "$F/one-minute.sh" "$MENU"
    wrapper "$WRAPPER" "$F/quorbel-doorsys" "$F/quorbel-doorsys/enigma-socket.sh"
    # the walk's time limit: ENiGMA½ writes a fixed time in every drop file; this preCmd sets 1 minute
    cat >"$F/one-minute.sh" <<'ONE'
#!/bin/sh
case $(basename "$1") in
    DOOR.SYS) sed -i '18s/^[0-9]*/60/; 19s/^[0-9]*/1/' "$1" ;;
    DORINFO*) sed -i '12s/^[0-9]*/1/' "$1" ;;
    door32.sys) sed -i '9s/^[0-9]*/1/' "$1" ;;
esac
ONE
    chmod 755 "$F/one-minute.sh"
    "$PY" "$WALKS/enigma_menu.py" "$MENU" "$ENTRY" "$SOCKLINES" "$BUILD/quorbel" "$F/one-minute.sh" \
        "DOOR.SYS:QS:$F/quorbel-doorsys" "DORINFO:QD:$F/quorbel-dorinfo" "DOOR32:Q3:$F/quorbel-door32" \
        "SOCKET:QT:$F/quorbel-doorsys" || exit 2
    LOGT=$(sed -n 's/^ *DOOR_LOG: *//p' "$ENTRY")
    rm -f "$ENTRY" "$SOCKLINES"
    DOWN=$BED/bbs-down.sh
    $DOWN >/dev/null
    "$BED/bbs-up.sh" || exit 1
    for m in STDIO-DOOR.SYS:QS:quorbel-doorsys DORINFO:QD:quorbel-dorinfo DOOR32:Q3:quorbel-door32 \
        SOCKET:QT:quorbel-doorsys; do
        IFS=: read -r mode cmd folder <<<"$m"
        log=${LOGT//\/opt\/quorbel/$F/$folder}
        mkdir -p "$F/$folder/log" "$(dirname "$log")"
        walk "$PY" "$WALKS/enigma_walk.py" "$BED" "$mode" "$cmd" "${cmd}1" "$BUILD/quorbel-monitor" \
            "$BUILD/quorbel" "${log//%N/1}" "$F/$folder/log/node1.sock"
    done
    NAME=ENiGMA½
    ;;
esac

echo
echo "$NAME walk ($(date -u +%Y-%m-%d)): mode, step, result"
grep -v '^#' "$OUT" | column -t -s "$(printf '\t')"
grep -q $'\tFAIL\t' "$OUT" && rc=1
exit $rc
