#!/bin/bash
# Walks the README's recipe for one BBS against a bed built by hand, with a scripted caller.
# Run by a developer; not part of scripts/test.sh or CI (neither can build or fetch a BBS).
usage() {
    cat <<'USAGE'
usage: scripts/try-bbs.sh wwiv BED-DIR
  Follows the README's recipe for the BBS word for word against a BBS built by hand in BED-DIR,
  walks every launch mode with a scripted telnet caller, prints a table (mode, step, result) and
  exits non-zero when a step fails. Run by hand; it is not part of scripts/test.sh or CI, which
  cannot fetch or build a BBS.
  wwiv: BED-DIR as laid out by the WWIV bed's SETUP.md (bbs/, doors/quorbel/, wwiv-up.sh,
        wwiv-down.sh, bbsclient.py and call.py, users "Carl Caller" CALL42 at level 10).
        The door is QUORBEL_BUILD/quorbel (default: build/ of this repository).
  synchronet, enigma: not written yet.
USAGE
}
set -u
[ $# -eq 2 ] || { usage >&2; exit 2; }
case $1 in
    wwiv) ;;
    synchronet | enigma) echo "try-bbs: the $1 walk is not written yet" >&2; exit 2 ;;
    *) usage >&2; exit 2 ;;
esac
REPO=$(cd "$(dirname "$0")/.." && pwd)
BED=$(cd "$2" && pwd) || exit 2
BUILD=$(cd "${QUORBEL_BUILD:-$REPO/build}" && pwd) || exit 2
DOORDIR=$BED/doors/quorbel
PY=/usr/bin/python3 # the bed's caller needs pyte
for f in "$BUILD/quorbel" "$BUILD/quorbel-monitor" "$BED/wwiv-up.sh" "$BED/wwiv-down.sh" \
    "$BED/call.py" "$BED/bbsclient.py" "$BED/bbs/data" "$DOORDIR/quorbel.cfg"; do
    [ -e "$f" ] || { echo "try-bbs: $f is missing" >&2; exit 2; }
done

# The README's WWIV wrapper, taken from the README itself: the indented block that starts with
# "#!/bin/sh" inside the WWIV bullet.
readme_wrapper() {
    awk '/^- \*\*WWIV\*\*/ { w = 1; next }
         w && /^- \*\*/ { exit }
         w && /^      #!\/bin\/sh/ { b = 1 }
         b && /^ *$/ { exit }
         b { print substr($0, 7) }' "$REPO/README.md"
}
WRAPPER=$(readme_wrapper)
grep -q '^exec ' <<<"$WRAPPER" || { echo "try-bbs: no WWIV wrapper found in README.md" >&2; exit 2; }

# The words adapted to the bed, and nothing else:
#   "/opt/quorbel" (the door's folder)  -> BED-DIR/doors/quorbel
#   "./quorbel"    (the door program)   -> QUORBEL_BUILD/quorbel
#   "# export DOOR_MONITOR="            -> "export DOOR_MONITOR=" (uncommented: the walk's Alt-H needs the monitor)
#   "# export FOSSIL_COM1=tcp:"         -> "export FOSSIL_COM1=tcp:" (the Listen Socket Port wrapper only, as the
#                                          README says to do for that Exec Mode)
adapt() {
    sed -e "s|/opt/quorbel|$DOORDIR|g" -e "s|\./quorbel|$BUILD/quorbel|g" \
        -e 's|^# export DOOR_MONITOR=|export DOOR_MONITOR=|' <<<"$WRAPPER"
}
grep -q '^# export DOOR_MONITOR=' <<<"$WRAPPER" ||
    { echo "try-bbs: the README's WWIV wrapper has no commented DOOR_MONITOR line" >&2; exit 2; }
adapt >"$DOORDIR/wwiv.sh"
adapt | sed 's|^# export FOSSIL_COM1=tcp:|export FOSSIL_COM1=tcp:|' >"$DOORDIR/wwiv-socket.sh"
chmod 755 "$DOORDIR/wwiv.sh" "$DOORDIR/wwiv-socket.sh"
SOCK=$(sed -n 's|^export DOOR_MONITOR=\([^ ]*\).*|\1|p' "$DOORDIR/wwiv.sh" | sed 's/%N/1/')
LOG=$(sed -n 's|^export .*DOOR_LOG=\([^ ]*\).*|\1|p' "$DOORDIR/wwiv.sh" | sed 's/%N/1/')
if [ -z "$LOG" ] || [ -z "$SOCK" ]; then echo "try-bbs: no DOOR_LOG or DOOR_MONITOR in the wrapper" >&2; exit 2; fi
mkdir -p "$(dirname "$LOG")" "$(dirname "$SOCK")"

# The chains as WWIV's editor (//CE) saves them, and quorbel.cfg line 3 "DOOR.SYS"; both given back at the end.
CHAINS=$BED/bbs/data/chains.json
SAVE=$(mktemp -d)
cp -p "$CHAINS" "$SAVE/chains.json" 2>/dev/null
cp -p "$DOORDIR/quorbel.cfg" "$SAVE/quorbel.cfg"
# shellcheck disable=SC2317  # run by the trap
restore() {
    "$BED/wwiv-down.sh" >/dev/null
    if [ -e "$SAVE/chains.json" ]; then cp -p "$SAVE/chains.json" "$CHAINS"; else rm -f "$CHAINS"; fi
    cp -p "$SAVE/quorbel.cfg" "$DOORDIR/quorbel.cfg"
    rm -rf "$SAVE"
}
trap restore EXIT
trap 'exit 130' INT TERM
sed -i '3s/.*/DOOR.SYS/' "$DOORDIR/quorbel.cfg"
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

"$BED/wwiv-down.sh" >/dev/null
"$BED/wwiv-up.sh" || exit 1
NS=/proc/$(cat "$BED/wwivd.pid")/ns/net
OUT=$(mktemp)
rc=0
for m in STDIO:1 SOCKET:2; do # mode:chain number
    nsenter --net="$NS" "$PY" "$REPO/scripts/try-bbs/wwiv_walk.py" "$BED" "${m%:*}" "${m#*:}" \
        "$BUILD/quorbel-monitor" "$BUILD/quorbel" "$LOG" "$SOCK" | tee -a "$OUT" || rc=1
done
echo
echo "WWIV walk ($(date -u +%Y-%m-%d)): mode, step, result"
grep -v '^#' "$OUT" | column -t -s "$(printf '\t')"
grep -q $'\tFAIL\t' "$OUT" && rc=1
rm -f "$OUT"
exit $rc
