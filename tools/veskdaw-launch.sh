#!/usr/bin/env bash
# Starts VESK DAW as built in this payload (the desktop launcher runs this).
# Arguments are passed on to the program.
set -euo pipefail
root="$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.." && pwd)"
exe="${VESKDAW_BUILD_DIR:-$root/app/build}/veskdaw_artefacts/Release/veskdaw"
if [ ! -x "$exe" ]; then
  msg="VESK DAW is not built yet: run $root/tools/build.sh veskdaw"
  echo "$msg" >&2
  if command -v notify-send >/dev/null; then notify-send "VESK DAW" "$msg" || true; fi
  exit 1
fi
cd "$root"
exec "$exe" "$@"
