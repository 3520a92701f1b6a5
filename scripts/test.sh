#!/bin/bash
# Sets up, builds and runs every test. GUI tests run on their own virtual
# screen (Xvfb), whether or not a display is present.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
cd "$here/build"
ctest --output-on-failure
