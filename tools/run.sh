#!/usr/bin/env bash
# Sets up, builds and runs VESK DAW's main job: opens the program's window on
# the bundled demo song (on the sound card when there is one, else on the
# engine's null device). Without a display it says so and renders the demo
# song with the companion renderer instead.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VESKDAW_BUILD_DIR:-$root/app/build}"
"$root/tools/setup.sh"
song="${1:-$root/songs/demo_track.json}"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$root/tools/build.sh" veskdaw tq
  name="$(basename "$song" .json)"
  if [ "$(cd "$(dirname "$song")" && pwd)" != "$root/songs" ]; then
    echo "the window opens songs of $root/songs; copy $song there first" >&2
    exit 2
  fi
  exec env VESKDAW_SONG="$name" "$build/veskdaw_artefacts/Release/veskdaw"
fi
echo "no display: rendering $(basename "$song") with tq instead of opening the window"
"$root/tools/build.sh" tq
out="${song%.json}.wav"
"$build/tq_artefacts/Release/tq" render "$song" "$out"
echo "rendered: $out"
