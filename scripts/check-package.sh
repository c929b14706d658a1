#!/usr/bin/env bash
# Checks the packages made by scripts/package.sh: quorbel (the programs and the door kit's
# shared library) and quorbel-dev (the kit's headers, static library, pkg-config and CMake
# files). Each holds its files of the installed ones (tests/install/installed-files.txt)
# and nothing else; their fields (version from CMake, dependencies found by dpkg-shlibdeps,
# the kit's shlibs file); and lintian finds no error and no warning in either.
# Usage: scripts/check-package.sh [PACKAGE.deb DEV-PACKAGE.deb]   (default: build-package/)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --package
deb=${1:-$(ls build-package/quorbel_*.deb)}
dev=${2:-$(ls build-package/quorbel-dev_*.deb)}
fail() { echo "FAIL: $*" >&2; exit 1; }

version=$(sed -n 's/^project(Quorbel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
libdir=lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)
for package in quorbel quorbel-dev; do
  file=$deb
  [ "$package" = quorbel-dev ] && file=$dev
  expected=$(awk -v p="$package" '$1 == p { print $2 }' tests/install/installed-files.txt |
    sed "s#/LIBDIR/#/$libdir/#; s#-BUILDTYPE#-none#" | LC_ALL=C sort)
  actual=$(dpkg-deb --contents "$file" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' |
    LC_ALL=C sort)
  [ "$actual" = "$expected" ] || fail "files of $file:$(diff <(echo "$expected") <(echo "$actual"))"
  dpkg-deb --contents "$file" | awk '$2 != "root/root" { bad = 1 } END { exit bad }' ||
    fail "files of $file not owned by root"
  [ "$(dpkg-deb --field "$file" Version)" = "$version" ] || fail "$file: version is not $version"
  [ "$(basename "$file")" = "${package}_${version}_$arch.deb" ] || fail "file name $(basename "$file")"
done

depends=$(dpkg-deb --field "$deb" Depends)
names=$(sed 's/ ([^)]*)//g; s/, */\n/g' <<<"$depends")
for library in libc6 libstdc++6 libtelnet2 libtinfo6; do
  grep -qxF "$library" <<<"$names" || fail "Depends lacks $library: $depends"
done
# Doors built on the kit's shared library depend on the package that holds it.
shlibs=$(dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./shlibs)
grep -qx "libquorbel-door 1 quorbel (>= $version)" <<<"$shlibs" || fail "shlibs: $shlibs"
dev_depends=$(dpkg-deb --field "$dev" Depends)
grep -qF "quorbel (= $version)" <<<"$dev_depends" || fail "quorbel-dev Depends: $dev_depends"

# Every tag lintian shows by default (errors and warnings) fails the check.
lintian --fail-on error,warning --info "$deb" "$dev"
echo "$deb, $dev: files, fields and lintian checked"
