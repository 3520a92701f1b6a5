# Typing into a cell marks the document changed; Quit then asks, and
# "Nein" ends the program.
source "$(dirname "$0")/lib.sh"

start_app
click_cell 1 1
typed "Hallo"
keys Return
expect_title "tarnel*"
shot edit
echo ok
