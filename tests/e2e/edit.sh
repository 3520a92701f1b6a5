# Typing into a cell of an opened file marks the document changed; Quit then
# asks "Veränderungen speichern?", and the answer No ends the program
# without touching the file.
source "$(dirname "$0")/lib.sh"

file="$work/daten.csv"
printf 'a;b\r\n' > "$file"
start_app "$file"
expect_title "tarnel [daten.csv]"
keys ctrl+Home Down
typed "Hallo"
keys Return
expect_title "tarnel [daten.csv]*"

# Datei > Beenden.
choose d b
question="$(timeout 10 xdotool search --sync --onlyvisible --name '^dedez$' | head -n 1)" ||
  fail "no question before quitting"
shot quit-question
# The toolkit lays the answers out as No, Cancel, Yes from the left; no
# window manager gives the question the keyboard, so the mouse answers.
eval "$(xdotool getwindowgeometry --shell "$question")"
xdotool mousemove --window "$question" $((WIDTH / 6)) $((HEIGHT - 15)) click 1
wait_exit
[ "$(od -An -c "$file")" = "$(printf 'a;b\r\n' | od -An -c)" ] || fail "the file changed: $(od -An -c "$file")"
[ ! -e "$file.bak" ] || fail "a .bak copy was made"
echo ok
