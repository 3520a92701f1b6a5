#!/bin/bash
# Installs what building and testing tarnel needs on Debian 12, then builds it
# into build/. Safe to run again: it only installs what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/lib.sh
install_missing "${build_packages[@]}" "${test_packages[@]}"

german_locale

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNEL_TESTS=ON
cmake --build build -j"$(nproc)"
