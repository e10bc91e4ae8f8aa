#!/usr/bin/env bash
# The speech tool (a phrase spoken by espeak-ng, heard by the one-shot mode
# and by the server through the exchange files) and the song history
# statistics tool on a temporary repository, with the payload's interpreter.
set -euo pipefail
src="${VESKDAW_SOURCE:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
py="${VESKDAW_ROOT:-$src}/.venv/bin/python"
[ -x "$py" ] || py=/usr/bin/python3
cd "$src/tools"
"$py" -m unittest discover -s tests -t tests
