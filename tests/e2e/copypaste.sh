# A block selected with the keyboard is copied through the menu, pasted
# elsewhere, and the pasted block, selected with the mouse, copied again; each
# time another program reads the clipboard back. Saved, the file holds both
# blocks.
source "$(dirname "$0")/lib.sh"

# drag_cells ROW COL ROW COL: selects a block with the mouse. The grid
# starts a drag at the first move with the button down and follows it from
# the next, so the pointer makes a small step before the long one.
drag_cells() {
  xdotool mousemove --window "$wid" $((82 + 120 * $2 + 60)) $((69 + 23 * $1)) mousedown 1
  sleep 0.2
  xdotool mousemove --window "$wid" $((82 + 120 * $2 + 70)) $((69 + 23 * $1 + 3))
  sleep 0.2
  xdotool mousemove --window "$wid" $((82 + 120 * $4 + 60)) $((69 + 23 * $3))
  sleep 0.2
  xdotool mouseup 1
  sleep 0.2
}

# A file named on the command line that does not exist yet: Save writes
# there without a dialog.
file="$work/kopie.csv"
start_app "$file"
for cell in "0 0 a" "0 1 b" "1 0 c" "1 1 d"; do
  set -- $cell
  click_cell "$1" "$2"
  typed "$3"
  keys Return
done

click_cell 0 0
keys shift+Right shift+Down
copied $'a\tb\r\nc\td'

click_cell 3 2
choose b e
shot pasted
drag_cells 3 2 4 3
copied $'a\tb\r\nc\td'

# The cells beside the pasted block stayed empty.
drag_cells 2 1 5 4
copied $'\t\t\t\r\n\ta\tb\t\r\n\tc\td\t\r\n\t\t\t'

choose d Down Return
expect_title "tarnel [kopie.csv]"
expected="$(printf 'a;b\r\nc;d\r\n\r\n;;a;b\r\n;;c;d\r\n' | od -An -c)"
[ "$(od -An -c "$file")" = "$expected" ] || fail "saved bytes: $(od -An -c "$file")"
echo ok
