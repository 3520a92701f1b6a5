# A file whose UTF-8 byte-order mark is followed by ISO-8859-1 bytes opens
# with its text (the stray bytes read one by one), and a save keeps the mark
# and the bytes of the records nobody touched, strays too, writes the new
# one in UTF-8, and keeps the old bytes in the .bak copy.
source "$(dirname "$0")/lib.sh"

file="$work/t.csv"
printf '\xEF\xBB\xBFName;Ort\r\nM\xFCller;K\xF6ln\r\n' > "$file"
original="$(od -An -c "$file")"

start_app "$file"
expect_title "tarnel [t.csv]"

keys ctrl+Home Down Down
typed "neu"
keys Return
expect_title "tarnel [t.csv]*"

save_by_menu "tarnel [t.csv]" "$file" '\357\273\277Name;Ort\r\nM\374ller;K\366ln\r\nneu\r\n' "$original"
echo ok
