# Started with an existing file, the program shows its name; a typed change
# saved through the menu with the keyboard rewrites the file (its LF line
# ends, quotes where the separator is in a cell) and keeps the old bytes in
# the .bak copy; Quit then ends without a question. A save that cannot
# happen says so in a window that fits on the screen and keeps the "*";
# Save as onto an existing file asks first, and both answers do what they
# say; a file name that is not UTF-8 is opened and saved under its bytes.
source "$(dirname "$0")/lib.sh"

file="$work/daten.csv"
printf 'a;"x;y"\nc;d\n' > "$file"
original="$(od -An -c "$file")"

start_app "$file"
expect_title "tarnel [daten.csv]"

# Loading sizes the columns to their contents, so start_app's click may land
# anywhere in the grid; the keyboard goes to the cell.
keys ctrl+Home Down Right
typed "neu"
keys Return
expect_title "tarnel [daten.csv]*"

save_by_menu "tarnel [daten.csv]" "$file" 'a;"x;y"\nc;neu\n' "$original"

# Datei > Beenden.
choose d b
wait_exit

stop_app() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
}

# visible_windows: how many windows of the program are on the screen.
visible_windows() {
  xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l
}

# wait_windows N: waits until N windows of the program are on the screen.
wait_windows() {
  for _ in $(seq 50); do
    [ "$(visible_windows)" -eq "$1" ] && return 0
    sleep 0.1
  done
  fail "$(visible_windows) windows, expected $1"
}

# windows_by_size: the program's windows on the screen, smallest first.
windows_by_size() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    echo "$((WIDTH * HEIGHT)) $w"
  done | sort -n | cut -d' ' -f2
}

# error_window: the program's error window, the smaller of its two windows,
# titled with the program's name.
error_window() {
  local e
  for _ in $(seq 100); do
    if [ "$(visible_windows)" -ge 2 ]; then
      e="$(windows_by_size | head -n 1)"
      [ "$(xdotool getwindowname "$e" 2>/dev/null)" = tarnel ] && { echo "$e"; return 0; }
    fi
    sleep 0.1
  done
  return 1
}

# dismiss_error: an error window is on the screen; Return closes it, and a
# click gives the main window the keyboard again.
dismiss_error() {
  local e
  e="$(error_window)" || fail "no error window at the start"
  xdotool windowactivate --sync "$e" 2>/dev/null || true
  keys Return
  for _ in $(seq 50); do
    [ "$(visible_windows)" -eq 1 ] && { wid="$(windows_by_size)"; click_cell 0 0; return 0; }
    sleep 0.1
  done
  fail "the error window stayed"
}

# failed_save START TITLE [unreadable]: starts with START (a start that cannot
# read it says so first), types, saves by menu: an error window comes up
# within the screen, and the title keeps its "*".
failed_save() {
  start_app "$1"
  [ "${3:-}" = unreadable ] && dismiss_error
  keys ctrl+Home
  typed "neu"
  keys Return
  expect_title "$2*"
  choose d Down Return
  local error
  error="$(error_window)" || fail "no error window for $1"
  local x y w h
  eval "$(xdotool getwindowgeometry --shell "$error" | sed -n 's/^\(X\|Y\|WIDTH\|HEIGHT\)=/\1=/p' |
          sed 's/^X=/x=/; s/^Y=/y=/; s/^WIDTH=/w=/; s/^HEIGHT=/h=/')"
  [ "$x" -ge 0 ] && [ $((x + w)) -le 1280 ] && [ "$y" -ge 0 ] && [ $((y + h)) -le 1024 ] ||
    fail "error window at $x,$y size ${w}x$h is off the screen"
  shot "failed-$(basename "$1" | cut -c1-20)"
  expect_title "$2*"
  stop_app
}

# A folder under the name given at the start.
mkdir "$work/ordner.csv"
failed_save "$work/ordner.csv" "tarnel" unreadable
[ -d "$work/ordner.csv" ] || fail "the folder is gone"

# A name so long that NAME.bak cannot exist: refused, the file unchanged.
long="$work/$(printf 'n%.0s' $(seq 249)).csv"
printf 'alt\r\n' > "$long"
failed_save "$long" "tarnel [$(basename "$long")]"
[ "$(cat "$long")" = "$(printf 'alt\r\n')" ] || fail "the long-named file changed"

# Save as onto an existing file: the question, answered Cancel, then Replace.
printf 'anders\r\n' > "$work/anders.csv"
start_app "$file"
keys ctrl+Home
typed "drei"
keys Return
expect_title "tarnel [daten.csv]*"
save_as_anders() {
  choose d Down Down Return
  timeout 10 xdotool search --sync --onlyvisible --name '^Speichern$' >/dev/null || fail "no save dialog"
  wait_windows 2
  sleep 0.5
  keys ctrl+a
  xdotool type --delay 120 "anders.csv"
  sleep 0.3
  keys Return
  wait_windows 3
}
save_as_anders
shot overwrite-question
keys Escape
wait_windows 2
keys Escape
wait_windows 1
expect_title "tarnel [daten.csv]*"
[ "$(cat "$work/anders.csv")" = "$(printf 'anders\r\n')" ] || fail "anders.csv was replaced after Cancel"
save_as_anders
keys alt+r
expect_title "tarnel [anders.csv]"
[ "$(od -An -c "$work/anders.csv")" = "$(printf 'drei;"x;y"\nc;neu\n' | od -An -c)" ] ||
  fail "anders.csv holds $(od -An -c "$work/anders.csv")"
[ "$(cat "$work/anders.csv.bak")" = "$(printf 'anders\r\n')" ] || fail "anders.csv.bak"
stop_app

# A file name that is not valid UTF-8 (ISO-8859-1 "ü"), given on the command
# line: shown readably, saved under the same bytes.
odd="$work/M$(printf '\374')ller.csv"
printf 'a;b\r\n' > "$odd"
start_app "$odd"
expect_title "tarnel [Müller.csv]"
keys ctrl+Home Down
typed "c"
keys Return
expect_title "tarnel [Müller.csv]*"
choose d Down Return
expect_title "tarnel [Müller.csv]"
[ "$(od -An -c "$odd")" = "$(printf 'a;b\r\nc\r\n' | od -An -c)" ] || fail "saved bytes: $(od -An -c "$odd")"
[ "$(od -An -c "$odd.bak")" = "$(printf 'a;b\r\n' | od -An -c)" ] || fail ".bak bytes: $(od -An -c "$odd.bak")"
stop_app
echo ok
