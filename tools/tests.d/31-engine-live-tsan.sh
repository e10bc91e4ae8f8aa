#!/usr/bin/env bash
# The launcher, live inputs with recording and MIDI clock, run on the null
# device's audio thread under ThreadSanitizer (the build directory of the
# engine's sanitizer step, configured there).
set -euo pipefail
src="${VESKDAW_SOURCE:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
build="$src/app/build-tsan"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVESKDAW_SANITIZE=thread -DVESKDAW_ENGINE_ONLY=ON \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache \
    -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=OFF
fi
cmake --build "$build" -j "${VESKDAW_JOBS:-$(nproc)}" --target engine_live_realtime_tests
run() { if command -v setarch >/dev/null; then setarch "$(uname -m)" -R "$@"; else "$@"; fi; }
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
  run "$build/engine/tests/engine_live_realtime_tests"
