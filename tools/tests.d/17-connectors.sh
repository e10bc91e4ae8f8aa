#!/usr/bin/env bash
# The connector tools (MIDI, MusicXML, DAWproject, project text and gzip
# formats, stems, master, the Rekordbox collection) with the payload's
# interpreter: round trips keep every note to the tick, foreign files become
# the expected songs, hostile and damaged input fails in one line without a
# song, a short mutation run over every importer, and the MusicXML export
# read back as notation (MuseScore and musicxml2ly check it where installed;
# the score builder is the built tq of VESKDAW_BUILD).
set -euo pipefail
src="${VESKDAW_SOURCE:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
py="${VESKDAW_ROOT:-$src}/.venv/bin/python"
[ -x "$py" ] || py=/usr/bin/python3
cd "$src/tools"
"$py" -m unittest discover -s tests -t tests -p 'connect*_test.py'
