# A file whose only line is one field of 8 MB: the window shows it and
# answers at once. The time from the title showing the file to its Info menu
# being open, opened by keyboard, is printed (the benchmark holds the
# figures; a slow machine does not fail this); then the about window is
# reached through that menu.
# Then long cells looked at in the editor: F2 and Return on cells of 65,535
# umlauts, of 65,536 characters and of 8 MB (which the editor refuses with a
# message) change nothing, and a save writes the file's bytes back as they
# were.
source "$(dirname "$0")/lib.sh"

python3 -c "import sys; sys.stdout.write('x' * (8 << 20) + '\r\n')" > "$work/lang.csv"
"$bin" "$work/lang.csv" &
pid=$!
wid="$(timeout 20 xdotool search --sync --onlyvisible --name '^tarnel \[lang\.csv\]$' | head -n 1)" ||
  fail "no window with the file's name"
start=$(date +%s%N)
# The keyboard focus comes with a click (no window manager here), on an
# empty cell: a click on the current cell would open its editor.
xdotool mousemove --window "$wid" 142 92 click 1
xdotool key alt+i
# A menu's popup is a window of its own, named after the program.
for _ in $(seq 2000); do
  xdotool search --onlyvisible --name '^tarnel$' >/dev/null && break
  sleep 0.01
done
xdotool search --onlyvisible --name '^tarnel$' >/dev/null || fail "the menu did not open"
echo "menu open $(( ($(date +%s%N) - start) / 1000000 )) ms after the title"
keys Up Return
timeout 20 xdotool search --sync --onlyvisible --name '^tarnel CSV$' >/dev/null || fail "no about window"
shot longfield-about
keys Return
keys alt+d
keys b
wait_exit

python3 -c "
import sys
sys.stdout.buffer.write(('ü' * 65535 + '\r\n' + 'x' * 65536 + '\r\n' + 'x' * (8 << 20) + '\r\n').encode())
" > "$work/zellen.csv"
original="$(md5sum < "$work/zellen.csv")"
"$bin" "$work/zellen.csv" &
pid=$!
wid="$(timeout 20 xdotool search --sync --onlyvisible --name '^tarnel \[zellen\.csv\]$' | head -n 1)" ||
  fail "no window with the file's name"
xdotool mousemove --window "$wid" 142 115 click 1
sleep 0.3
# F2 opens the editor, Return closes it and moves down a row.
keys ctrl+Home F2
sleep 1
shot longfield-editor
keys Return F2
sleep 1
keys Return
start=$(date +%s%N)
xdotool key F2
timeout 10 xdotool search --sync --onlyvisible --name '^Zelle bearbeiten$' >/dev/null ||
  fail "no word why the 8 MB cell is not edited"
echo "refusal shown $(( ($(date +%s%N) - start) / 1000000 )) ms after F2"
shot longfield-refused
keys Return
expect_title "tarnel [zellen.csv]"
# Datei > Speichern: the .bak copy shows that the save went through.
choose d Down Return
for _ in $(seq 100); do
  [ -e "$work/zellen.csv.bak" ] && break
  sleep 0.1
done
[ -e "$work/zellen.csv.bak" ] || fail "the save did not happen"
expect_title "tarnel [zellen.csv]"
[ "$(md5sum < "$work/zellen.csv")" = "$original" ] || fail "the saved file differs from what was loaded"
keys alt+d
keys b
wait_exit
echo ok
