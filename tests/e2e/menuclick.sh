# Text typed into a cell and not confirmed with Enter counts: Datei >
# Speichern chosen with the mouse saves it, and Datei > Beenden with such
# typing open asks "Veränderungen speichern?" first.
source "$(dirname "$0")/lib.sh"

# Where GTK puts the menu bar's "Datei" and the items of its menu, in screen
# pixels (the window sits at the top left of the bare virtual screen).
datei=(24 12)
speichern=(60 63)
beenden=(55 114)

click_at() {
  xdotool mousemove "$1" "$2" click 1
  sleep 0.5
}

file="$work/t.csv"
printf 'alt;1\r\n' > "$file"
start_app "$file"
expect_title "tarnel [t.csv]"

keys ctrl+Home
typed "neu"
click_at "${datei[@]}"
shot menuclick
click_at "${speichern[@]}"
expect_title "tarnel [t.csv]"
[ "$(od -An -c "$file")" = "$(printf 'neu;1\r\n' | od -An -c)" ] || fail "saved bytes: $(od -An -c "$file")"

keys Right
typed "2"
click_at "${datei[@]}"
click_at "${beenden[@]}"
question="$(timeout 10 xdotool search --sync --onlyvisible --name '^dedez$' | head -n 1)" ||
  fail "no question before quitting"
xdotool windowactivate --sync "$question" 2>/dev/null || true
keys alt+n
wait_exit
[ "$(od -An -c "$file")" = "$(printf 'neu;1\r\n' | od -An -c)" ] || fail "file changed after Nein: $(od -An -c "$file")"
echo ok
