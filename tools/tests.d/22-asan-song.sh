#!/usr/bin/env bash
# The song model's unit tests under AddressSanitizer and UndefinedBehaviour-
# Sanitizer (clang, in the fuzzers' build directory, sharing their sanitized
# juce_core). The store's kill-and-restart test is left to the plain run: it
# starts and kills a writer process forty times, which sanitized start-ups
# make slow.
# Then the LeakSanitizer suppressions file: a failed Faust compile leaks inside
# libfaust, and the file must suppress exactly that by name.
set -euo pipefail
src="${VESKDAW_SOURCE:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
build="${VESKDAW_BUILD:-$src/app/build}/fuzz-song"
jobs="${VESKDAW_JOBS:-$(nproc)}"
supp="$src/tools/sanitizers/lsan.supp"

mkdir -p "$build"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$src/app/song/fuzz" -B "$build" \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$build/configure.log" 2>&1 \
    || { tail -n 40 "$build/configure.log"; exit 1; }
fi
cmake --build "$build" -j "$jobs" --target song_tests_sanitized >"$build/build-asan.log" 2>&1 \
  || { tail -n 40 "$build/build-asan.log"; exit 1; }

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:${UBSAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$supp:${LSAN_OPTIONS:-}"
"$build/song_tests_sanitized" --gtest_filter='-StoreCrash.*' --gtest_brief=1 2>&1 | tail -n 40

# the suppression names libfaust's leak and nothing else
work="$(mktemp -d -t veskdaw-lsan.XXXXXX)"
trap 'rm -rf "$work"' EXIT
clang++ -std=c++17 -g -fsanitize=address "$src/tools/sanitizers/FaustFailedCompile.cpp" \
  /usr/lib/x86_64-linux-gnu/libfaust.so.2 -o "$work/faust-failed-compile"
if LSAN_OPTIONS= "$work/faust-failed-compile" >"$work/bare.log" 2>&1; then
  echo "22-asan-song: note: libfaust leaked nothing on a failed compile (the suppression is not needed now)"
else
  grep -q "libfaust" "$work/bare.log" || { cat "$work/bare.log"; echo "22-asan-song: unexpected failure" >&2; exit 1; }
fi
"$work/faust-failed-compile" >"$work/suppressed.log" 2>&1 \
  || { cat "$work/suppressed.log"; echo "22-asan-song: the libfaust leak is not suppressed by $supp" >&2; exit 1; }
echo "22-asan-song: ok"
