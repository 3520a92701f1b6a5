#!/bin/bash
# Installs what building and testing tarnel needs on Debian 12, then builds it
# into build/. Safe to run again: it only installs what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config libwxgtk3.2-dev libgtest-dev
  xvfb xauth xdotool xclip x11-utils imagemagick locales strace
  dpkg-dev desktop-file-utils appstream groff-base lintian
  clang libclang-rt-14-dev
)

source scripts/lib.sh
install_missing "${packages[@]}"

german_locale

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
