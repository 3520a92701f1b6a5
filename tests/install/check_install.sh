#!/bin/bash
# Installs tarnel into a temporary DESTDIR and builds its Debian package into
# a temporary folder, then checks what a desktop system would get: the file
# list, the desktop entry, the AppStream data, the manual page, the package's
# metadata, and that the packaged binary starts. Nothing is installed on the
# system itself. Needs a display (run it through tests/xrun.sh).
#   check_install.sh BUILD_DIR
set -euo pipefail

build="$(cd "$1" && pwd)"
source "$(dirname "$0")/../../scripts/lib.sh"
make_work tarnel-install

# Every regular file the program installs under its prefix, and nothing else.
expected="bin/tarnel
share/applications/tarnel.desktop
share/doc/tarnel/changelog.gz
share/doc/tarnel/copyright
share/icons/hicolor/128x128/apps/tarnel.png
share/icons/hicolor/16x16/apps/tarnel.png
share/icons/hicolor/256x256/apps/tarnel.png
share/icons/hicolor/32x32/apps/tarnel.png
share/icons/hicolor/48x48/apps/tarnel.png
share/icons/hicolor/64x64/apps/tarnel.png
share/icons/hicolor/scalable/apps/tarnel.svg
share/man/man1/tarnel.1.gz
share/metainfo/org.example.tarnel.metainfo.xml"

same_files() { # WHAT ACTUAL
  [ "$2" = "$expected" ] ||
    fail "$1 holds other files than expected:$(diff <(echo "$expected") <(echo "$2") | sed 's/^/  /')"
}

# --- cmake --install into a DESTDIR -------------------------------------------
root="$work/root"
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
same_files "DESTDIR install" "$(cd "$root/usr" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)"
[ "$(find "$root" -mindepth 1 -maxdepth 1)" = "$root/usr" ] || fail "files installed outside the prefix"

desktop="$root/usr/share/applications/tarnel.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate"
for line in 'Exec=tarnel %f' 'Icon=tarnel' 'Terminal=false' \
            'MimeType=text/csv;text/plain;text/tab-separated-values;' \
            'Categories=Office;Spreadsheet;'; do
  grep -qxF "$line" "$desktop" || fail "desktop entry lacks '$line'"
done

appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/org.example.tarnel.metainfo.xml" ||
  fail "appstreamcli validate"
# The tree check also ties the metainfo to the desktop entry it launches.
appstreamcli validate-tree --no-net "$root/usr" || fail "appstreamcli validate-tree"

man="$work/tarnel.1"
gzip -dc "$root/usr/share/man/man1/tarnel.1.gz" >"$man"
warnings="$(preconv "$man" | groff -man -Tutf8 -ww -z 2>&1)"
[ -z "$warnings" ] || fail "manual page warnings: $warnings"
page="$(preconv "$man" | groff -man -Tutf8 -P-cbou 2>/dev/null)"
for word in 'tarnel [datei]' '~/.ROVArariz' 'eng'; do
  grep -qF -- "$word" <<<"$page" || fail "manual page does not mention '$word'"
done

# --- the Debian package -------------------------------------------------------
(cd "$work" && cpack -G DEB -B "$work/pkg" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log" >&2; fail "cpack"; }
debs=("$work"/pkg/tarnel_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single tarnel_*.deb"
deb="${debs[0]}"

dpkg-deb -I "$deb"
depends="$(dpkg-deb -f "$deb" Depends)"
for lib in 'libwxgtk3\.2-[0-9]' 'libwxbase3\.2-[0-9]' 'libc6'; do
  grep -qE "(^|, )$lib( |,|$)" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
[ "$(dpkg-deb -f "$deb" Package)" = tarnel ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = 1.02 ] || fail "package version"
for field in Maintainer Description Section Homepage; do
  [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "package has no $field"
done

listing="$(dpkg-deb -c "$deb")"
echo "$listing"
same_files "the package" "$(awk '/^-/ {print $NF}' <<<"$listing" | sed 's|^\./usr/||' | LC_ALL=C sort)"
grep -v ' \./usr/' <<<"$listing" | grep -q . && fail "the package puts files outside /usr"

# Built and stripped as Debian builds its own: lintian finds no missing
# hardening and no leftover sections. (Its fortify tag is left out: the
# compiler proves every copy in the program safe, so no checked call is left
# for it to find, although the program is built fortified.)
if command -v lintian >/dev/null; then
  tags="$(lintian -I --pedantic "$deb" 2>&1 || true)"
  echo "$tags"
  grep -E 'hardening-no-(bindnow|relro|pie|stackprotector)|binary-has-unneeded-section' <<<"$tags" &&
    fail "lintian: the binary lacks hardening or is not stripped"
fi

# --- the packaged binary starts ---------------------------------------------
x="$work/x"
dpkg-deb -x "$deb" "$x"
readelf -S "$x/usr/bin/tarnel" | grep -q '\.debug_info' && fail "the packaged binary is not stripped"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME"
"$x/usr/bin/tarnel" &
pid=$!
timeout 20 xdotool search --sync --onlyvisible --name '^tarnel' >/dev/null ||
  fail "the packaged binary showed no window"
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=""
echo ok
