# Files as spreadsheet programs and Python's csv module export them, in
# their encodings (Windows-1252, UTF-16 with its mark, UTF-8 with its mark)
# and line ends: each opened, one cell edited through the keyboard, and
# saved. Every record that was not edited is saved byte for byte as it
# stood, in the file's encoding and with its line end, and Python's csv
# module, a reader that tarnel did not write, reads the saved file in its
# encoding as the cells the grid shows (as the GUI suite checks them for the
# same forms), with the edit. Then a table of cells that
# hold separators, quotes and line breaks, written by Python's csv module,
# opened, and saved under the other separator, which writes every cell anew
# by tarnel's own rule: Python reads back the same cells.
source "$(dirname "$0")/lib.sh"
command -v python3 >/dev/null || { echo "python3 is not installed: skipped"; exit 77; }

# convention N: the separator the next start reads files with (0 ";", 1 ",").
convention() {
  printf 'eng=%s\n' "$1" > "$HOME/.ROVArariz"
}

# edited FILE CONVENTION ROW COL TEXT: starts tarnel on FILE, types TEXT
# into the cell, saves by menu and quits.
edited() {
  convention "$2"
  start_app "$1"
  expect_title "tarnel [$(basename "$1")]"
  # A click on the current cell may open its editor a moment later.
  sleep 0.5
  local moves=(Escape ctrl+Home)
  for _ in $(seq "$3"); do moves+=(Down); done
  for _ in $(seq "$4"); do moves+=(Right); done
  keys "${moves[@]}"
  typed "$5"
  keys Return
  expect_title "tarnel [$(basename "$1")]*"
  choose d Down Return
  expect_title "tarnel [$(basename "$1")]"
  choose d b
  wait_exit
}

# The exports, written as their programs write them; the records and the
# cells the grid shows are kept beside each file for the check.
python3 - "$work" <<'PY'
import json, sys
work = sys.argv[1]
exports = {
    # A spreadsheet's export: doubled quotes, an Alt+Enter line break in a
    # quoted field, trailing separators, CR LF.
    "tabelle.csv": (";", ["Name;Notiz;Betrag;\r\n", "A;\"Er sagte \"\"Hallo\"\"\";1,5;\r\n",
                          "B;\"Zeile eins\r\nZeile zwei\";2;\r\n", "C;x;3;\r\n"],
                    [["Name", "Notiz", "Betrag", ""], ["A", "Er sagte \"Hallo\"", "1,5", ""],
                     ["B", "Zeile eins\r\nZeile zwei", "2", ""], ["C", "x", "3", ""]]),
    # Quote-all with LF line ends, as csv.writer(quoting=QUOTE_ALL) writes.
    "alle.csv": (",", ["\"Name\",\"Notiz\",\"Betrag\"\n", "\"A\",\"Monitor 24\"\" gebraucht\",\"1.5\"\n",
                       "\"B\",\"Zeile eins\nZeile zwei\",\"2\"\n", "\"C\",\"x\",\"3\"\n"],
                 [["Name", "Notiz", "Betrag"], ["A", "Monitor 24\" gebraucht", "1.5"],
                  ["B", "Zeile eins\nZeile zwei", "2"], ["C", "x", "3"]]),
    # Blanks around fields, a stray quote in an unquoted field, CR line ends.
    "alt.csv": (";", [" a ; b ;c\r", "Monitor 24\" gebraucht;17\" Zoll;\r", "x;\"y;z\";\r"],
                [[" a ", " b ", "c"], ["Monitor 24\" gebraucht", "17\" Zoll", ""], ["x", "y;z", ""]]),
    # LibreOffice's export in Windows-1252.
    "ansi.csv": (";", ["M\u00fcller, Hans;B\u00fcro;1,5\r\n", "Schmidt;Lager;2\r\n"],
                 [["M\u00fcller, Hans", "B\u00fcro", "1,5"], ["Schmidt", "Lager", "2"]], "cp1252"),
    # Excel's "Unicode text": UTF-16 LE with its mark, TABs.
    "unicode.tsv": ("\t", ["Name\tOrt\r\n", "J\u00fcrgen\tK\u00f6ln\r\n"],
                    [["Name", "Ort"], ["J\u00fcrgen", "K\u00f6ln"]], "utf-16"),
    # UTF-8 with its mark, as Excel reads it; QUOTE_NONNUMERIC with LF.
    "zahlen.csv": (",", ["\"name\",\"wert\"\n", "\"a\",1.5\n"], [["name", "wert"], ["a", "1.5"]], "utf-8-sig"),
}
for name, (sep, records, cells, *encoding) in exports.items():
    encoding = encoding[0] if encoding else "utf-8"
    with open(f"{work}/{name}", "w", newline="", encoding=encoding) as f:
        f.write("".join(records))
    with open(f"{work}/{name}.json", "w") as f:
        json.dump({"sep": sep, "records": records, "cells": cells, "encoding": encoding}, f)
