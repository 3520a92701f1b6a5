# Cells that hold a line break, a TAB or quotes go through the clipboard
# whole: copied from a file by the menu and by the grid's copy key (the same
# bytes), read by Python's csv module (excel-tab) as the very cells, pasted
# back as the same cells, and spreadsheet-style clipboard text pastes into
# the cells it names. The clipboard offers UTF-8 under both of its names,
# and X11's STRING as Latin-1. Saved, Python reads the pasted rows back.
source "$(dirname "$0")/lib.sh"
command -v python3 >/dev/null || { echo "python3 is not installed: skipped"; exit 77; }

# take_clipboard TARGET FILE: waits until another program owns the
# clipboard no longer than it takes us to see it, and writes what TARGET
# gives to FILE (bytes as they come).
take_clipboard() {
  for _ in $(seq 50); do
    if timeout 5 xclip -o -selection clipboard -t "$1" >"$2" 2>/dev/null &&
       [ "$(head -c 6 "$2")" != vorher ]; then
      return 0
    fi
    sleep 0.1
  done
  fail "the clipboard gave nothing new for $1"
}

# clear_clipboard: another program takes the clipboard, so that what an
# earlier copy left there cannot pass for the next one.
clear_clipboard() {
  printf 'vorher' | xclip -i -selection clipboard
  for _ in $(seq 50); do
    [ "$(timeout 5 xclip -o -selection clipboard 2>/dev/null || true)" = vorher ] && return 0
    sleep 0.1
  done
  fail "xclip did not take the clipboard"
}

file="$work/adressen.csv"
printf 'Name;Adresse;Notiz\r\nMeier;"Hauptstr. 1\nHinterhaus";"Tab\tgetrennt"\r\nJ\xc3\xbcrgen;"Rohr 5"" lang";"""Zitat"""\r\n\xc5\x81\xc3\xb3d\xc5\xba\r\n' >"$file"
start_app "$file"
expect_title "tarnel [adressen.csv]"

# A2:C3 by the keyboard (the columns are as wide as the file's fields, so
# no click lands where it would on the empty grid), copied through the
# menu, then by Ctrl+C.
keys Escape ctrl+Home Down shift+Right shift+Right shift+Down
clear_clipboard
choose b k
take_clipboard UTF8_STRING "$work/menu.txt"
take_clipboard TARGETS "$work/targets.txt"
take_clipboard STRING "$work/string.txt"
clear_clipboard
keys ctrl+c
take_clipboard text/plain\;charset=utf-8 "$work/key.txt"
cmp "$work/menu.txt" "$work/key.txt" || fail "Ctrl+C and the menu's copy differ: $(od -c "$work/key.txt")"
grep -qx UTF8_STRING "$work/targets.txt" || fail "targets: $(cat "$work/targets.txt")"
grep -qx 'text/plain;charset=utf-8' "$work/targets.txt" || fail "targets: $(cat "$work/targets.txt")"

python3 - "$work" <<'PY' || fail "the clipboard's cells"
import csv, io, sys
work = sys.argv[1]
want = [["Meier", "Hauptstr. 1\nHinterhaus", "Tab\tgetrennt"], ["J\u00fcrgen", "Rohr 5\" lang", "\"Zitat\""]]
text = open(work + "/menu.txt", "rb").read()
rows = list(csv.reader(io.StringIO(text.decode("utf-8"), newline=""), dialect="excel-tab"))
assert rows == want, rows
# STRING is Latin-1, as X11 defines it: the same text, one byte a character.
assert open(work + "/string.txt", "rb").read() == text.decode("utf-8").encode("latin-1")
PY

# Pasted at A5: the two rows come back as the same two rows.
keys ctrl+Home Down Down Down Down
choose b e
expect_title "tarnel [adressen.csv]*"

# A text that Latin-1 cannot hold is not offered as STRING.
keys ctrl+Home Down Down Down shift+Right
clear_clipboard
keys ctrl+c
take_clipboard UTF8_STRING "$work/lodz.txt"
take_clipboard TARGETS "$work/targets.txt"
grep -qx UTF8_STRING "$work/targets.txt" || fail "targets: $(cat "$work/targets.txt")"
! grep -qx STRING "$work/targets.txt" || fail "STRING offered for a text beyond Latin-1"

# What spreadsheets put on the clipboard, pasted at A8.
printf '"Rohr 5"" lang"\tZ\xc3\xbcrich\t"Zeile 1\nZeile 2"\r\n"Er sagt ""ja"""\t"Tab\tin Zelle"\t""""\r\n' |
  xclip -i -selection clipboard
sleep 0.5
keys ctrl+Home Down Down Down Down Down Down Down
choose b e
shot clipcells

choose d Down Return
expect_title "tarnel [adressen.csv]"
python3 - "$file" <<'PY' || fail "saved: $(od -c "$file")"
import csv, sys
rows = list(csv.reader(open(sys.argv[1], encoding="utf-8", newline=""), delimiter=";"))
assert rows[4:6] == rows[1:3], rows
assert rows[7:9] == [["Rohr 5\" lang", "Z\u00fcrich", "Zeile 1\nZeile 2"],
                     ["Er sagt \"ja\"", "Tab\tin Zelle", "\""]], rows
PY
echo ok
