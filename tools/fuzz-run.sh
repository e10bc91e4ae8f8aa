#!/usr/bin/env bash
# One libFuzzer run of a fuzz target of app/song/fuzz (clang, address and
# undefined-behaviour checks), for the fuzz steps of the test runner.
#   fuzz-run.sh TARGET TAG SECONDS SEED...
# Builds TARGET in the build tree's fuzz folder, runs it for SECONDS on a
# corpus of the SEED files, and fails on any crash, hang (5 s) or sanitizer
# report, keeping the input beside the build. Prints the executions and the
# coverage reached.
set -euo pipefail
target="$1" tag="$2" seconds="$3"
shift 3
src="${VESKDAW_SOURCE:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
build="${VESKDAW_BUILD:-$src/app/build}/fuzz-song"
jobs="${VESKDAW_JOBS:-$(nproc)}"

mkdir -p "$build"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$src/app/song/fuzz" -B "$build" \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$build/configure.log" 2>&1 \
    || { tail -n 40 "$build/configure.log"; exit 1; }
fi
cmake --build "$build" -j "$jobs" --target "$target" >"$build/build-$target.log" 2>&1 \
  || { tail -n 40 "$build/build-$target.log"; exit 1; }

work="$(mktemp -d -t "veskdaw-$target.XXXXXX")"
trap 'rm -rf "$work" /tmp/veskdaw-reader-fuzz-* /tmp/veskdaw-drop-fuzz-*' EXIT
mkdir -p "$work/corpus"
cp "$@" "$work/corpus/"

cd "$work"
# Inputs up to 64 KiB (the larger bundled song seeds by its first part);
# no allocation stacks, which only slow the run down.
ASAN_OPTIONS="malloc_context_size=0:${ASAN_OPTIONS:-}" \
"$build/$target" "$work/corpus" -max_total_time="${VESKDAW_FUZZ_SECONDS:-$seconds}" -timeout=5 \
  -max_len=65536 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/" 2>"$work/log" || {
  tail -n 60 "$work/log"
  echo "[$tag] the fuzz target $target failed; the input is kept as:"
  for f in "$work"/crash-* "$work"/timeout-* "$work"/oom-* "$work"/leak-*; do
    [ -e "$f" ] && cp "$f" "$build/" && echo "  $build/$(basename "$f")"
  done
  exit 1
}
grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)' "$work/log" | sed -n '1p;$p' || true
grep -E '^stat::number_of_executed_units' "$work/log" || true
