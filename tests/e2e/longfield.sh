# A file whose only line is one field of 8 MB: the window shows it and
# answers at once. The time from the title showing the file to its Info menu
# being open, opened by keyboard, is printed (the benchmark holds the
# figures; a slow machine does not fail this); then the about window is
# reached through that menu.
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
echo ok
