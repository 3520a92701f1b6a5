# Started with an existing file, the program shows its name; a typed change
# saved through the menu with the keyboard rewrites the file (CR LF line
# ends, quotes where the separator is in a cell) and keeps the old bytes in
# the .bak copy; Quit then ends without a question.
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

save_by_menu "tarnel [daten.csv]" "$file" 'a;"x;y"\r\nc;neu\r\n' "$original"

# Datei > Beenden.
choose d b
wait_exit
echo ok
