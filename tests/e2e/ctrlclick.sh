# Ctrl+click on A1, A3 and A5: the grid keeps one block, the last cell
# clicked, and copy through the menu gives another program exactly that
# cell.
source "$(dirname "$0")/lib.sh"

# What another program reads from the clipboard; empty while nobody offers
# text.
clipboard() {
  timeout 5 xclip -o -selection clipboard 2>/dev/null || true
}

# The start-up grid, whose cell sizes click_cell knows.
start_app
for cell in "0 1" "1 2" "2 3" "3 4" "4 5"; do
  set -- $cell
  click_cell "$1" 0
  typed "$2"
  keys Return
done

click_cell 0 0
xdotool keydown ctrl
click_cell 2 0
click_cell 4 0
xdotool keyup ctrl
sleep 0.2
choose b k
copied=""
for _ in $(seq 20); do
  copied="$(clipboard)"
  [ "$copied" = "5" ] && break
  sleep 0.1
done
[ "$copied" = "5" ] || fail "copied after Ctrl+clicks: '$(printf %s "$copied" | od -c)'"
echo ok
