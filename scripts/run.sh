#!/bin/bash
# Sets up, builds and starts the editor, optionally with a file:
#   scripts/run.sh [datei.csv]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
exec "$here/build/tarnel" "$@"
