# Shared by the build scripts and the test scripts that drive the program or
# its packages: installing what is missing, failing with a message, and a
# temporary folder that goes at the end together with a program started in
# the background. Sourced, not run.

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# install_missing PACKAGE...: installs with apt-get those of the Debian
# packages that are not installed yet; does nothing when all are.
install_missing() {
  local p missing=() sudo=""
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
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

