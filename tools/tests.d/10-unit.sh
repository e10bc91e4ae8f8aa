#!/usr/bin/env bash
# The unit and integration tests of every target, under a virtual display.
set -euo pipefail
cd "$VESKDAW_BUILD"
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "${VESKDAW_JOBS:-$(nproc)}"
