# A file whose only line is one field of 8 MB: the window shows it and
# answers at once. The about window is reached through the menu by keyboard;
# the time from the title showing the file to the about window is printed
# (the benchmark holds the figures, a slow machine does not fail this).
source "$(dirname "$0")/lib.sh"

python3 -c "import sys; sys.stdout.write('x' * (8 << 20) + '\r\n')" > "$work/lang.csv"
start_app "$work/lang.csv"
expect_title "tarnel [lang.csv]"
start=$(date +%s%N)
choose i Up Return
timeout 20 xdotool search --sync --onlyvisible --name '^tarnel CSV$' >/dev/null || fail "no about window"
echo "about window $(( ($(date +%s%N) - start) / 1000000 )) ms after the title"
shot longfield-about
keys Return
keys alt+d
keys b
wait_exit
echo ok
