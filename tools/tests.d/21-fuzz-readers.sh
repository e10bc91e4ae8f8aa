#!/usr/bin/env bash
# Fuzzes the readers of framework values for about 25 seconds with libFuzzer
# (clang, address and undefined-behaviour checks): the song reader from a
# file, effect lists, automation and parameters, and the spectral capture and
# kit readers. Seeded with the bundled songs and a few reader-shaped seeds.
# Any crash, hang (5 s) or sanitizer report fails the step; the executions and
# the coverage reached are printed.
set -euo pipefail
src="${VESKDAW_SOURCE:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
exec "$src/tools/fuzz-run.sh" reader_fuzzer fuzz-readers 25 \
  "$src"/songs/*.json "$src"/app/song/fuzz/seeds/*.json "$src"/app/engine/hosting/fuzz/reader-seeds/*.json
