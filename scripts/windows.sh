#!/bin/bash
# Cross-builds tarnel for 64-bit Windows on Debian 12 and packs it:
#   build-win/tarnel.exe                     the program (static, no DLLs)
#   build-win/tarnel-<version>-win64.zip     portable: program, licence, read-me
#   build-win/tarnel-<version>-setup.exe     installer
# With "test" it then runs the Windows tests under Wine on a virtual screen.
#
#   scripts/windows.sh [test]
#
# Installs what is missing with apt-get. wxWidgets for Windows is built once
# from Debian's source package (wxwidgets3.2) and kept, with GoogleTest for
# Windows, in ${XDG_CACHE_HOME:-~/.cache}/tarnel-wx-mingw (or
# $TARNEL_WIN_CACHE), so a second run builds only tarnel.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
mode="${1:-}"
build="$here/build-win"
home="${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}"
cache="${TARNEL_WIN_CACHE:-${XDG_CACHE_HOME:-$home/.cache}/tarnel-wx-mingw}"
host=x86_64-w64-mingw32
jobs=2
started=$SECONDS

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

say() {
  echo "== windows: $* ($((SECONDS - started)) s)"
}

# --- Debian packages ---------------------------------------------------------
packages=(
  cmake make dpkg-dev xz-utils
  g++-mingw-w64-x86-64 libz-mingw-w64-dev googletest
  nsis
  wine wine64 xvfb xauth xdotool
)
source "$here/scripts/lib.sh"
install_missing "${packages[@]}"

# --- wxWidgets source from Debian --------------------------------------------
# apt-get source needs deb-src entries: the same archive and keyring as the
# binary packages.
wx_source() {
  ls -d "$cache"/src/wxwidgets3.2-*/ 2>/dev/null | head -n 1
}
if [ -z "$(wx_source)" ]; then
  if ! grep -rqs '^\(Types:.*deb-src\|deb-src \)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    say "adding deb-src entries for Debian's archive"
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
        $sudo tee /etc/apt/sources.list.d/tarnel-deb-src.sources >/dev/null
    else
      grep -h '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
        $sudo tee /etc/apt/sources.list.d/tarnel-deb-src.list >/dev/null
    fi
    $sudo apt-get update
  fi
  say "fetching Debian's wxwidgets3.2 source"
  mkdir -p "$cache/src"
  (cd "$cache/src" && apt-get source -q wxwidgets3.2 2>&1 | tail -n 2)
fi
wxsrc="$(wx_source)"
wxsrc="${wxsrc%/}"
[ -x "$wxsrc/configure" ] || { echo "no wxWidgets source in $cache/src" >&2; exit 1; }

# --- wxMSW, static, core and base only -----------------------------------------
# Neither libpng, libjpeg, libtiff nor expat is in Debian's source tarball:
# the program needs none of them (its icon is XPM and a resource), zlib comes
# from Debian's MinGW package, the regular expressions from wx's own copy.
wx_options=(
  --host=$host --build=x86_64-pc-linux-gnu
  CC=$host-gcc-posix CXX=$host-g++-posix
  --with-msw --disable-shared --enable-unicode --enable-precomp-headers
  --without-libpng --without-libjpeg --without-libtiff --without-liblzma
  --without-libmspack --without-expat --with-zlib=sys --with-regex=builtin
  --without-opengl
  --disable-xrc --disable-html --disable-htmlhelp --disable-richtext --disable-stc
  --disable-aui --disable-propgrid --disable-ribbon --disable-mediactrl --disable-webview
  --disable-sockets --disable-ipc --disable-protocols --disable-url --disable-fs_inet
  --disable-webrequest --disable-secretstore --disable-svg --disable-debugreport
)
# The cache key: Debian's source version and these options.
wx_key="$(basename "$wxsrc")-$(echo "${wx_options[*]}" | md5sum | cut -c1-8)"
wx="$cache/$wx_key"
if [ ! -f "$wx/install/.done" ]; then
  say "building wxWidgets for Windows into $wx (once; 6 to 10 minutes on two cores)"
  wx_started=$SECONDS
  rm -rf "$wx"
  mkdir -p "$wx/build"
  (
    cd "$wx/build"
    nice "$wxsrc/configure" --prefix="$wx/install" "${wx_options[@]}" >configure.log 2>&1 ||
      { tail -n 30 configure.log; exit 1; }
    nice make -j$jobs >make.log 2>&1 || { tail -n 30 make.log; exit 1; }
    make install >install.log 2>&1 || { tail -n 30 install.log; exit 1; }
  )
  rm -rf "$wx/build"
  touch "$wx/install/.done"
  say "wxWidgets built in $((SECONDS - wx_started)) s"
fi

# --- GoogleTest for Windows, from Debian's googletest sources -------------------
gtest="$cache/googletest-$(dpkg-query -W -f='${Version}' googletest)"
if [ ! -f "$gtest/install/.done" ]; then
  say "building GoogleTest for Windows"
  rm -rf "$gtest"
  nice cmake -S /usr/src/googletest -B "$gtest/build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_INSTALL_PREFIX="$gtest/install" -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON >/dev/null
  nice cmake --build "$gtest/build" -j$jobs >/dev/null
  cmake --install "$gtest/build" >/dev/null
  rm -rf "$gtest/build"
  touch "$gtest/install/.done"
fi

# --- tarnel ----------------------------------------------------------------------
say "building tarnel for Windows into $build"
tarnel_started=$SECONDS
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_FIND_ROOT_PATH="$wx/install;$gtest/install" \
  -DwxWidgets_CONFIG_EXECUTABLE="$wx/install/bin/wx-config" >/dev/null
nice cmake --build "$build" -j$jobs
nice cmake --build "$build" --target windows_package
say "tarnel built and packed in $((SECONDS - tarnel_started)) s"
(cd "$build" && ls -l tarnel.exe tarnel-*-win64.zip tarnel-*-setup.exe)

if [ "$mode" = test ]; then
  say "testing under Wine"
  cd "$build"
  ctest --output-on-failure
  say "Windows tests done"
fi
