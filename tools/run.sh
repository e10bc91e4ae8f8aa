#!/usr/bin/env bash
# Sets up, builds and runs VESK DAW's main job: renders the bundled demo song
# with the companion renderer and says where the file is.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/setup.sh"
"$root/tools/build.sh" tq
song="${1:-$root/songs/demo_track.json}"
out="${song%.json}.wav"
"${VESKDAW_BUILD_DIR:-$root/app/build}/tq_artefacts/Release/tq" render "$song" "$out"
echo "rendered: $out"
