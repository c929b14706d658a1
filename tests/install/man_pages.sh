#!/usr/bin/env bash
# The installed man pages render without a complaint from mandoc's lint (style level and
# up) nor from man-db with groff's warnings (as lintian runs it), and name this version.
# Usage: man_pages.sh DESTDIR VERSION    Exit 77 (skipped) without mandoc.
set -euo pipefail
dest=$1 version=$2
command -v mandoc >/dev/null || { echo "mandoc is not installed (scripts/install-deps.sh)"; exit 77; }
status=0
for page in "$dest"/usr/share/man/man1/*.1.gz "$dest"/usr/share/man/man3/*.3.gz; do
  lint=$(mandoc -T lint -W style "$page" 2>&1) || true
  [ -z "$lint" ] || { echo "$lint"; status=1; }
  text=$(mandoc -T utf8 "$page" | col -b)
  grep -q "Quorbel $version" <<<"$text" || { echo "$page: no 'Quorbel $version'"; status=1; }
  if command -v man >/dev/null; then
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null) || true
    [ -z "$warnings" ] || { echo "$page: $warnings"; status=1; }
  fi
done
exit $status
