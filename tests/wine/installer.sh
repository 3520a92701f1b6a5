#!/bin/bash
# The installer under Wine, run silently as an administrator would: it puts
# the program, its texts and an uninstaller into the program folder, adds a
# Start-menu entry, the uninstall entry, and "Öffnen mit" for .csv and .txt
# without changing the program that opens them by default; the installed
# program starts with a file. The uninstaller takes all of it away again.
# installer.sh tarnel-<version>-setup.exe tarnel.exe(the one packed)
source "$(dirname "$0")/lib.sh"
setup="$1"
packed="$2"

drive="$WINEPREFIX/drive_c"
dir="$drive/Program Files/tarnel"
link="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/tarnel.lnk"
classes='HKLM\Software\Classes'
progid=tarnel.Tabelle

# query KEY [reg query options]: the value lines, or nothing.
query() {
  wine reg query "$@" 2>/dev/null | tr -d '\r' | grep -E '^ +' || true
}
# The programs .csv and .txt open with by default (the keys' default
# values); a key without one, or no key, is empty.
defaults() {
  for ext in csv txt; do
    echo ".$ext=$(query "$classes\\.$ext" /ve | sed -E 's/^ +\(Default\) +REG_SZ +//; s/^\(value not set\)$//')"
  done
}

before="$(defaults)"
# Which of the extensions' keys are there before: those the installer makes
# go with the uninstaller.
keys_there() {
  for ext in csv txt; do
    wine reg query "$classes\\.$ext" >/dev/null 2>&1 && echo ".$ext"
  done
  true
}
keys_before="$(keys_there)"
wine "$setup" /S
wineserver -w

for f in tarnel.exe LICENSE.txt LIESMICH.txt Deinstallieren.exe; do
  [ -f "$dir/$f" ] || fail "$f not installed"
done
cmp -s "$dir/tarnel.exe" "$packed" ||
  fail "the installed program is not the packed one"
[ -f "$link" ] || fail "no Start-menu entry"

command='"C:\Program Files\tarnel\tarnel.exe" "%1"'
for ext in csv txt; do
  query "$classes\\.$ext\\OpenWithProgids" /v $progid | grep -q "$progid" ||
    fail ".$ext does not list tarnel under Öffnen mit"
  query "$classes\\Applications\\tarnel.exe\\SupportedTypes" /v ".$ext" | grep -q "\\.$ext" ||
    fail "tarnel does not name .$ext among its types"
done
for key in "$classes\\$progid" "$classes\\Applications\\tarnel.exe"; do
  got="$(query "$key\\shell\\open\\command" /ve | sed -E 's/^ +\(Default\) +REG_SZ +//')"
  [ "$got" = "$command" ] || fail "open command of $key: '$got'"
done
[ "$(defaults)" = "$before" ] || fail "the default programs changed: '$(defaults)' (was '$before')"
query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\tarnel' /v DisplayName | grep -q tarnel ||
  fail "no uninstall entry"

# The installed program opens a file.
printf 'a;b\r\n' > "$work/Übersicht.csv"
wine "C:\\Program Files\\tarnel\\tarnel.exe" "$(winepath -w "$work/Übersicht.csv")" &
timeout 60 xdotool search --sync --onlyvisible --name '^tarnel \[Übersicht.csv\]$' >/dev/null ||
  fail "the installed program did not show the file"
wineserver -k
wineserver -w

wine "$dir/Deinstallieren.exe" /S
wineserver -w
[ ! -e "$dir" ] || fail "the program folder is still there: $(ls "$dir")"
[ ! -e "$link" ] || fail "the Start-menu entry is still there"
for key in "$classes\\$progid" "$classes\\Applications\\tarnel.exe" \
           'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\tarnel'; do
  wine reg query "$key" >/dev/null 2>&1 && fail "$key is still there"
done
for ext in csv txt; do
  [ -z "$(query "$classes\\.$ext\\OpenWithProgids" /v $progid)" ] || fail ".$ext still lists tarnel"
done
[ "$(defaults)" = "$before" ] || fail "the default programs changed on removal"
[ "$(keys_there)" = "$keys_before" ] ||
  fail "extension keys after removal: '$(keys_there)' (were '$keys_before')"
echo ok
