#!/bin/bash
# Sets up, builds and runs every test. GUI tests run on their own virtual
# screen (Xvfb), whether or not a display is present.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
cd "$here/build"
ctest --output-on-failure

# The same program and tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer. Leaks that the GUI toolkit keeps for the life
# of the process are suppressed; ours are not.
cmake -S "$here" -B "$here/build-asan" -DTARNEL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
cmake --build "$here/build-asan" -j"$(nproc)" --target tarnel tarnel_tests
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS="suppressions=$here/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$here/build-asan"
ctest --output-on-failure -R '^gui$'

# The fuzz targets: every saved input replayed, then a minute of fuzzing each.
"$here/scripts/fuzz.sh" 60

# The same program and its tests for Windows: cross-built with MinGW-w64,
# run under Wine, and packed as a zip and an installer (build-win/).
"$here/scripts/windows.sh" test
