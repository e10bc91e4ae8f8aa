#!/usr/bin/env bash
# The connector tools (MIDI, MusicXML, DAWproject, project text and gzip
# formats, stems, master) with the payload's interpreter: round trips keep
# every note to the tick, damaged input fails without a song.
set -euo pipefail
src="${VESKDAW_SOURCE:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
py="${VESKDAW_ROOT:-$src}/.venv/bin/python"
[ -x "$py" ] || py=/usr/bin/python3
cd "$src/tools"
"$py" -m unittest discover -s tests -t tests -p 'connect*_test.py'
