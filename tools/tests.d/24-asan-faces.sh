#!/usr/bin/env bash
# The face windows' lifetime under AddressSanitizer, in a build directory of
# its own that builds only what the test needs (the engine, the frames and
# generated faces, the window list and the in-tree test plug-in with an
# editor, no program DSPs): faces and a hosted plug-in's editor open, are
# destroyed with the list before their Edit goes, and the message loop runs
# on; a face or editor that still reached into a freed plugin fails here.
set -euo pipefail
src="${VESKDAW_SOURCE:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
build="$src/app/build-asan-faces"
# Configured every time (quick when nothing changed).
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVESKDAW_SANITIZE=address "-DVESKDAW_ONLY=engine;app/faces" \
  -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache \
  -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=OFF >/dev/null
cmake --build "$build" -j "${VESKDAW_JOBS:-$(nproc)}" --target veskdaw_faces_lifetime_tests >"$build/build.log" 2>&1 \
  || { tail -n 40 "$build/build.log"; exit 1; }
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=0:halt_on_error=1:${ASAN_OPTIONS:-}"
xvfb-run -a -s "-screen 0 1280x1024x24" "$build/app/faces/veskdaw_faces_lifetime_tests" --gtest_brief=1
echo "24-asan-faces: ok"
