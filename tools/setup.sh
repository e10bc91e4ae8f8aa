#!/usr/bin/env bash
# Installs everything VESK DAW needs to build, test and run on Debian.
# Idempotent: when every package is present it only checks and returns.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
  build-essential cmake pkg-config ccache clang libclang-rt-14-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  juce-modules-source
  faust libfaust2 faust-common
  librubberband-dev ableton-link-dev libasio-dev
  libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
  libasound2-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libgl-dev
  xvfb xauth fonts-inter fonts-jetbrains-mono
  ffmpeg git python3 python3-venv python3-numpy python3-scipy
  qpdf poppler-utils valgrind
  zam-plugins
  python3-pocketsphinx pocketsphinx-en-us espeak-ng
  python3-mido python3-aubio python3-soundfile
  musescore3 lilypond
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "[setup] installing: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# npm: the configure step installs the score's music font (Bravura, from the
# npm package @vexflow-fonts/bravura pinned in app/score/font) into the build
# tree. Debian's npm, unless a Node.js that brings its own npm is installed.
if ! command -v npm >/dev/null 2>&1; then
  echo "[setup] installing: npm"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends npm >/dev/null
fi

# The payload's own interpreter for the tool scripts: Debian's python3 with
# its system site packages (see payload-venv.sh).
"$root/tools/payload-venv.sh" "$root"
