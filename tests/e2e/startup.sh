# Start-up roads of the real program: no file, a missing file, "-h" naming
# no file (both shown as the name Speichern will write), and "-h" naming a
# file that exists, which loads like any other.
source "$(dirname "$0")/lib.sh"

stop_app() {
  kill "$pid"; wait "$pid" || true; pid=""
}

start_app
expect_title "tarnel"
shot startup
stop_app

# A name without a file is where Speichern will write: the title shows it.
start_app "$work/fehlt.csv"
expect_title "tarnel [fehlt.csv]"
stop_app

start_app -h
expect_title "tarnel [-h]"
stop_app

# Started in the file's folder, so that the name alone is its path.
mkdir "$work/ordner"
printf 'a;b\r\nc\r\n' > "$work/ordner/-h"
bin="$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")"
cd "$work/ordner"
start_app -h
expect_title "tarnel [-h]"
keys ctrl+Home shift+Right shift+Down
copied $'a\tb\r\nc\t'
echo ok
