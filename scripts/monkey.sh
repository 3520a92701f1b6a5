#!/bin/bash
# A monkey for the real program: the AddressSanitizer and UBSan build of
# tarnel (build-asan/, built here or reused) on a virtual screen of its own,
# driven by random keys, menu commands and clicks (cells, the borders between
# them, the labels and their edges, the window's bottom edge) for a while:
#   scripts/monkey.sh [seconds] [seed]
# Seconds default to 600. The seed is drawn unless given, and printed first:
# the same seed sends the same actions again (their timing may differ).
# It fails when the program dies, a sanitizer reports, a failed check of
# wxWidgets or of the program is logged, a dialog does not close or the
# window does not answer for 30 s, and then prints the seed, the last
# actions and what the program wrote to stderr (kept in build-asan/).
# TARNEL_MONKEY_VERBOSE=1 prints every action as it goes.
#
# The program runs in a sandbox (bubblewrap) in which only a temporary
# folder can be written, with HOME and the XDG folders in it, on a sample
# table made there. Its dialogs are ended as soon as they show: the insert
# and delete dialogs get a few numbers first, every other one Escape (or
# Return, where Escape does not close it).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-600}"
seed="${2:-$((RANDOM << 15 | RANDOM))}"
[[ "$seconds" =~ ^[0-9]+$ && "$seed" =~ ^[0-9]+$ ]] || {
  echo "usage: scripts/monkey.sh [seconds] [seed]" >&2
  exit 2
}
source "$here/scripts/lib.sh"
build="$here/build-asan"
bin="$build/tarnel"

# Built, and the virtual screen started, before anything is driven.
if [ -z "${TARNEL_MONKEY_SCREEN:-}" ]; then
  install_missing "${build_packages[@]}" xvfb xauth xdotool python3 bubblewrap
  cmake -S "$here" -B "$build" -DTARNEL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
  cmake --build "$build" -j"$(nproc)" --target tarnel >"$build/monkey-build.log" 2>&1 ||
    { tail -n 40 "$build/monkey-build.log"; fail "the build failed"; }
  TARNEL_MONKEY_SCREEN=1 exec "$here/tests/xrun.sh" bash "$0" "$seconds" "$seed"
fi

echo "monkey: seed $seed, $seconds s (again: scripts/monkey.sh $seconds $seed)"
make_work tarnel-monkey
mkdir -p "$work/files" "$work/home" "$work/run"
chmod 700 "$work/run"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_CACHE_HOME="$work/home/.cache" XDG_STATE_HOME="$work/home/.local/state" XDG_RUNTIME_DIR="$work/run"
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS="suppressions=$here/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
err="$work/stderr.log"
: >"$err"

# Nothing outside the work folder can be written, whatever the file
# dialogs are made to do.
sandbox=(bwrap --ro-bind / / --dev /dev --proc /proc --bind "$work" "$work" --die-with-parent --chdir "$work/files")
# Without one the monkey does not run: random input would reach the file
# dialogs with the whole disk behind them.
if ! "${sandbox[@]}" true 2>/dev/null; then
  echo "monkey: skipped, bubblewrap cannot make its sandbox here (no user namespaces?)"
  exit 0
fi

# The sample: quotes, decimal commas, empty fields, a line break and a long
# field in a cell, rows of different lengths.
{
  printf 'Name;Menge;Preis;Datum;Notiz\r\n'
  printf '%s\r\n' 'Äpfel;12;1,25;01.02.2024;"mit ""Anführung"""' 'Birnen;;0,99;;' \
    '"zwei' 'Zeilen";3;;02.02.2024;x' 'Kirschen;7;12,50;03.02.2024;;;überzählig'
  for i in $(seq 1 40); do
    printf 'Posten %d;%d;%d,%02d;%02d.03.2024;\r\n' "$i" $((i * 3)) $((i * 7 % 50)) $((i * 13 % 100)) $((i % 28 + 1))
  done
  printf 'lang;%s\r\n' "$(printf 'abcdefghij%.0s' $(seq 1 60))"
} >"$work/files/probe.csv"

# The window answers a _NET_WM_PING only from its running event loop: one
# line "WINDOW SECONDS" in, "ok", "late" or "gone" (no such window) out.
cat >"$work/ping.py" <<'EOF'
import ctypes, ctypes.util, sys, time

