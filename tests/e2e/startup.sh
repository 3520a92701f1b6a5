# Start-up roads of the real program: no file, a missing file, "-h".
source "$(dirname "$0")/lib.sh"

start_app
expect_title "tarnel"
shot startup
kill "$pid"; wait "$pid" || true; pid=""

start_app "$work/fehlt.csv"
expect_title "tarnel"
kill "$pid"; wait "$pid" || true; pid=""

start_app -h
expect_title "tarnel"
echo ok
