#!/usr/bin/env bash
# The door kit as another door gets it: installed into a prefix of its own, the example door
# built there three times (with the CMake package, and with pkg-config and a plain c++
# command, both against the kit's shared library; with the CMake package's static target),
# each build run through a call (example_call.py).
# Usage: example_door.sh SOURCE-DIR BUILD-DIR WORK-DIR [EXTRA-FLAGS]
set -euo pipefail
source=$1 build=$2 work=$3 extra=${4:-}
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$prefix/$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")

cmake -S "$source/examples" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_FLAGS="$extra" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
cmake -S "$source/examples" -B "$work/static-build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_FLAGS="$extra" -DNUMBER_DOOR_STATIC=ON >/dev/null
cmake --build "$work/static-build" >/dev/null
mkdir -p "$work/pkg-config-build"
# shellcheck disable=SC2046,SC2086
c++ -std=c++20 $extra -o "$work/pkg-config-build/number-door" "$source/examples/number_door.cpp" \
  $(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --cflags --libs quorbel-door)

for door in "$work/cmake-build/number-door" "$work/pkg-config-build/number-door"; do
  libraries=$(LD_LIBRARY_PATH=$libdir ldd "$door")
  grep -qF "libquorbel-door.so.1 => $libdir/" <<<"$libraries" ||
    fail "$door does not use the installed shared library: $libraries"
  LD_LIBRARY_PATH=$libdir python3 "$source/tests/install/example_call.py" "$door" "$door-call"
done

door=$work/static-build/number-door
libraries=$(ldd "$door")
if grep -qF "libquorbel-door" <<<"$libraries"; then
  fail "$door was to have the kit linked in: $libraries"
fi
python3 "$source/tests/install/example_call.py" "$door" "$door-call"
