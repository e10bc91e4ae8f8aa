#!/usr/bin/env bash
# The engine under ThreadSanitizer, in a build directory of its own: the stress
# test (a playing edit patched from the message thread), the real-time
# exchange, sequenced values and worker pool, offline renders on several
# workers (compared with one), the media real-time test, and
# the launcher, live inputs with recording and MIDI clock on the null device's
# audio thread; and the whole program on the audio threads (every program
# plug-in type playing while the test seeks, patches, changes tempo and
# bypasses).
set -euo pipefail
src="${VESKDAW_SOURCE:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
build="$src/app/build-tsan"
# Configured every time (quick when nothing changed): a tree made before a
# target was added would not know it.
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVESKDAW_SANITIZE=thread -DVESKDAW_ENGINE_ONLY=ON \
  -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache \
  -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=OFF >/dev/null
cmake --build "$build" -j "${VESKDAW_JOBS:-$(nproc)}" \
  --target engine_realtime_tests engine_media_realtime_tests engine_live_realtime_tests \
           veskdaw_program_realtime_tests engine_tests
# TSan needs a fixed address space layout on newer kernels
run() {
  if command -v setarch >/dev/null; then set -- setarch "$(uname -m)" -R "$@"; fi
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" "$@"
}
run "$build/engine/tests/engine_realtime_tests" --gtest_filter='Realtime.Stress*:Realtime.TheExchange*:Realtime.ASeqValue*:Realtime.Workers*:Realtime.AnOfflineRender*'
# offline renders on 1 to 8 workers: spans in flight at once, split tracks
run "$build/engine/tests/engine_tests" --gtest_filter='EngineFixture.OfflineRendersAreBitIdentical*'
run "$build/engine/tests/engine_media_realtime_tests"
run "$build/engine/tests/engine_live_realtime_tests"
run "$build/app/engine/veskdaw_program_realtime_tests"
