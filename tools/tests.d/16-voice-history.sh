#!/usr/bin/env bash
# The tool scripts under tools/tests: the speech tool (a phrase spoken by
# espeak-ng, heard by the one-shot mode and by the server through the
# exchange files), the song history statistics tool on a temporary
# repository, and the mastering and analysis tools (loudness, true peak, the
# verdict, chords, energy; master check, auto-master and energy curve on songs
# rendered by tq), and the tune lab's tool on a synthetic sung line (its notes,
# their deviations, and the correction rendered by tq), the shared package
# (the gate of written songs, atomic writes), one song file contract across
# every reader (the program's through tq when it is built) and the song tools
# on hostile songs, with the payload's interpreter.
set -euo pipefail
src="${VESKDAW_SOURCE:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
py="${VESKDAW_ROOT:-$src}/.venv/bin/python"
[ -x "$py" ] || py=/usr/bin/python3
cd "$src/tools"
"$py" -m unittest discover -s tests -t tests
