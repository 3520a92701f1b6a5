#!/bin/bash
# Sets up, builds and runs every test. GUI tests run on their own virtual
# screen (Xvfb), whether or not a display is present.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
cd "$here/build"
ctest --output-on-failure

# The same program and tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, on a smaller screen than the first run's (a
# laptop's): the tests hold on either. Leaks that the GUI toolkit keeps for
# the life of the process are suppressed; ours are not.
cmake -S "$here" -B "$here/build-asan" -DTARNEL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
cmake --build "$here/build-asan" -j"$(nproc)" --target tarnel tarnel_unit tarnel_tests
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS="suppressions=$here/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$here/build-asan"
TARNEL_SCREEN=1366x768x24 ctest --output-on-failure -R '^(unit|gui)$'

# The real program of that build, driven by random keys, menu commands and
# clicks for a minute (its seed is printed, for a replay).
"$here/scripts/monkey.sh" 60

# The program's threads under ThreadSanitizer: the whole unit suite (the
# reader, the writer, the sums, the save and its children), the GUI tests
# whose threads run only with a window (the sum's and the progress dialog's,
# the loads the grid sizes itself for, the journal's writer of a large
# paste's record), and every saved fuzz input replayed
# (libFuzzer does not go with this sanitizer). Any report fails the run.
# This sanitizer holds a signal back until the call it interrupts returns,
# and a lease's break arrives during the very open() that waits for its
# handler: both test programs take the lease's signal first under it (see
# tests/support/testrun.h), and the GUI tests of leases are left out.
cmake -S "$here" -B "$here/build-tsan" -DTARNEL_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
tsan_fuzz=$(cd "$here/fuzz" && ls fuzz_*.cpp | sed 's/\.cpp$//')
cmake --build "$here/build-tsan" -j"$(nproc)" --target tarnel_unit tarnel_tests $(printf 'replay_%s ' $tsan_fuzz)
(
  export TSAN_OPTIONS="halt_on_error=1:abort_on_error=1:second_deadlock_stack=1:suppressions=$here/tests/tsan.supp"
  "$here/build-tsan/tests/tarnel_unit"
  "$here/tests/xrun.sh" "$here/build-tsan/tests/tarnel_tests" \
    --gtest_filter='SumWindowTest.*:ReaderTest.*:FileFormTest.*:ExactLoadTest.*:Files/*:ProgressTest.*:JournalRecords.*:JournalTest.*'
  for t in $tsan_fuzz; do
    "$here/build-tsan/replay_$t" "$here/fuzz/corpus/$t"/*
  done
)

# The fuzz targets: every saved input replayed, then half a minute of fuzzing
# each.
"$here/scripts/fuzz.sh" 30

# The same program and its tests for Windows: cross-built with MinGW-w64,
# run under Wine, and packed as a zip and an installer (build-win/).
"$here/scripts/windows.sh" test
