# Shared by the build scripts and the test scripts that drive the program or
# its packages: installing what is missing, failing with a message, and a
# temporary folder that goes at the end together with a program started in
# the background. Sourced, not run.

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The Debian packages that building and starting the program need
# (scripts/run.sh; GTK's headers for the clipboard's transfers), and those
# that the tests, the package check and the fuzzers need beyond them
# (scripts/setup.sh installs both; Xlib's headers for the tests' own
# clipboard owner).
build_packages=(build-essential cmake pkg-config libwxgtk3.2-dev libgtk-3-dev)
test_packages=(
  libgtest-dev libx11-dev xvfb xauth xdotool xclip x11-utils imagemagick locales strace bubblewrap
  dbus-daemon at-spi2-core python3-gi gir1.2-atspi-2.0
  dpkg-dev desktop-file-utils appstream groff-base man-db lintian
  clang libclang-rt-14-dev
)

# installed PACKAGE: whether the Debian package is installed.
installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

# install_missing PACKAGE...: installs with apt-get those of the Debian
# packages that are not installed yet; does nothing when all are.
install_missing() {
  local p missing=() sudo=""
  for p in "$@"; do
    installed "$p" || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  echo "installing ${missing[*]}"
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}

# make_work NAME: a fresh folder $work under /tmp, removed at exit. A
# program started in the background with its id in $pid is ended first,
# and a function `before_cleanup`, where the script defines one, runs
# before both.
pid=""
make_work() {
  work="$(mktemp -d "/tmp/$1-XXXXXX")"
  trap remove_work EXIT
}

remove_work() {
  if declare -F before_cleanup >/dev/null; then before_cleanup; fi
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}

# german_locale: makes the locale de_DE.UTF-8 unless it is there, and fails
# when it cannot be made or does not take effect. The sums' number tests
# run under it as well as under C: a locale that is missing would let them
# pass without checking anything.
german_locale() {
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
    install_missing locales
    echo "making the locale de_DE.UTF-8"
    $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8 || fail "localedef could not make de_DE.UTF-8"
  fi
  # In force, the locale writes a decimal comma.
  [ "$(LC_ALL=de_DE.UTF-8 locale decimal_point 2>/dev/null)" = "," ] ||
    fail "de_DE.UTF-8 does not take effect: $(LC_ALL=de_DE.UTF-8 locale 2>&1 | head -n 3)"
}
