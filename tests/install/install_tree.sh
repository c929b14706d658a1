#!/usr/bin/env bash
# Installs the build into DESTDIR with the prefix /usr and checks what lands there: exactly
# the expected files, the configured examples and the installed tools at work.
# Usage: install_tree.sh BUILD-DIR SOURCE-DIR DESTDIR VERSION
set -euo pipefail
build=$1 source=$2 dest=$3 version=$4
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$dest"
DESTDIR="$dest" cmake --install "$build" --prefix /usr >/dev/null

# The files of both packages too (scripts/check-package.sh), in C order: the list names
# the library directory and the build type of the CMake package's file as placeholders.
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
buildtype=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt" | tr A-Z a-z)
expected=$(awk '{ print $2 }' "$source/tests/install/installed-files.txt" |
  sed "s#/LIBDIR/#/$libdir/#; s#-BUILDTYPE#-$buildtype#" | LC_ALL=C sort)
actual=$(cd "$dest" && find . \( -type f -o -type l \) -printf '%P\n' | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "installed files differ:$(diff <(echo "$expected") <(echo "$actual"))"

# The examples name the installed program, and nothing is left unconfigured.
examples=$dest/usr/share/doc/quorbel/examples
grep -q '^ExecStart=/usr/bin/quorbel$' "$examples/quorbel@.service" || fail "ExecStart of the unit"
grep -q '^exec /usr/bin/quorbel ' "$examples/door.sh" || fail "the wrapper's program"
if grep -l '@[A-Z_]*@' "$dest"/usr/share/doc/quorbel/examples/* \
    <(zcat "$dest"/usr/share/man/man1/*.gz "$dest"/usr/share/doc/quorbel/changelog.gz); then
  fail "a @VARIABLE@ left unconfigured"
fi

# The version, from the one place it is set.
for tool in quorbel-history quorbel-monitor; do
  out=$("$dest/usr/bin/$tool" --version)
  [ "$out" = "$tool $version" ] || fail "$tool --version said '$out'"
done

# The installed history tool prints the demo's file as the text it was made from.
printed=$("$dest/usr/bin/quorbel-history" print "$source/demo/inbound.his" | grep -v '^#')
made_from=$(grep -v '^#' "$source/demo/inbound.txt" | grep -v '^$')
[ "$printed" = "$made_from" ] || fail "print of demo/inbound.his:$(diff <(echo "$made_from") <(echo "$printed"))"
echo "installed into $dest: $(echo "$actual" | wc -l) files"
