# The journal of unsaved changes with the real program: typing into a cell,
# then the program ended by a signal (SIGTERM and SIGHUP as a logout or a
# closed terminal sends them, SIGINT, SIGKILL); the next start with the file
# asks "Wiederherstellen", Ja brings the text back, and a save writes it and
# removes the journal.
source "$(dirname "$0")/lib.sh"

file="$work/daten.csv"
journals="$HOME/.local/state/tarnel"

for sig in TERM HUP INT KILL; do
  printf 'a;b\r\n' > "$file"
  start_app "$file"
  expect_title "tarnel [daten.csv]"
  keys ctrl+Home Down
  typed "sig$sig"
  keys Return
  expect_title "tarnel [daten.csv]*"

  kill -s "$sig" "$pid"
  wait_exit
  set -- "$journals"/*.journal
  [ -f "$1" ] || fail "SIG$sig left no journal"
  [ "$(stat -c %a "$1")" = 600 ] || fail "the journal may be read by others: $(stat -c %a "$1")"

  "$bin" "$file" &
  pid=$!
  question="$(timeout 20 xdotool search --sync --onlyvisible --name '^Wiederherstellen$' | head -n 1)" ||
    fail "SIG$sig: no question at the next start"
  shot "journal-question-$sig"
  # Nein and Ja at the right end of the question; the mouse answers, as no
  # window manager gives the question the keyboard.
  eval "$(xdotool getwindowgeometry --shell "$question")"
  xdotool mousemove --window "$question" $((WIDTH - 50)) $((HEIGHT - 25)) click 1
  wid="$(timeout 20 xdotool search --sync --onlyvisible --name '^tarnel' | head -n 1)" ||
    fail "no window after the question"
  sleep 0.5
  click_cell 0 0
  expect_title "tarnel [daten.csv]*"
  choose d Down Return
  expect_title "tarnel [daten.csv]"
  grep -q "^sig$sig" "$file" && grep -q "^a;b" "$file" ||
    fail "SIG$sig: the file holds $(od -An -c "$file")"
  set -- "$journals"/*.journal
  [ ! -e "$1" ] || fail "the save left the journal $1"
  choose d b
  wait_exit
done

# Started with nohup, the program outlives its terminal: a hang-up leaves
# it running with its changes.
printf 'a;b\r\n' > "$file"
nohup "$bin" "$file" > /dev/null 2>&1 &
pid=$!
wid="$(timeout 20 xdotool search --sync --onlyvisible --name '^tarnel' | head -n 1)" || fail "no window under nohup"
sleep 0.5
click_cell 0 0
keys ctrl+Home Down
typed "nohup"
keys Return
expect_title "tarnel [daten.csv]*"
kill -s HUP "$pid"
sleep 1
kill -0 "$pid" 2>/dev/null || fail "a hang-up ended the program started with nohup"
expect_title "tarnel [daten.csv]*"
kill -s TERM "$pid"
wait_exit
rm -f "$journals"/*.journal
echo ok
