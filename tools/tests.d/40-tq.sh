#!/usr/bin/env bash
# The companion executable end to end: renders a bundled song, refuses broken
# songs and unwritable targets with their exit codes, and never leaves a
# partial file under the target's name.
set -euo pipefail
tq="$VESKDAW_BUILD/tq_artefacts/Release/tq"
songs="$VESKDAW_ROOT/songs"
work="$(mktemp -d -t tq-test.XXXXXX)"
trap 'rm -rf "$work"' EXIT
fail() { echo "40-tq: $*" >&2; exit 1; }

# a good song: exit 0, a WAV file, the summary as the last line, the bext time from the epoch
VESKDAW_IPC="$work/ipc" VESKDAW_RENDER_EPOCH=86400 "$tq" render "$songs/v1_test.json" "$work/v1.wav" >"$work/out.txt" 2>"$work/err.txt" \
  || fail "render of v1_test failed: $(cat "$work/err.txt")"
[ -s "$work/v1.wav" ] || fail "no WAV written"
last="$(tail -n 1 "$work/out.txt")"
[[ "$last" =~ ^done:\ [0-9.]+\ s,\ peak\ -?[0-9.]+\ dBFS,\ took\ [0-9.]+\ s,\ [0-9.]+x\ real\ time$ ]] \
  || fail "unexpected last line: $last"
grep -q "rendering \[" "$work/err.txt" && fail "progress bar drawn although standard error is no terminal"
[ -e "$work/ipc/ears.jsonl" ] && fail "an offline render wrote analysis frames into the exchange folder"
python3 - "$work/v1.wav" <<'PY' || fail "WAV content"
import struct, sys
data = open(sys.argv[1], 'rb').read()
assert data[:4] == b'RIFF' and data[8:12] == b'WAVE'
pos, chunks = 12, {}
while pos + 8 <= len(data):
    cid, size = data[pos:pos+4], struct.unpack('<I', data[pos+4:pos+8])[0]
    chunks[cid] = data[pos+8:pos+8+size]
    pos += 8 + size + (size & 1)
fmt = chunks[b'fmt ']
channels, rate = struct.unpack('<HI', fmt[2:8])
bits = struct.unpack('<H', fmt[14:16])[0]
assert (channels, rate, bits) == (2, 44100, 24), (channels, rate, bits)
seconds = len(chunks[b'data']) / (rate * channels * 3)
assert 16.0 <= seconds <= 20.0 + 1e-6, seconds   # 8 bars at 120 BPM plus at most 4 s of tail
assert chunks[b'bext'][320:338] == b'1970-01-0200:00:00', chunks[b'bext'][320:338]
PY

# options: 48 kHz, 16 bits
"$tq" render "$songs/v1_test.json" "$work/v1-48.wav" --rate 48000 --bits 16 >/dev/null 2>&1 || fail "render with options failed"
python3 -c "
import struct,sys; d=open('$work/v1-48.wav','rb').read(); i=d.index(b'fmt ')
assert struct.unpack('<I',d[i+12:i+16])[0]==48000 and struct.unpack('<H',d[i+22:i+24])[0]==16" || fail "options not applied"

# a broken song, a missing song: exit 2, nothing written
printf '{"tracks": [ {"name": "x"' >"$work/broken.json"
set +e
"$tq" render "$work/broken.json" "$work/broken.wav" >/dev/null 2>"$work/err.txt"; rc=$?
set -e
[ "$rc" = 2 ] || fail "broken song gave exit $rc"
grep -q "not a song file" "$work/err.txt" || fail "no clear message for a broken song"
set +e
"$tq" render "$work/none.json" "$work/none.wav" >/dev/null 2>"$work/err.txt"; rc=$?
set -e
[ "$rc" = 2 ] || fail "missing song gave exit $rc"
grep -q "song file not found" "$work/err.txt" || fail "no clear message for a missing song"

# an unwritable target: exit 3
set +e
"$tq" render "$songs/v1_test.json" "$work/no/such/folder/x.wav" >/dev/null 2>&1; rc=$?
set -e
[ "$rc" = 3 ] || fail "missing output folder gave exit $rc"
mkdir "$work/adir.wav"
set +e
"$tq" render "$songs/v1_test.json" "$work/adir.wav" >/dev/null 2>&1; rc=$?
set -e
[ "$rc" = 3 ] || fail "folder as output gave exit $rc"

# an existing target stays whole when a render fails
cp "$work/v1.wav" "$work/keep.wav"
set +e
"$tq" render "$work/broken.json" "$work/keep.wav" >/dev/null 2>&1
set -e
cmp -s "$work/v1.wav" "$work/keep.wav" || fail "a failed render changed the existing target"
[ -e "$work/broken.wav" ] && fail "a partial file was left behind"
ls -a "$work" | grep -q "tq-part" && fail "a temporary file was left behind"

# a track whose source cannot be made is named and the rest still renders
python3 - "$songs/v1_test.json" "$work/odd.json" <<'PY'
import json, sys
s = json.load(open(sys.argv[1]))
s['tracks'][0]['source'] = {'kind': 'theremin', 'id': 'x'}
json.dump(s, open(sys.argv[2], 'w'))
PY
"$tq" render "$work/odd.json" "$work/odd.wav" >/dev/null 2>"$work/err.txt" || fail "song with an odd track failed"
grep -q "kick: unknown source kind: theremin" "$work/err.txt" || fail "odd track not named: $(cat "$work/err.txt")"

# the plug-in scan works with no plug-ins installed and writes a list the engine reads
rm -f "$VESKDAW_ROOT/app/plugins_cache.xml"
"$tq" scan-plugins >"$work/scan.txt" 2>&1 || fail "scan-plugins failed: $(cat "$work/scan.txt")"
grep -q "<KNOWNPLUGINS" "$VESKDAW_ROOT/app/plugins_cache.xml" || fail "no known-plug-in list written"
grep -q "found [0-9]* plug-in(s)" "$work/scan.txt" || fail "scan did not report"

# usage errors
set +e
"$tq" >/dev/null 2>&1; rc=$?
set -e
[ "$rc" = 1 ] || fail "no arguments gave exit $rc"
echo "40-tq: ok"