class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]

class Event(ctypes.Union):
    _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]

x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
x.XOpenDisplay.restype = ctypes.c_void_p
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XPending.argtypes = [ctypes.c_void_p]
x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
failed = []
on_error = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: failed.append(1) or 0)
x.XSetErrorHandler(on_error)
dpy = x.XOpenDisplay(None)
root = x.XDefaultRootWindow(dpy)
x.XSelectInput(dpy, root, 1 << 19)  # SubstructureNotify: GTK answers to the root
protocols = x.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
ping = x.XInternAtom(dpy, b"_NET_WM_PING", 0)
stamp = 0
for line in sys.stdin:
    window, seconds = int(line.split()[0]), float(line.split()[1])
    stamp += 1
    ev = Event()
    ev.client.type = 33  # ClientMessage
    ev.client.window = window
    ev.client.message_type = protocols
    ev.client.format = 32
    ev.client.l[:] = [ping, stamp, window, 0, 0]
    # What came before this ping (the end of an earlier window under the
    # same id) says nothing about this one.
    got = Event()
    x.XSync(dpy, 0)
    while x.XPending(dpy):
        x.XNextEvent(dpy, ctypes.byref(got))
    del failed[:]
    x.XSendEvent(dpy, window, 0, 0, ctypes.byref(ev))
    x.XSync(dpy, 0)
    if failed:
        print("gone", flush=True)
        continue
    deadline, answer = time.monotonic() + seconds, "late"
    while answer == "late" and time.monotonic() < deadline:
        while x.XPending(dpy):
            x.XNextEvent(dpy, ctypes.byref(got))
            c = got.client
            if c.type == 33 and c.message_type == protocols and c.l[0] == ping and c.l[1] == stamp:
                answer = "ok"
            if c.type == 17 and c.message_type == window:  # DestroyNotify: its program ended
                answer = "gone"
        time.sleep(0.005)
    print(answer, flush=True)
EOF
coproc PINGER { python3 "$work/ping.py"; }
before_cleanup() {
  if [ -n "${PINGER_PID:-}" ]; then kill "$PINGER_PID" 2>/dev/null || true; fi
}

# --- what happened, and the end -------------------------------------------
started=$SECONDS
actions=0
restarts=0
dialogs_seen=0
recent=()
note() {
  recent+=("$((SECONDS - started))s $*")
  [ -z "${TARNEL_MONKEY_VERBOSE:-}" ] || echo "  ${recent[-1]}"
  [ ${#recent[@]} -le 40 ] || recent=("${recent[@]:1}")
}

reported() {
  grep -a -m 1 -E "ERROR: (Address|Leak)Sanitizer|runtime error:|failed check of the toolkit's" "$err"
}

lose() {
  local keep="$build/monkey-$seed.log"
  {
    echo "monkey: FAILED after $((SECONDS - started)) s and $actions actions: $*"
    echo "seed $seed (again: scripts/monkey.sh $seconds $seed)"
    echo "last actions:"
    printf '  %s\n' "${recent[@]}"
    echo "the program's stderr (the end, without GTK's criticals):"
    grep -a -v -e 'Gtk-CRITICAL' -e '^$' "$err" | tail -n 80
  } | tee "$keep" >&2
  echo "kept in $keep" >&2
  exit 1
}

# An xdotool command for the program; one that fails (its window just went)
# is only noted.
drive() {
  timeout 20 xdotool "$@" >/dev/null 2>&1 || note "(xdotool $1 failed)"
}

# --- the program ----------------------------------------------------------
wid=""
start_program() {
  "${sandbox[@]}" "$bin" probe.csv >/dev/null 2>>"$err" &
  pid=$!
  wid="$(timeout 120 xdotool search --sync --onlyvisible --name '^tarnel' 2>/dev/null | head -n 1)" ||
    lose "no window appeared"
  # Without a window manager nothing gives the window the keyboard focus.
  drive windowfocus "$wid" mousemove --window "$wid" 200 80 click 1
  note "started (window $wid)"
}

# Whether the program still runs; a close that the menu asked for without a
# report starts it again.
check_alive() {
  local found
  if found="$(reported)"; then
    sleep 1  # the rest of the report
    lose "$found"
  fi
  kill -0 "$pid" 2>/dev/null && return 0
  local rc=0
  wait "$pid" || rc=$?
  pid=""
  sleep 0.2
  if found="$(reported)"; then lose "$found"; fi
  [ "$rc" -eq 0 ] || lose "the program died (exit status $rc)"
  restarts=$((restarts + 1))
  note "the program ended by its own menu: started again"
  start_program
}

# Waits for the window to answer, and fails when it does not for 30 s. A
# window that went with its program (its own menu closed it) is left to
# check_alive.
answers() {
  local a=""
  echo "$wid 30" >&"${PINGER[1]}"
  read -r -t 60 a <&"${PINGER[0]}" || a="late"
  case "$a" in
    ok) return 0 ;;
    gone)
      # The program ends after its window: the leak check takes a while.
      for _ in $(seq 300); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
      done
      lose "the window went, the program stayed"
      ;;
    *)
      kill -0 "$pid" 2>/dev/null || return 0
      lose "the window stopped answering for 30 s${1:+ ($1)}"
      ;;
  esac
}

