# A German office user's day with the real program: the cell cursor shows
# on the dark cells (its colour read from a screenshot), Entf empties a
# cell as an edit, Öffnen after Ctrl+End shows the new file from A1 with a
# chooser that lists .CSV, .tsv and .tab files, a name given at the start
# that has no file yet is in the title and Speichern makes it, an error
# window carries the program's name, and the quit question answers in
# German, under a German system and under C.UTF-8.
#
# The labels inside a window are read through the accessibility bus, which
# needs a session bus: the script runs itself again under one.
if [ -z "${TARNEL_E2E_BUS:-}" ]; then
  TARNEL_E2E_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi
source "$(dirname "$0")/lib.sh"
a11y() {
  /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/a11y.py" "$@"
}
locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8' || fail "no locale de_DE.UTF-8: scripts/setup.sh makes it"
export LANG=de_DE.UTF-8
unset LC_ALL LC_MESSAGES LANGUAGE

# Ends the program as the desktop does; the journal it keeps of what it
# had not saved goes with it, so that the next start asks nothing.
stop_app() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
  rm -rf "$HOME/.local/state/tarnel"
}

# The program's windows on the screen, smallest first.
windows_by_size() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    echo "$((WIDTH * HEIGHT)) $w"
  done | sort -n | cut -d' ' -f2
}

# wait_window TITLE: waits for another window of the program titled TITLE
# and prints its id.
wait_window() {
  local w
  for _ in $(seq 100); do
    for w in $(windows_by_size); do
      [ "$w" != "$wid" ] && [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$1" ] && { echo "$w"; return 0; }
    done
    sleep 0.1
  done
  fail "no window '$1'; the program shows: $(for w in $(windows_by_size); do xdotool getwindowname "$w"; done | tr '\n' '|')"
}

# cursor_box: the screenshot's box of the cursor's yellow frame as
# "left top right bottom", in window pixels; empty when no pixel is yellow.
cursor_box() {
  import -window "$wid" "$work/cursor.png"
  cp "$work/cursor.png" "$shots/cursor-$1.png" 2>/dev/null || true
  convert "$work/cursor.png" txt:- | awk -F'[,: ]+' '/#FFFF00/ {
      if (n++ == 0 || $1 < l) l = $1; if ($1 > r) r = $1
      if (n == 1 || $2 < t) t = $2; if ($2 > b) b = $2 }
    END { if (n) print l, t, r, b }'
}

# colour X Y: the screenshot's colour at a point, as "R G B".
colour() {
  convert "$work/cursor.png" -crop "1x1+$1+$2" txt:- | sed -n 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p' | head -n 1
}

# contrast "R G B" "R G B": the two colours' contrast ratio as WCAG reckons
# it, times ten, as a whole number.
contrast() {
  awk -v a="$1" -v b="$2" 'function lin(v) { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ^ 2.4 }
    function lum(s,  p) { split(s, p, " "); return 0.2126 * lin(p[1]) + 0.7152 * lin(p[2]) + 0.0722 * lin(p[3]) }
    BEGIN { x = lum(a); y = lum(b); if (x < y) { t = x; x = y; y = t }; printf "%d\n", 10 * (x + 0.05) / (y + 0.05) }'
}

# --- The cursor on the dark cells, and Entf --------------------------------
file="$work/tag.csv"
printf 'Buzz;1\r\nFizz;2\r\n' > "$file"
start_app "$file"
expect_title "tarnel [tag.csv]"
keys ctrl+Home
box="$(cursor_box start)"
[ -n "$box" ] || fail "no cursor frame in the cursor's colour on the screenshot"
read -r left top right bottom <<<"$box"
# On A1: at the top left of the cells, below the labels.
[ "$left" -lt 100 ] && [ "$top" -lt 70 ] || fail "the cursor frame is at $box, not on A1"
cell="$(colour $((right + 40)) $((bottom + 40)))"
frame="$(colour "$left" $(((top + bottom) / 2)))"
[ "$(contrast "$frame" "$cell")" -ge 30 ] ||
  fail "the cursor ($frame) on the cells ($cell): contrast $(contrast "$frame" "$cell")/10, below 3"

