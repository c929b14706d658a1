#!/usr/bin/env bash
# Checks a package made by scripts/package.sh: its file list is the installed files
# (tests/install/installed-files.txt) and nothing else, its fields (version from CMake,
# dependencies found by dpkg-shlibdeps), and lintian finds no error and no warning.
# Usage: scripts/check-package.sh [PACKAGE.deb]   (default: the one in build-package/)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --package
deb=${1:-$(ls build-package/quorbel_*.deb)}
fail() { echo "FAIL: $*" >&2; exit 1; }

expected=$(cat tests/install/installed-files.txt)
actual=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' |
  LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "files of $deb:$(diff <(echo "$expected") <(echo "$actual"))"
dpkg-deb --contents "$deb" | awk '$2 != "root/root" { bad = 1 } END { exit bad }' ||
  fail "files not owned by root"

version=$(sed -n 's/^project(Quorbel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ "$(dpkg-deb --field "$deb" Version)" = "$version" ] || fail "version is not $version"
[ "$(basename "$deb")" = "quorbel_${version}_$(dpkg --print-architecture).deb" ] ||
  fail "file name $(basename "$deb")"
depends=$(dpkg-deb --field "$deb" Depends)
names=$(sed 's/ ([^)]*)//g; s/, */\n/g' <<<"$depends")
for library in libc6 libstdc++6 libtelnet2 libtinfo6; do
  grep -qxF "$library" <<<"$names" || fail "Depends lacks $library: $depends"
done

# Every tag lintian shows by default (errors and warnings) fails the check.
lintian --fail-on error,warning --info "$deb"
echo "$deb: files, fields and lintian checked"
