#!/usr/bin/env bash
# Configures and builds the project into app/build (the payload layout expects
# the companion executable at app/build/tq_artefacts/Release/tq).
# Extra arguments are build targets; none builds everything.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VESKDAW_BUILD_DIR:-$root/app/build}"
jobs="${VESKDAW_JOBS:-$(nproc)}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release
fi
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$build" -j "$jobs" "${targets[@]}"
