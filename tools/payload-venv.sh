#!/usr/bin/env bash
# Makes the payload's own interpreter, <root>/.venv: a venv of Debian's
# /usr/bin/python3 with the system site packages, so that the tool scripts
# import Debian's python3-* modules. The first python3 on PATH may be another
# interpreter (pyenv, a self-built one) that cannot import them: a .venv whose
# base is not Debian's python3, or that hides the system site packages, is
# made again. Only Debian packages are used, so it holds no pip.
# Idempotent: a good .venv is left as it is.
# Usage: payload-venv.sh [root]   (default: this checkout)
set -euo pipefail
root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
base=/usr/bin/python3
venv="$root/.venv"

good() {
  [ -x "$venv/bin/python" ] &&
    [ "$(readlink -f "$venv/bin/python")" = "$(readlink -f "$base")" ] &&
    grep -Eq '^include-system-site-packages *= *true *$' "$venv/pyvenv.cfg" 2>/dev/null
}

if ! good; then
  if [ -e "$venv" ]; then
    echo "[setup] $venv is not a venv of $base with system site packages: making it again"
  fi
  "$base" -m venv --clear --without-pip --system-site-packages "$venv"
fi
