#!/bin/bash
# Sets up and builds (as scripts/test.sh does), then runs the benchmark of
# opening and saving large files on its own virtual screen. Arguments go to
# the benchmark: sizes among S M L F X T K U Q W A G (S M L F when none is given),
# --reps N, --no-blocks (no block commands), --no-dialog (no progress
# dialogs).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
exec "$here/tests/xrun.sh" "$here/build/bench/tarnel_bench" "$@"
