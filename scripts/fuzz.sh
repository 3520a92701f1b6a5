#!/bin/bash
# Builds the fuzz targets into build-fuzz/ with clang, replays every saved
# input under fuzz/corpus/ (seeds and the inputs of faults found before),
# then fuzzes each target for the given number of seconds (default 60):
#   scripts/fuzz.sh [seconds]
# The corpus grown while fuzzing stays in build-fuzz/corpus/ for the next
# run; an input that fails is written to build-fuzz/crashes/ and the script
# stops with its name. Copy it into fuzz/corpus/<target>/ once mended.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"

source "$here/scripts/lib.sh"
install_missing clang libclang-rt-14-dev
german_locale  # fuzz_sums runs under it

build="$here/build-fuzz"
cmake -S "$here" -B "$build" -DTARNEL_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)"

export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

targets=$(cd "$here/fuzz" && ls fuzz_*.cpp | sed 's/\.cpp$//')
mkdir -p "$build/crashes"
for t in $targets; do
  bin="$build/fuzz/$t"
  saved="$here/fuzz/corpus/$t"
  echo "== $t: replaying $(ls "$saved" | wc -l) saved inputs"
  "$bin" "$saved"/* 2>"$build/$t.replay.log" || { cat "$build/$t.replay.log"; exit 1; }

  echo "== $t: fuzzing for ${seconds}s"
  mkdir -p "$build/corpus/$t"
  if ! "$bin" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$build/crashes/$t-" "$build/corpus/$t" "$saved" \
        >"$build/$t.fuzz.log" 2>&1; then
    grep -a -v '^"' "$build/$t.fuzz.log" | tail -40
    echo "$t failed; the input is in $build/crashes/" >&2
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$t.fuzz.log")
  corpus=$(grep -a -o 'DONE .*corp: [0-9]*/[0-9a-zA-Z]*' "$build/$t.fuzz.log" | sed 's/.*corp: //')
  echo "$t: $runs executions, corpus $corpus (inputs/bytes)"
done
