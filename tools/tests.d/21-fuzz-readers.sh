#!/usr/bin/env bash
# Fuzzes the readers of framework values for about 25 seconds with libFuzzer
# (clang, address and undefined-behaviour checks): the song reader from a
# file, effect lists, automation and parameters, and the spectral capture and
# kit readers. Seeded with the bundled songs and a few reader-shaped seeds.
# Any crash, hang (5 s) or sanitizer report fails the step; the executions and
# the coverage reached are printed.
set -euo pipefail
src="${VESKDAW_SOURCE:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
build="${VESKDAW_BUILD:-$src/app/build}/fuzz-song"
jobs="${VESKDAW_JOBS:-$(nproc)}"

mkdir -p "$build"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$src/app/song/fuzz" -B "$build" \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$build/configure.log" 2>&1 \
    || { tail -n 40 "$build/configure.log"; exit 1; }
fi
cmake --build "$build" -j "$jobs" --target reader_fuzzer >"$build/build-readers.log" 2>&1 \
  || { tail -n 40 "$build/build-readers.log"; exit 1; }

work="$(mktemp -d -t veskdaw-fuzz-readers.XXXXXX)"
trap 'rm -rf "$work" /tmp/veskdaw-reader-fuzz-*' EXIT
mkdir -p "$work/corpus"
cp "$src"/songs/*.json "$src"/app/song/fuzz/seeds/*.json "$src"/app/song/fuzz/reader-seeds/*.json "$work/corpus/"

cd "$work"
ASAN_OPTIONS="malloc_context_size=0:${ASAN_OPTIONS:-}" \
"$build/reader_fuzzer" "$work/corpus" -max_total_time="${VESKDAW_FUZZ_SECONDS:-25}" -timeout=5 \
  -max_len=65536 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/" 2>"$work/log" || {
  tail -n 60 "$work/log"
  echo "[fuzz-readers] a reader failed; the input is kept as:"
  for f in "$work"/crash-* "$work"/timeout-* "$work"/oom-* "$work"/leak-*; do
    [ -e "$f" ] && cp "$f" "$build/" && echo "  $build/$(basename "$f")"
  done
  exit 1
}
grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)' "$work/log" | sed -n '1p;$p' || true
grep -E '^stat::number_of_executed_units' "$work/log" || true
