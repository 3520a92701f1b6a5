#!/bin/bash
# Installs tarnel into a temporary DESTDIR and builds its Debian package into
# a temporary folder, then checks what a desktop system would get: the file
# list, the desktop entry, the AppStream data, the manual pages, the
# copyright file, the package's metadata, and that the packaged binary
# starts. Nothing is installed on the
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
share/man/de/man1/tarnel.1.gz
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
# Only the table types: a claim on text/plain would make tarnel the opener
# of every text file (and, through the sub-classes, of .json, .py or .log
# files), which a save would then rewrite with CR LF. English where no
# language is asked for, German for [de].
for line in 'Exec=tarnel %f' 'Icon=tarnel' 'Terminal=false' \
            'MimeType=text/csv;text/tab-separated-values;' \
            'Categories=Office;Spreadsheet;' \
            'GenericName=Table Editor' 'GenericName[de]=Tabelleneditor' \
            'Comment=View and edit CSV files as a table' \
            'Comment[de]=CSV-Dateien als Tabelle ansehen und bearbeiten'; do
  grep -qxF "$line" "$desktop" || fail "desktop entry lacks '$line'"
done
[ "$(grep -c '^MimeType=' "$desktop")" -eq 1 ] || fail "desktop entry has more than one MimeType line"

appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/org.example.tarnel.metainfo.xml" ||
  fail "appstreamcli validate"
# The tree check also ties the metainfo to the desktop entry it launches.
appstreamcli validate-tree --no-net "$root/usr" || fail "appstreamcli validate-tree"

# The manual page in English, and in German where man looks for a German
# LANG (man looks for languages only along MANPATH, not with -M); both name the files a save can leave behind and what to read next.
mandir="$root/usr/share/man"
check_man() { # LANGUAGE WORD...
  local lang="$1" found want page warnings
  shift
  found="$(MANPATH="$mandir" man -L "$lang" -w tarnel)" || fail "man -L $lang finds no page"
  [ "$lang" = C ] && want="$mandir/man1/tarnel.1.gz" || want="$mandir/$lang/man1/tarnel.1.gz"
  [ "$found" = "$want" ] || fail "man -L $lang finds $found, not $want"
  gzip -dc "$found" >"$work/tarnel.1"
  warnings="$(preconv "$work/tarnel.1" | groff -man -Tutf8 -ww -z 2>&1)"
  [ -z "$warnings" ] || fail "manual page ($lang) warnings: $warnings"
  page="$(preconv "$work/tarnel.1" | groff -man -Tutf8 -P-cbou 2>/dev/null)"
  for word in "$@" '~/.ROVArariz' 'eng' '.bak' '.XXXXXX' '.bak.XXXXXX' 'tarnel.XXXXXX' 'column(1)'; do
    grep -qF -- "$word" <<<"$page" || fail "manual page ($lang) does not mention '$word'"
  done
}
check_man C 'tarnel [file]' 'SEE ALSO'
check_man de 'tarnel [datei]' 'SIEHE AUCH'

# Debian's machine-readable copyright file, with where the source is.
copyright="$root/usr/share/doc/tarnel/copyright"
for field in 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
             'Upstream-Name: tarnel' 'Source: https://example.org/tarnel' 'Files: *' \
             'Copyright: 2026 kessow' 'License: MIT'; do
  grep -qxF "$field" "$copyright" || fail "copyright lacks '$field'"
done
grep -qxF ' Permission is hereby granted, free of charge, to any person obtaining a copy' "$copyright" ||
  fail "copyright lacks the licence text"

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
  # Nor anything else: the desktop entry, the manual pages, the copyright
  # file and the changelog are where and as Debian's policy wants them.
  others="$(grep -E '^[EWIPX]: ' <<<"$tags" | grep -v ': hardening-no-fortify-functions ' || true)"
  [ -z "$others" ] || fail "lintian: $others"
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
