# Every menu opens from the keyboard, each as a popup of its own right of
# the one before; the colour switch turns the grid white; each separator
# choice decides the separator that the next save writes; and the
# convention is remembered for the next start: "&englisch" is, a choice of
# "&Text mit Tabs" leaves it as it was, "&deutsch" is again.
source "$(dirname "$0")/lib.sh"

pixel() {  # pixel X Y of the whole screen as "r,g,b"
  import -window root -crop "1x1+$1+$2" -depth 8 txt:- | tail -n 1 | sed -E 's/.*\(([0-9]+),([0-9]+),([0-9]+).*/\1,\2,\3/'
}

# expect_pixel X Y RGB: waits for the screen to show that colour there.
expect_pixel() {
  local p=""
  for _ in $(seq 30); do
    p="$(pixel "$1" "$2")"
    [ "$p" = "$3" ] && return 0
    sleep 0.1
  done
  fail "pixel $1,$2 is $p, expected $3"
}

# A menu's popup is a window of its own, named after the program alone (the
# main window's title names the file).
popup() {
  xdotool search --onlyvisible --name '^tarnel$' 2>/dev/null | head -n 1 || true
}

# expect_file FILE BYTES: waits for FILE to hold BYTES (a printf format).
expect_file() {
  local want got=""
  want="$(printf "$2" | od -An -c)"
  for _ in $(seq 50); do
    got="$(od -An -c "$1" 2>/dev/null || true)"
    [ "$got" = "$want" ] && return 0
    sleep 0.1
  done
  fail "$(basename "$1") holds: $got, expected: $want"
}

save() {  # Datei > Speichern
  choose d Down Return
}

# CSV Typ, the item N places below the first.
choose_separator() {
  local moves=()
  for _ in $(seq "$1"); do moves+=(Down); done
  choose c "${moves[@]}" Return
}

# new_table NAME SEPARATOR: starts the program on a file that does not exist
# yet, types x and y into the first two cells and saves; the file then holds
# them joined by SEPARATOR.
new_table() {
  start_app "$work/$1"
  typed x
  keys Return
  click_cell 0 1
  typed y
  keys Return
  save
  expect_file "$work/$1" "x$2y\r\n"
}

quit() {  # Datei > Beenden, with nothing left unsaved
  choose d b
  wait_exit
}

file="$work/tabelle.csv"
printf 'a;b\r\n' > "$file"
start_app "$file"
expect_title "tarnel [tabelle.csv]"

left=-1
for m in d b z c i; do
  keys "alt+$m"
  w=""
  for _ in $(seq 30); do
    w="$(popup)"
    [ -n "$w" ] && break
    sleep 0.1
  done
  [ -n "$w" ] || fail "menu $m did not open"
  eval "$(xdotool getwindowgeometry --shell "$w")"
  [ "$X" -gt "$left" ] || fail "menu $m opened at x=$X, not right of the menu before it (x=$left)"
  left=$X
  shot "menu-$m"
  keys Escape
  for _ in $(seq 30); do
    [ -z "$(popup)" ] && break
    sleep 0.1
  done
  [ -z "$(popup)" ] || fail "menu $m did not close"
done

expect_pixel 300 200 "0,0,0"
choose i f
expect_pixel 300 200 "255,255,255"
shot light

# Each item of CSV Typ in turn, from the second down, then the first.
separators=(';' ',' '\t' ':' '|' ' ' '=')
for i in 1 2 3 4 5 6 0; do
  choose_separator "$i"
  save
  expect_file "$file" "a${separators[$i]}b\r\n"
done

choose_separator 1
quit
new_table eins.csv ','
choose_separator 2
quit
new_table zwei.csv ','
choose_separator 0
quit
new_table drei.csv ';'
quit
echo ok
