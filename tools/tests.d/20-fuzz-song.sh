#!/usr/bin/env bash
# Fuzzes the song reader for about 30 seconds with libFuzzer (clang, address
# and undefined-behaviour checks), seeded with the bundled songs and the song
# test fixtures and a few hostile seeds. Any crash, hang (5 s) or sanitizer report fails the step.
set -euo pipefail
src="${VESKDAW_SOURCE:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
exec "$src/tools/fuzz-run.sh" song_fuzzer fuzz-song 30 \
  "$src"/songs/*.json "$src"/app/song/tests/fixtures/*.json "$src"/app/song/fuzz/seeds/*.json
