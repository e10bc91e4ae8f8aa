#!/usr/bin/env bash
# Fuzzes the song reader for about 30 seconds with libFuzzer (clang, address
# and undefined-behaviour checks), seeded with the bundled songs and the song
# test fixtures and a few hostile seeds. Any crash, hang (5 s) or sanitizer report fails the step.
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
cmake --build "$build" -j "$jobs" --target song_fuzzer >"$build/build.log" 2>&1 \
  || { tail -n 40 "$build/build.log"; exit 1; }

work="$(mktemp -d -t veskdaw-fuzz.XXXXXX)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus"
cp "$src"/songs/*.json "$src"/app/song/tests/fixtures/*.json "$src"/app/song/fuzz/seeds/*.json "$work/corpus/"

cd "$work"
# Inputs up to 64 KiB (the larger bundled song seeds by its first part);
# no allocation stacks, which only slow the run down.
ASAN_OPTIONS="malloc_context_size=0:${ASAN_OPTIONS:-}" \
"$build/song_fuzzer" "$work/corpus" -max_total_time="${VESKDAW_FUZZ_SECONDS:-30}" -timeout=5 \
  -max_len=65536 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/" 2>"$work/log" || {
  tail -n 60 "$work/log"
  echo "[fuzz-song] the song reader failed; the input is kept as:"
  for f in "$work"/crash-* "$work"/timeout-* "$work"/oom-* "$work"/leak-*; do
    [ -e "$f" ] && cp "$f" "$build/" && echo "  $build/$(basename "$f")"
  done
  exit 1
}
grep -E '^stat::number_of_executed_units|^Done' "$work/log" || true