# --- random choices (no subshells: they would draw from a copy) -------------
RANDOM=$seed
pick() { n=$((RANDOM % $1)); }
from() {
  local -n list=$1
  pick ${#list[@]}
  choice="${list[$n]}"
}

# --- dialogs --------------------------------------------------------------
# The program's windows other than the main one and its menus (which
# bypass a window manager), the topmost last.
others() {
  local w
  shown=()
  for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
    [ "$w" != "$wid" ] || continue
    xwininfo -id "$w" 2>/dev/null | grep -q 'Override Redirect State: yes' || shown+=("$w")
  done
}

number_keys=(1 2 5 0 9 Tab Tab BackSpace ctrl+a Up Down minus)
end_dialogs() {
  local since=$SECONDS d t tries=0 i count
  others
  while [ ${#shown[@]} -gt 0 ]; do
    d="${shown[-1]}"
    t="$(xdotool getwindowname "$d" 2>/dev/null || true)"
    [ $((SECONDS - since)) -lt 30 ] || lose "the dialog '$t' stays open"
    dialogs_seen=$((dialogs_seen + 1))
    drive windowfocus "$d"
    keys=()
    case "$t" in
      Einfügen | Löschen)
        # Some numbers for the fields, then confirmed or cancelled; after
        # a few refusals, cancelled.
        pick 4
        count=$n
        for ((i = 0; i < count; i++)); do
          from number_keys
          keys+=("$choice")
        done
        pick 3
        if [ "$n" -lt 2 ] && [ $tries -lt 4 ]; then keys+=(Return); else keys+=(Escape); fi
        ;;
      "Eingabe prüfen") keys=(Return) ;;
      *)
        # Cancelled; what has no cancel takes Return after a few tries.
        if [ $tries -lt 3 ]; then keys=(Escape); else keys=(Return); fi
        ;;
    esac
    tries=$((tries + 1))
    note "dialog '$t': ${keys[*]}"
    drive key --delay 40 "${keys[@]}"
    answers "dialog '$t'"
    sleep 0.2
    check_alive
    others
  done
}

# --- actions ----------------------------------------------------------------
plain_keys=(Up Down Left Right ctrl+Up ctrl+Down ctrl+Left ctrl+Right Home End ctrl+Home ctrl+End
  Prior Next shift+Up shift+Down shift+Left shift+Right shift+Next ctrl+shift+End Return shift+Return
  Escape Escape Delete BackSpace Tab shift+Tab F2 space ctrl+c ctrl+v ctrl+z ctrl+x ctrl+a ctrl+Insert
  shift+Insert alt+Return ctrl+Return)
texts=(1 42 "3,14" "-7" abc Zeile "x;y" '"q"' "äöü" "ß€" "a b" 1e5 "=1+2" "'" "0,5" "Posten")
menus=(z z z z b b i c d)
menu_keys=(Down Down Down Up Right Left z s e k plus b d t Return)
# A move alone and a click where the pointer stands: a key or a menu
# command in between may move the lines under it.
buttons=(1 1 1 1 1 1 1 1 1 1 2click 2click 3 4 5 drag drag move move move still still still)

key_action() {
  pick 10
  drive windowfocus "$wid"
  if [ "$n" -lt 2 ]; then
    from texts
    note "type '$choice'"
    drive type --delay 30 -- "$choice"
  else
    from plain_keys
    note "key $choice"
    drive key -- "$choice"
  fi
}

