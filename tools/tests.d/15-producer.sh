#!/usr/bin/env bash
# The stand-in producer: its musical rules on fixture songs, the exchange-file
# protocol end to end with the real script, and (when tq is built) rendered takes.
set -euo pipefail
src="${VESKDAW_SOURCE:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
py="${VESKDAW_ROOT:-$src}/.venv/bin/python"
[ -x "$py" ] || py=/usr/bin/python3
cd "$src/agent"
"$py" -m unittest discover -s tests -t tests