keys Delete
expect_title "tarnel [tag.csv]*"
save_by_menu "tarnel [tag.csv]" "$file" ';1\r\nFizz;2\r\n' "$(printf 'Buzz;1\r\nFizz;2\r\n' | od -An -c)"

# --- Öffnen after Ctrl+End on a longer file ----------------------------------
long="$work/lang.csv"
for i in $(seq 419); do printf 'z%d;;;;;;;;;;;;;;;;;;;;;;;;;ende\r\n' "$i"; done > "$long"
for name in EXPORT.CSV a.tsv b.tab Liste.Txt notiz.doc; do printf 'x;y\r\n' > "$work/$name"; done
stop_app
start_app "$long"
expect_title "tarnel [lang.csv]"
keys ctrl+End
# Datei > Datei Öffnen, the first item.
choose d Return
chooser="$(wait_window "Öffne  Datei")"
sleep 1
# A path typed into the chooser races with its completion: it is pasted.
paste_path() {
  printf '%s' "$1" | xclip -i -selection clipboard
  sleep 0.3
  keys ctrl+l ctrl+a ctrl+v
  sleep 1
}
paste_path "$work/"
sleep 1
listed="$(a11y files "Öffne  Datei" | sort -u | tr '\n' ' ')"
for name in EXPORT.CSV a.tsv b.tab Liste.Txt tag.csv; do
  [[ " $listed " == *" $name "* ]] || fail "the chooser does not list $name: $listed"
done
[[ " $listed " != *" notiz.doc "* ]] || fail "the chooser lists notiz.doc under CSV Dateien: $listed"
paste_path "$work/EXPORT.CSV"
shot chooser
keys Return
expect_title "tarnel [EXPORT.CSV]"
box="$(cursor_box opened)"
read -r left top right bottom <<<"$box"
[ -n "$box" ] && [ "$left" -lt 100 ] && [ "$top" -lt 70 ] || fail "after Öffnen the cursor is not on A1 at the top left: '$box'"
typed "neu"
keys Return
save_by_menu "tarnel [EXPORT.CSV]" "$work/EXPORT.CSV" 'neu;y\r\n' "$(printf 'x;y\r\n' | od -An -c)"
stop_app

# --- A name that has no file yet -----------------------------------------------
start_app "$work/neu.csv"
expect_title "tarnel [neu.csv]"
keys ctrl+Home
typed "erste"
keys Return
expect_title "tarnel [neu.csv]*"
choose d Down Return
expect_title "tarnel [neu.csv]"
[ "$(od -An -c "$work/neu.csv")" = "$(printf 'erste\r\n' | od -An -c)" ] || fail "neu.csv: $(od -An -c "$work/neu.csv")"
stop_app

# --- An error window, and the quit question, in both languages ---------------------
mkdir "$work/ordner.csv"
for lang in de_DE.UTF-8 C.UTF-8; do
  export LANG="$lang"
  start_app "$work/ordner.csv"
  error="$(wait_window tarnel)"
  for w in $(windows_by_size); do
    [[ "$(xdotool getwindowname "$w")" =~ Error|ROVArariz ]] &&
      fail "$lang: a window is titled '$(xdotool getwindowname "$w")'"
  done
  xdotool windowactivate --sync "$error" 2>/dev/null || true
  keys Return
  wid="$(windows_by_size | tail -n 1)"
  click_cell 0 0
  keys ctrl+Home
  typed "x"
  keys Return
  expect_title "tarnel*"
  # Datei > Beenden.
  choose d b
  wait_window dedez >/dev/null
  buttons="$(a11y buttons | sort | tr '\n' ' ')"
  [ "$buttons" = "Abbrechen Ja Nein " ] || fail "$lang: the quit question's buttons are '$buttons'"
  shot "quit-$lang"
  stop_app
done
echo ok
