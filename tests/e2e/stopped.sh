# A file that another program cuts while tarnel is stopped and cannot
# answer its lease: once it goes on, the program lives, says from which row
# the file's lines are gone, sets the journal aside, and keeps the rows that
# are left and the user's edit.
source "$(dirname "$0")/lib.sh"

# The system lets a lease stand 45 s; only root can make that shorter.
breaktime=/proc/sys/fs/lease-break-time
if ! [ -w "$breaktime" ] || ! (cat "$breaktime" > "$breaktime") 2>/dev/null; then
  echo "skipped: $breaktime cannot be changed here"
  exit 77
fi
standing="$(cat "$breaktime")"
# Called on the way out, also after a failure: the system's time back, and
# a stopped program let go on, so that it can end.
before_cleanup() {
  echo "$standing" > "$breaktime"
  if [ -n "$pid" ]; then kill -s CONT "$pid" 2>/dev/null || true; fi
}

file="$work/daten.csv"
for i in $(seq 0 1999); do printf 'zeile%d;%d\r\n' "$i" "$i"; done > "$file"
start_app "$file"
expect_title "tarnel [daten.csv]"
# The click that gave the window the keyboard fell on the current cell,
# which wxGrid then opens for editing a moment later: closed first.
sleep 0.5
keys Escape ctrl+Home
typed "neu"
keys Return
expect_title "tarnel [daten.csv]*"

echo 1 > "$breaktime"
kill -s STOP "$pid"
# Waits for the lease, which the stopped program cannot give back, until
# the system takes it: the first ten lines, 100 bytes, stay. (truncate(1)
# opens without waiting, and a lease then refuses it.)
timeout 20 python3 -c 'import os, sys; fd = os.open(sys.argv[1], os.O_WRONLY); os.ftruncate(fd, 100)' "$file" ||
  fail "the file could not be cut"
kill -s CONT "$pid"

told="$(timeout 20 xdotool search --sync --onlyvisible --name '^tarnel$' | head -n 1)" ||
  fail "nothing was said of the lost lines"
kill -0 "$pid" 2>/dev/null || fail "the program ended"
shot stopped-message
eval "$(xdotool getwindowgeometry --shell "$told")"
xdotool mousemove --window "$told" $((WIDTH - 50)) $((HEIGHT - 25)) click 1
sleep 0.5
set -- "$HOME"/.local/state/tarnel/*.abgelegt
[ -f "$1" ] || fail "the journal was not set aside"

# The edit and the lines that are left, then the rows that were lost.
click_cell 0 0
keys ctrl+Home shift+Right shift+Down
copied $'neu\t0\r\nzeile1\t1'
keys ctrl+Home Down Down Down Down Down Down Down Down Down shift+Right shift+Down
copied $'zeile9\t9\r\n\t'
kill -s KILL "$pid"
echo ok
