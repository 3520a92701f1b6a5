# Reading and driving the program's main window with xdotool, shared by the
# end-to-end scripts here and the Windows smoke run under Wine. A script may
# set before sourcing: key_delay (ms between keys), settle (seconds to wait
# after keys), title_wait (tenths of a second to wait for a title) and
# shot_prefix (for the screenshots' names). `wid` is the window. `fail`
# comes from scripts/lib.sh, which the sourcing script has sourced.
key_delay="${key_delay:-60}"
settle="${settle:-0.2}"
title_wait="${title_wait:-50}"
shot_prefix="${shot_prefix:-}"
shots="${TARNEL_SHOTS:-$PWD/screenshots}"
mkdir -p "$shots"
wid=""

title() {
  xdotool getwindowname "$wid"
}

# expect_title TEXT: waits for the window title.
expect_title() {
  local t=""
  for _ in $(seq "$title_wait"); do
    t="$(title)"
    [ "$t" = "$1" ] && return 0
    sleep 0.1
  done
  fail "title is '$t', expected '$1'"
}

keys() {
  xdotool key --delay "$key_delay" "$@"
  sleep "$settle"
}

# choose MENU KEY...: opens a menu by its mnemonic letter and presses the
# given keys in it (an item's mnemonic, or arrows and Return).
choose() {
  local m="$1"
  shift
  keys "alt+$m"
  sleep 0.5
  keys "$@"
}

shot() {
  if command -v import >/dev/null; then import -window root "$shots/$shot_prefix$1.png"; fi
}

# save_by_menu TITLE FILE EXPECTED ORIGINAL: Datei > Speichern by keyboard
# (the menu opens on its first item, Speichern is next); the title becomes
# TITLE, FILE holds the bytes EXPECTED (a printf format) and FILE.bak the
# bytes ORIGINAL (as `od -An -c` shows them).
save_by_menu() {
  choose d Down Return
  expect_title "$1"
  shot save
  local expected
  expected="$(printf "$3" | od -An -c)"
  [ "$(od -An -c "$2")" = "$expected" ] || fail "saved bytes: $(od -An -c "$2")"
  [ "$(od -An -c "$2.bak")" = "$4" ] || fail ".bak bytes: $(od -An -c "$2.bak")"
}
