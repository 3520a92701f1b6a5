# Inserting and deleting rows through the "Zeilen/Spalten" menu of the real
# program: the dialogs come up (their pictures go to the screenshot folder),
# a confirmed insertion marks the table changed and moves a typed text down,
# Escape changes nothing, and deleting the new row moves the text back.
# Then numbers typed into the dialogs on a table of 1,500 rows are what the
# commands act on: "von" 5000 "bis" 6000 deletes nothing, "von" 0 and -3
# are refused with the range while the dialog stays open, and "Anzahl" 5000 inserts
# 5,000 rows, as the saved file shows.
source "$(dirname "$0")/lib.sh"

# The name of the one visible window with this title, waiting for it.
dialog() {
  timeout 10 xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1 || fail "no dialog '$1'"
}

gone() {
  for _ in $(seq 30); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null || return 0
    sleep 0.1
  done
  fail "dialog '$1' is still open"
}

# has_text ROW COL: the inside of the cell (0-based, as click_cell) shows
# light pixels, that is text on the black grid.
has_text() {
  local f="$work/cell.png" x y
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  x=$((X + 82 + 120 * $2 + 4))
  y=$((Y + 69 + 23 * $1 - 7))
  import -window root -crop "110x14+$x+$y" "$f"
  [ "$(convert "$f" -format '%[fx:maxima>0.5]' info:)" = 1 ]
}

# expect_text ROW COL yes|no MESSAGE: waits up to 5 s for the cell to show
# text (yes) or none (no), as the grid repaints when it gets to it.
expect_text() {
  local want="$3"
  for _ in $(seq 50); do
    if has_text "$1" "$2"; then
      [ "$want" = yes ] && return 0
    else
      [ "$want" = no ] && return 0
    fi
    sleep 0.1
  done
  fail "$4"
}

# dialog_shot WINDOW NAME: the dialog's picture once it is drawn, that is
# once it shows its light background and dark letters.
dialog_shot() {
  local f="$shots/$2.png"
  for _ in $(seq 50); do
    import -window "$1" "$f"
    [ "$(convert "$f" -format '%[fx:maxima>0.8 && minima<0.2]' info:)" = 1 ] && return 0
    sleep 0.1
  done
  fail "dialog $2 was never drawn"
}

start_app
expect_title "tarnel"

# Insert a row above row 3 without typing first: only the insertion can set
# the marker.
click_cell 2 1
choose z Return
d="$(dialog "Einfügen")"
dialog_shot "$d" dialog-insert
keys Tab Tab Return
gone "Einfügen"
expect_title "tarnel*"

# A text in row 3 moves to row 4 when a row goes in above it.
click_cell 2 1
typed "Hallo"
keys Return
expect_text 2 1 yes "typed text not in row 3"
click_cell 2 1
choose z Return
dialog "Einfügen" >/dev/null
keys Tab Tab Return
gone "Einfügen"
expect_text 3 1 yes "text did not move to row 4"
expect_text 2 1 no "row 3 is not empty after the insertion"

# Escape leaves the table alone.
click_cell 2 1
choose z Down Down Return
d="$(dialog "Löschen")"
dialog_shot "$d" dialog-delete
keys Escape
gone "Löschen"
expect_text 3 1 yes "cancelled deletion moved the text"

# Deleting the empty row 3 brings the text back up; Return in the number
# field confirms.
choose z Down Down Return
dialog "Löschen" >/dev/null
keys Return
gone "Löschen"
expect_text 2 1 yes "text did not move back to row 3"
expect_text 3 1 no "row 4 still shows text"
shot rowcol
kill "$pid"
wait "$pid" || true

# field_type TEXT: replaces the text of the focused number field.
field_type() {
  keys ctrl+a
  typed "$1"
}

seq 1500 > "$work/zahlen.csv"
start_app "$work/zahlen.csv"
expect_title "tarnel [zahlen.csv]"
keys ctrl+Home

choose z Down Down Return
dialog "Löschen" >/dev/null
field_type 5000
keys Tab
field_type 6000
keys Return
gone "Löschen"
expect_title "tarnel [zahlen.csv]"

choose z Down Down Return
dialog "Löschen" >/dev/null
field_type 0
keys Tab
field_type 3
keys Return
dialog "Eingabe prüfen" >/dev/null
shot rowcol-refused
keys Return
gone "Eingabe prüfen"
dialog "Löschen" >/dev/null
keys Escape
gone "Löschen"
expect_title "tarnel [zahlen.csv]"

# A negative "von" is refused as well, never read as another number.
choose z Down Down Return
dialog "Löschen" >/dev/null
keys ctrl+a minus 3
keys Tab
field_type 4
keys Return
dialog "Eingabe prüfen" >/dev/null
keys Return
gone "Eingabe prüfen"
dialog "Löschen" >/dev/null
keys Escape
gone "Löschen"
expect_title "tarnel [zahlen.csv]"

choose z Return
dialog "Einfügen" >/dev/null
keys Tab
field_type 5000
keys Return
gone "Einfügen"
expect_title "tarnel [zahlen.csv]*"

choose d Down Return
expect_title "tarnel [zahlen.csv]"
expected="$(python3 -c "
import sys
sys.stdout.write('\\n' * 5000 + ''.join('%d\\n' % n for n in range(1, 1501)))
" | md5sum)"
[ "$(md5sum < "$work/zahlen.csv")" = "$expected" ] ||
  fail "saved $(wc -l < "$work/zahlen.csv") lines, not 5,000 empty ones and then 1 to 1500"
echo ok
