#!/usr/bin/env bash
# Builds the door and runs it locally on the bundled demo data (demo/quorbel.cfg, LOCAL mode).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target quorbel
cd demo
exec ../build/quorbel "$@"
