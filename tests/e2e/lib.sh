# Shared by the end-to-end scripts: starts the real program on the current
# (virtual) display with a private HOME, and reads its window back.
set -euo pipefail

bin="$1"
shift
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"
make_work tarnel-e2e
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME"
source "$(dirname "${BASH_SOURCE[0]}")/window.sh"

# start_app [args...]: starts tarnel and waits for its main window.
start_app() {
  "$bin" "$@" &
  pid=$!
  wid="$(timeout 20 xdotool search --sync --onlyvisible --name '^tarnel' | head -n 1)" ||
    fail "no window appeared"
  sleep 0.5
  # Without a window manager nothing gives the window the keyboard focus;
  # a click on the first cell does, and leaves the cursor where it starts.
  click_cell 0 0
}

# click_cell ROW COL: clicks a cell (0-based) of a grid with the start-up
# sizes (rows 23 pixels, columns 120) near the top left; for cells further
# away, move there with the keyboard.
click_cell() {
  xdotool mousemove --window "$wid" $((82 + 120 * $2 + 60)) $((69 + 23 * $1)) click 1
  sleep 0.2
}

typed() {
  xdotool type --delay 40 "$1"
  sleep 0.2
}

# wait_exit: the program ends within 5 s.
wait_exit() {
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || { wait "$pid" || true; pid=""; return 0; }
    sleep 0.1
  done
  fail "the program did not end"
}

# copied TEXT: Bearbeiten > Auswahl kopieren, then waits for another program
# to read TEXT from the clipboard. The clipboard is taken over first, so
# that what an earlier copy left there cannot pass for this one.
copied() {
  local got=""
  printf 'vorher' | xclip -i -selection clipboard
  # xclip takes the clipboard from a process of its own, a moment later.
  for _ in $(seq 50); do
    [ "$(timeout 5 xclip -o -selection clipboard 2>/dev/null || true)" = vorher ] && break
    sleep 0.1
  done
  choose b k
  for _ in $(seq 50); do
    got="$(timeout 5 xclip -o -selection clipboard 2>/dev/null || true)"
    [ "$got" = "$1" ] && return 0
    sleep 0.1
  done
  fail "copied at line ${BASH_LINENO[0]}, the clipboard holds '$(printf %s "$got" | od -c)'"
}
