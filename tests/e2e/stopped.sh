# A file that another program cuts or writes while tarnel is stopped and
# cannot answer its lease: once it goes on, the program lives, says what
# happened and from which row the file's lines are gone, sets the journal
# aside, and keeps the rows that are left and the user's edit.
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
journals="$HOME/.local/state/tarnel"
# How the other program changes the file, and what the table's rows 2 and
# 10-11 then show: cut to its first ten lines; line 11 written over (its
# line end gone, so it and what follows are lost); the second line's first
# word written in capitals, which keeps every line where it was.
writers=(
  'os.ftruncate(fd, 100)'
  'os.pwrite(fd, b"x" * 12, 100)'
  'os.pwrite(fd, b"ZEILE1", 10)'
)
second=('zeile1' 'zeile1' 'ZEILE1')
eleventh=($'\t' $'\t' $'zeile10\t10')

for n in 0 1 2; do
  rm -f "$journals"/*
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
  # the system takes it. (truncate(1) opens without waiting, and a lease
  # then refuses it.)
  timeout 20 python3 -c "import os, sys; fd = os.open(sys.argv[1], os.O_WRONLY); ${writers[$n]}" "$file" ||
    fail "the file could not be changed: ${writers[$n]}"
  kill -s CONT "$pid"
  echo "$standing" > "$breaktime"

  told="$(timeout 20 xdotool search --sync --onlyvisible --name '^tarnel$' | head -n 1)" ||
    fail "nothing was said after ${writers[$n]}"
  kill -0 "$pid" 2>/dev/null || fail "the program ended after ${writers[$n]}"
  shot "stopped-message-$n"
  eval "$(xdotool getwindowgeometry --shell "$told")"
  xdotool mousemove --window "$told" $((WIDTH - 50)) $((HEIGHT - 25)) click 1
  sleep 0.5
  set -- "$journals"/*.abgelegt
  [ -f "$1" ] || fail "the journal was not set aside after ${writers[$n]}"

  # The edit and the lines that are left, then where the lost rows begin.
  click_cell 0 0
  keys ctrl+Home shift+Right shift+Down
  copied $'neu\t0\r\n'"${second[$n]}"$'\t1'
  keys ctrl+Home Down Down Down Down Down Down Down Down Down shift+Right shift+Down
  copied $'zeile9\t9\r\n'"${eleventh[$n]}"
  kill -s KILL "$pid"
  wait_exit
done
echo ok
