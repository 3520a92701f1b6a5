# Shared by the Wine test scripts: a private Wine prefix (a copy of one made
# once per build folder, since making one takes a minute), a private HOME,
# and a temporary folder that goes at the end. Runs on the current
# (virtual) display.
set -euo pipefail

template="${TARNEL_WINE_TEMPLATE:?the build folder names the Wine prefix to copy}"
# No Mono or Gecko downloads, no Wine chatter, UTF-8 file names.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"
make_work tarnel-wine
export HOME="$work/home"
export WINEPREFIX="$work/prefix"
mkdir -p "$HOME"

# Ends this prefix's Wine processes, and only those.
before_cleanup() {
  wineserver -k 2>/dev/null || true
}

(
  flock 9
  if [ ! -f "$template/.ready" ]; then
    rm -rf "$template"
    echo "making the Wine prefix $template"
    WINEPREFIX="$template" wineboot -i >/dev/null 2>&1
    # Windows that no window manager handles: without one (and none runs on
    # the virtual screen) Wine waits two seconds for each closed window to
    # be withdrawn.
    WINEPREFIX="$template" wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    WINEPREFIX="$template" wineserver -w
    touch "$template/.ready"
  fi
) 9>"$template.lock"
cp -a "$template" "$WINEPREFIX"
