# Every menu opens from the keyboard; a colour switch and a separator choice
# made through the menus take effect, and the separator convention is
# remembered for the next start.
source "$(dirname "$0")/lib.sh"

pixel() {  # pixel X Y of the whole screen as "r,g,b"
  import -window root -crop "1x1+$1+$2" -depth 8 txt:- | tail -n 1 | sed -E 's/.*\(([0-9]+),([0-9]+),([0-9]+).*/\1,\2,\3/'
}

start_app
for m in d b z c i; do
  keys "alt+$m"
  sleep 0.3
  shot "menu-$m"
  keys Escape
done

[ "$(pixel 300 200)" = "0,0,0" ] || fail "grid does not start black"
choose i f
[ "$(pixel 300 200)" = "255,255,255" ] || fail "colour switch did not turn the grid white"
shot light

choose c e
choose d b
wait_exit
grep -q '^eng=1' "$HOME/.ROVArariz" || fail "eng=1 not stored: $(cat "$HOME/.ROVArariz" 2>&1)"

start_app
keys alt+c
shot menu-c-english
keys Escape
choose c Down Down Return
choose d b
wait_exit
grep -q '^eng=1' "$HOME/.ROVArariz" || fail "a tab choice changed the stored convention"
echo ok
