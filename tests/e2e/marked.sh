# A file whose UTF-8 byte-order mark is followed by ISO-8859-1 bytes opens
# with its text (the stray bytes read one by one), and a save writes that
# text as UTF-8, the old bytes kept in the .bak copy.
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

save_by_menu "tarnel [t.csv]" "$file" 'Name;Ort\r\nM\303\274ller;K\303\266ln\r\nneu\r\n' "$original"
echo ok
