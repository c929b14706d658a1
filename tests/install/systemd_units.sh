#!/usr/bin/env bash
# systemd-analyze verify on the installed example units, with ExecStart pointed at the
# installed program in DESTDIR (verify wants the program to exist).
# Usage: systemd_units.sh DESTDIR    Exit 77 (skipped) without systemd-analyze.
set -euo pipefail
dest=$1
command -v systemd-analyze >/dev/null || { echo "systemd-analyze is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
examples=$dest/usr/share/doc/quorbel/examples
cp "$examples/quorbel.socket" "$work/"
sed "s|^ExecStart=/usr/bin/quorbel|ExecStart=$dest/usr/bin/quorbel|" "$examples/quorbel@.service" \
  > "$work/quorbel@.service"
cd "$work"
out=$(SYSTEMD_LOG_LEVEL=warning systemd-analyze verify --man=no "$work/quorbel.socket" \
  "$work/quorbel@.service" 2>&1) || { echo "$out"; exit 1; }
# verify may succeed yet complain about a line it ignored.
if grep -E 'quorbel[^ ]*\.(socket|service)' <<<"$out"; then exit 1; fi
echo "units verified${out:+ (other messages: $out)}"
