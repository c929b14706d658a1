#!/usr/bin/env bash
# Builds the door and runs it locally on the bundled demo data (demo/quorbel.cfg, LOCAL mode).
# --binkd runs it on a year of binkd traffic made now by scripts/demo-year.sh in
# build/demo-binkd/, with demo/binkd/quorbel.cfg (line 10 BINKD, line 11 NEWEST STATS).
# --door32 [PORT] runs it instead as a BBS would with DOOR32.SYS: each telnet connection to
# 127.0.0.1:PORT is handed to a new door as descriptor 3, named by demo/door32.sys.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  cat <<'TEXT'
Usage: scripts/run-demo.sh [quorbel switches]   the demo, locally: Enter at the name prompt, then I, O or Q
       scripts/run-demo.sh --binkd [switches]   the same on a year of binkd's history, newest first,
                                                 with the statistics screen (S)
       scripts/run-demo.sh --door32 [PORT]      the demo as a DOOR32.SYS door: call it with
                                                 "telnet 127.0.0.1 PORT" (default 2323) from another terminal;
                                                 FOSSIL_COM1=fd:3,telnet,utf8 in front serves a telnet in a
                                                 UTF-8 terminal, DOOR_MONITOR=/tmp/node%N.sock a monitor
TEXT
}

case "${1:-}" in
  -h|--help) usage; exit 0 ;;
esac

scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target quorbel quorbel-history

if [ "${1:-}" = "--door32" ]; then
  port=${2:-2323}
  # The demo's files, with configuration line 3 naming DOOR32.SYS.
  work=build/demo-door32
  mkdir -p "$work"
  cp demo/*.his demo/door32.sys "$work/"
  sed '3s/.*/DOOR32.SYS/' demo/quorbel.cfg > "$work/quorbel.cfg"
  # systemd-socket-activate hands the door no environment of its own: pass on the
  # terminal's and the door's variables that are set (TERM, the locale, DOOR_*, FOSSIL_*).
  pass=()
  while IFS= read -r name; do
    pass+=(-E "$name")
  done < <(compgen -e | grep -E '^(TERM|COLORTERM|LANG|LC_[A-Z]+|DOOR_[A-Z0-9_]+|FOSSIL_COM[0-9]+)$' || true)
  echo "Waiting for callers: telnet 127.0.0.1 $port (Ctrl-C ends)"
  cd "$work"
  exec systemd-socket-activate --listen="127.0.0.1:$port" --accept "${pass[@]}" ../quorbel
fi

if [ "${1:-}" = "--binkd" ]; then
  shift
  work=build/demo-binkd
  echo "Making a year of binkd traffic in $work ..."
  scripts/demo-year.sh "$work" build/quorbel-history
  cp demo/binkd/quorbel.cfg "$work/"
  cd "$work"
  exec ../quorbel "$@"
fi

cd demo
exec ../build/quorbel "$@"
