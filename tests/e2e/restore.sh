# The user's example through the menus of the real program: a cell copied
# and pasted two rows up, a row inserted at the top, then restore; saved
# after each step, the file shows that restore takes back only the paste,
# where it went, and keeps every other line.
source "$(dirname "$0")/lib.sh"

file="$work/daten.csv"
printf 'a\r\nb\r\n\r\n\r\n\r\np\r\n' > "$file"

saved() {  # saved BYTES: Datei > Speichern, then the file holds BYTES
  choose d Down Return
  expect_title "tarnel [daten.csv]"
  local want
  want="$(printf "$1" | od -An -c)"
  [ "$(od -An -c "$file")" = "$want" ] || fail "saved bytes: $(od -An -c "$file"), expected: $want"
}

start_app "$file"
expect_title "tarnel [daten.csv]"

# The cell p in row 6, selected as a block of one cell, copied; pasted into
# the empty row 3.
keys ctrl+Home Down Down Down Down Down shift+Down shift+Up
choose b k
keys ctrl+Home Down Down
choose b e
saved 'a\r\nb\r\np\r\n\r\n\r\np\r\n'

# Zeilen/Spalten > Zeile einfügen at row 1, the proposed values confirmed.
keys ctrl+Home
choose z Return
timeout 10 xdotool search --sync --onlyvisible --name '^Einfügen$' >/dev/null || fail "no insert dialog"
sleep 0.3
keys Tab Tab Return
saved '\r\na\r\nb\r\np\r\n\r\n\r\np\r\n'

# Bearbeiten > Auswahl Wiederherstellen, its first item.
choose b Return
saved '\r\na\r\nb\r\n\r\n\r\n\r\np\r\n'
shot restore
echo ok