PY

# check FILE ROW COL TEXT RECORD: the saved FILE holds the records as they
# were but the edited one, whose cell is now TEXT, which holds RECORD: the
# other fields as they stood, the edited one by tarnel's rule. Python reads
# the cells with the edit.
check() {
  python3 - "$work/$1" "$2" "$3" "$4" "$5" <<'PY' || fail "$1 as saved: see above"
import csv, io, json, re, sys
path, row, col, text, edited = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5]
table = json.load(open(path + ".json"))
sep, records, cells, encoding = table["sep"], table["records"], table["cells"], table["encoding"]
end = re.search("\r\n|\n|\r", records[0]).group()
raw = open(path, "rb").read()
expected = "".join((edited if r == row else record.rstrip("\r\n")) + end for r, record in enumerate(records))
if raw != expected.encode(encoding):
    print("saved:    " + repr(raw))
    print("expected: " + repr(expected.encode(encoding)))
    sys.exit(1)
saved = raw.decode(encoding)
cells[row][col] = text
read = list(csv.reader(io.StringIO(saved, newline=""), delimiter=sep))
if read != cells:
    print("Python reads: " + repr(read))
    print("the grid:     " + repr(cells))
    sys.exit(1)
PY
}

# edit_and_check FILE CONVENTION ROW COL TEXT RECORD: edited, then checked.
edit_and_check() {
  edited "$work/$1" "$2" "$3" "$4" "$5"
  check "$1" "$3" "$4" "$5" "$6"
}

edit_and_check tabelle.csv 0 3 1 'neu' 'C;neu;3;'
edit_and_check alle.csv 1 3 1 'neu, "ja"' '"C","neu, ""ja""","3"'
edit_and_check alt.csv 0 2 0 'q"' '"q""";"y;z";'
edit_and_check ansi.csv 0 1 1 'Gr€ß' 'Schmidt;Gr€ß;2'
edit_and_check unicode.tsv 0 1 1 'Zürich' 'Jürgen	Zürich'
edit_and_check zahlen.csv 1 1 0 'b' '"b",1.5'

# Cells of every kind, written by Python with ";"; tarnel opens them, and
# saved with "," every record is written anew by tarnel.
python3 - "$work/zufall.csv" <<'PY'
import csv, json, random, sys
random.seed(33)
pieces = ["a", "b", ";", ",", '"', '""', "\r\n", "\n", "\r", " ", "\u00e4", "x\u20ac", "\t"]
rows = []
for r in range(40):
    row = ["z%d" % r] + ["".join(random.choice(pieces) for _ in range(random.randint(0, 6)))
                         for _ in range(random.randint(0, 7))]
    rows.append(row)
with open(sys.argv[1], "w", newline="", encoding="utf-8") as f:
    csv.writer(f, delimiter=";", lineterminator="\r\n").writerows(rows)
json.dump(rows, open(sys.argv[1] + ".json", "w"))
PY
convention 0
start_app "$work/zufall.csv"
expect_title "tarnel [zufall.csv]"
choose c Down Return  # CSV Typ > englisch
choose d Down Return
for _ in $(seq 50); do
  [ -e "$work/zufall.csv.bak" ] && break
  sleep 0.1
done
choose d b
wait_exit
python3 - "$work/zufall.csv" <<'PY' || fail "zufall.csv as saved with ',': see above"
import csv, io, json, sys
rows = json.load(open(sys.argv[1] + ".json"))
saved = open(sys.argv[1], encoding="utf-8", newline="").read()
read = list(csv.reader(io.StringIO(saved, newline=""), delimiter=","))
def trimmed(row):
    while row and row[-1] == "":
        row = row[:-1]
    return row
if [trimmed(r) for r in read] != [trimmed(r) for r in rows]:
    for r, (a, b) in enumerate(zip(read, rows)):
        if trimmed(a) != trimmed(b):
            print("row %d: Python reads %r, written were %r" % (r, a, b))
            break
    print("%d rows read, %d written" % (len(read), len(rows)))
    sys.exit(1)
PY
echo "csvquote: ok"
