#!/bin/bash
# Installs what building and starting tarnel needs on Debian 12 (none of the
# tests' tools), builds the program into build/ and starts it, optionally
# with a file:
#   scripts/run.sh [datei.csv]
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/lib.sh
install_missing "${build_packages[@]}"

# The tests are configured where GoogleTest is there (scripts/setup.sh
# installs it), so that a build folder the tests use keeps them.
tests=OFF
if installed libgtest-dev; then tests=ON; fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNEL_TESTS="$tests"
cmake --build build -j"$(nproc)" --target tarnel
exec build/tarnel "$@"