menu_action() {
  local i keys count
  from menus
  keys=("alt+$choice")
  pick 4
  count=$n
  for ((i = 0; i < count; i++)); do
    from menu_keys
    keys+=("$choice")
  done
  pick 4
  if [ "$n" -lt 3 ]; then keys+=(Return); else keys+=(Escape); fi
  drive windowfocus "$wid"
  note "menu ${keys[*]}"
  drive key --delay 80 "${keys[@]}"
  sleep 0.3  # a dialog the command opens
}

# Where the grid stands in the 800 × 480 window as it starts: the column
# labels from y 28, rows 23 pixels high from y 58, the row labels 82 wide,
# columns 120 wide (before a load fits them to the file).
mouse_action() {
  local x y kind
  pick 8
  case "$n" in
    0 | 1) # anywhere, the menu bar too
      pick 800; x=$n; pick 480; y=$n ;;
    2) # on or beside a row border, in the cells or the labels
      pick 800; x=$n; pick 20; y=$((57 + 23 * n)); pick 7; y=$((y + n - 3)) ;;
    3) # on or beside a column border
      pick 6; x=$((82 + 120 * n)); pick 7; x=$((x + n - 3)); pick 440; y=$((35 + n)) ;;
    4) # the row labels
      pick 90; x=$n; pick 480; y=$n ;;
    5) # the column labels
      pick 800; x=$n; pick 30; y=$((28 + n)) ;;
    6) # the bottom edge, where the last row and the scroll bar are
      pick 800; x=$n; pick 28; y=$((452 + n)) ;;
    7) # the right edge
      pick 30; x=$((770 + n)); pick 480; y=$n ;;
  esac
  from buttons
  kind="$choice"
  case "$kind" in
    still)
      note "click where the pointer stands"
      drive click 1
      ;;
    move)
      note "move to $x,$y"
      drive mousemove --window "$wid" "$x" "$y"
      ;;
    drag)
      local dx dy
      pick 81; dx=$((n - 40)); pick 81; dy=$((n - 40))
      note "drag from $x,$y by $dx,$dy"
      drive mousemove --window "$wid" "$x" "$y" sleep 0.05 mousedown 1 sleep 0.05 \
        mousemove_relative -- $((dx / 2)) $((dy / 2)) sleep 0.05 \
        mousemove_relative -- $((dx - dx / 2)) $((dy - dy / 2)) sleep 0.05 mouseup 1
      ;;
    2click)
      note "double click at $x,$y"
      drive mousemove --window "$wid" "$x" "$y" click --repeat 2 --delay 60 1
      ;;
    *)
      note "button $kind at $x,$y"
      drive mousemove --window "$wid" "$x" "$y" click "$kind"
      ;;
  esac
}

start_program
while [ $((SECONDS - started)) -lt "$seconds" ]; do
  end_dialogs
  pick 20
  if [ "$n" -lt 8 ]; then
    key_action
  elif [ "$n" -lt 11 ]; then
    menu_action
  else
    mouse_action
  fi
  actions=$((actions + 1))
  answers
  check_alive
done
# The end through the menu (Escape first closes what is open), the changes
# given up, so that the leak check runs as the program ends.
end_dialogs
check_alive
for try in 1 2 3; do
  note "quit by the menu"
  drive windowfocus "$wid"
  drive key --delay 100 Escape Escape alt+d b
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break 2
    others
    if [ ${#shown[@]} -gt 0 ]; then
      note "dialog '$(xdotool getwindowname "${shown[-1]}" 2>/dev/null || true)': alt+n"
      drive windowfocus "${shown[-1]}"
      drive key alt+n
    fi
    sleep 0.3
  done
done
if kill -0 "$pid" 2>/dev/null; then lose "the program did not end by its menu"; fi
rc=0
wait "$pid" || rc=$?
pid=""
if found="$(reported)"; then lose "$found"; fi
[ "$rc" -eq 0 ] || lose "the program ended with exit status $rc"
echo "monkey: ok, $actions actions in $((SECONDS - started)) s, $dialogs_seen dialog answers, $restarts restarts" \
  "($(grep -a -c CRITICAL "$err" || true) GTK criticals)"
