#!/usr/bin/env bash
# Fuzzes the readers of files dropped on the window for about 20 seconds with
# libFuzzer (clang, address and undefined-behaviour checks): the route by name
# and first bytes, the audio length (WAV, AIFF, FLAC, Ogg), a MIDI file's
# notes, a dropped JSON's kind and a clip's drag-out. Seeded with small files
# of each kind. Any crash, hang (5 s) or sanitizer report fails the step.
set -euo pipefail
src="${VESKDAW_SOURCE:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
exec "$src/tools/fuzz-run.sh" drop_fuzzer fuzz-drops 20 \
  "$src"/app/media/fuzz/seeds/* "$src"/app/song/fuzz/seeds/*.json
