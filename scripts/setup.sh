#!/bin/bash
# Installs what building and testing tarnel needs on Debian 12, then builds it
# into build/. Safe to run again: it only installs what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config libwxgtk3.2-dev libgtest-dev
  xvfb xauth xdotool xclip x11-utils imagemagick locales strace
  dpkg-dev desktop-file-utils appstream groff-base
  clang libclang-rt-14-dev
)

source scripts/lib.sh
install_missing "${packages[@]}"

# The sums' number tests also run under a German locale, made here if missing.
if ! locale -a 2>/dev/null | grep -ix 'de_DE\.utf-\?8' >/dev/null; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "no German locale: the number tests check the C locale only"
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
