#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, when missing.
# --package: also what checking the Debian package needs (scripts/check-package.sh).
set -euo pipefail
packages=(
  build-essential cmake pkg-config
  libncurses-dev          # the sysop's terminal (ncursesw)
  libtelnet-dev           # telnet on the caller's line
  libgtest-dev libgmock-dev googletest
  libbenchmark-dev
  libvterm-dev            # reads screens in end-to-end tests
  faketime                # fast clock in end-to-end tests of time limits
  telnet                  # a real telnet client as a peer in tests
  binkd                   # a real FidoNet mailer whose history files the door lists in tests
  clang libclang-rt-dev   # libFuzzer
  clang-format
  mandoc                  # lints the man pages in a test
  dpkg-dev file           # dpkg-shlibdeps and file find the package's dependencies
)
if [ "${1:-}" = "--package" ]; then
  packages+=(lintian)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
