#!/bin/bash
# The Windows program under Wine, driven like a user: started with a file
# whose name holds an umlaut in a folder whose name holds blanks, it shows
# the name in its title; a typed change saved through the menu by keyboard
# rewrites the file (CR LF, quotes where the separator is in a cell) and
# keeps the old bytes in the .bak copy; "&englisch" chosen in the "&CSV Typ"
# menu is in the registry after Quit.
# smoke.sh tarnel.exe
source "$(dirname "$0")/lib.sh"
exe="$1"
# Wine answers more slowly than the native program.
key_delay=80 settle=0.3 title_wait=100 shot_prefix=wine-
source "$(dirname "$0")/../e2e/window.sh"

folder="$work/Ordner mit Leerzeichen"
mkdir -p "$folder"
file="$folder/Bücher.csv"
printf 'a;"x;y"\nc;d\n' > "$file"
original="$(od -An -c "$file")"

wine "$exe" "$(winepath -w "$file")" &
wid="$(timeout 60 xdotool search --sync --onlyvisible --name '^tarnel' | head -n 1)" ||
  fail "no window appeared"
expect_title "tarnel [Bücher.csv]"
sleep 1
# No window manager runs here: a click gives the window the keyboard.
eval "$(xdotool getwindowgeometry --shell "$wid")"
xdotool mousemove --window "$wid" $((WIDTH / 2)) $((HEIGHT / 2)) click 1
sleep 0.5

keys ctrl+Home Down Right
xdotool type --delay 80 "neu"
keys Return
expect_title "tarnel [Bücher.csv]*"

save_by_menu "tarnel [Bücher.csv]" "$file" 'a;"x;y"\nc;neu\n' "$original"

# CSV Typ > englisch, then Datei > Beenden.
choose c e
choose d b
for _ in $(seq 100); do
  xdotool search --onlyvisible --name '^tarnel' >/dev/null 2>&1 || break
  sleep 0.1
done
xdotool search --onlyvisible --name '^tarnel' >/dev/null 2>&1 && fail "the program did not end"
wineserver -w

stored="$(wine reg query 'HKCU\Software\kessow\ROVArariz' /v eng 2>/dev/null | tr -d '\r')"
echo "$stored" | grep -Eq '^ +eng +REG_DWORD +0x1$' || fail "eng=1 not stored: $stored"
echo ok
