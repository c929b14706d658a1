#!/usr/bin/env bash
# Builds the Debian packages quorbel_VERSION_ARCH.deb and quorbel-dev_VERSION_ARCH.deb with
# CPack from the install rules, in a build directory of its own with Debian's build flags
# (hardening), and prints their paths last. The dependencies of quorbel are found by
# dpkg-shlibdeps. Check them with scripts/check-package.sh.
# Usage: scripts/package.sh [build-dir]   (default build-package)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=$(realpath -m "${1:-build-package}")

# The flags a Debian package is built with: optimisation, debug information (stripped into
# nothing by CPack), fortified functions, stack protector, PIE, read-only relocations and
# immediate binding.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
export CXXFLAGS="$CXXFLAGS $CPPFLAGS"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
  -DBUILD_TESTING=OFF -DQUORBEL_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
rm -f "$build"/quorbel_*.deb "$build"/quorbel-dev_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/quorbel_*.deb "$build"/quorbel-dev_*.deb
