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

# hostile songs ---------------------------------------------------------------
expect_rc() { # expect_rc <rc> <what> <command...>: runs with a time limit, keeps stderr in err.txt
  local want="$1" what="$2"; shift 2
  set +e
  timeout 120 "$@" >"$work/out.txt" 2>"$work/err.txt"; local rc=$?
  set -e
  [ "$rc" = "$want" ] || fail "$what: exit $rc, expected $want: $(tail -n 5 "$work/err.txt")"
}
no_temporaries() { ! ls -a "$1" | grep -q "tq-part" || fail "a temporary file was left behind in $1"; }

media="$VESKDAW_ROOT/songs/tq-media"
outside="$work/outside"
mkdir -p "$media" "$outside"
python3 - "$media/tone.wav" "$outside/tone.wav" <<'PY'
import math, struct, sys, wave
for path in sys.argv[1:]:
    w = wave.open(path, 'wb'); w.setnchannels(2); w.setsampwidth(2); w.setframerate(44100)
    w.writeframes(b''.join(struct.pack('<hh', v, v) for v in (int(12000 * math.sin(i * 0.0627)) for i in range(44100))))
    w.close()
PY
mkfifo "$media/pipe.wav"
# clipsong <out.json> <clip file> [key=value...]: a one-track song of one audio clip
clipsong() {
  python3 - "$@" <<'PY'
import json, sys
out, clip = sys.argv[1], sys.argv[2]
s = {"bpm": 120, "lengthBars": 1, "tracks": [{"name": "loop", "source": {"kind": "audio"},
     "audioClips": [{"file": clip, "startBeat": 0}]}]}
for kv in sys.argv[3:]:
    k, v = kv.split('=', 1); s[k] = json.loads(v)
json.dump(s, open(out, 'w'))
PY
}
peak() { python3 -c "
import struct,sys,wave
w=wave.open(sys.argv[1]); d=w.readframes(w.getnframes()); b=w.getsampwidth()
print(max((abs(int.from_bytes(d[i:i+b],'little',signed=True)) for i in range(0,len(d),b)), default=0)/float(1<<(8*b-1)))" "$1"; }

# a clip that is a FIFO inside the payload: named, never opened, the render ends
clipsong "$work/fifo.json" "songs/tq-media/pipe.wav"
expect_rc 0 "render with a FIFO clip" "$tq" render "$work/fifo.json" "$work/fifo.wav"
grep -q "loop: audio clip songs/tq-media/pipe.wav not a regular file" "$work/err.txt" || fail "FIFO clip not named: $(cat "$work/err.txt")"
# a song that is a FIFO: refused at once
mkfifo "$work/song-pipe.json"
expect_rc 2 "a FIFO as the song" "$tq" render "$work/song-pipe.json" "$work/x.wav"
grep -q "song is not a regular file" "$work/err.txt" || fail "FIFO song: $(cat "$work/err.txt")"

# the output is the input: refused, the song untouched (also through a link)
cp "$songs/v1_test.json" "$work/same.json"
ln -s "$work/same.json" "$work/same-link.wav"
expect_rc 3 "output == input" "$tq" render "$work/same.json" "$work/same.json"
grep -q "the output is the song file itself" "$work/err.txt" || fail "output == input: $(cat "$work/err.txt")"
expect_rc 3 "output is a link to the input" "$tq" render "$work/same.json" "$work/same-link.wav"
cmp -s "$songs/v1_test.json" "$work/same.json" || fail "the song was changed by a render onto itself"
# ... or one of the song's audio files
clipsong "$work/onclip.json" "songs/tq-media/tone.wav"
cp "$media/tone.wav" "$work/tone.keep"
expect_rc 3 "output is the song's clip" "$tq" render "$work/onclip.json" "$media/tone.wav"
cmp -s "$media/tone.wav" "$work/tone.keep" || fail "a render replaced the song's own audio file"

# a clip outside every allowed folder is refused (not missing); --media allows it
clipsong "$work/outside.json" "$outside/tone.wav"
expect_rc 0 "render with a refused clip" "$tq" render "$work/outside.json" "$work/outside.wav"
grep -q "loop: audio clip $outside/tone.wav refused: outside the payload and media folders" "$work/err.txt" \
  || fail "refused clip not named: $(cat "$work/err.txt")"
grep -q "missing" "$work/err.txt" && fail "a refused clip was reported as missing"
[ "$(peak "$work/outside.wav")" = "0.0" ] || fail "a refused clip was heard"
expect_rc 0 "render with --media" "$tq" render "$work/outside.json" "$work/media.wav" --media "$outside" --strict
[ -s "$work/err.txt" ] && fail "warnings with the folder allowed: $(cat "$work/err.txt")"
python3 -c "import sys; assert float(sys.argv[1]) > 0.3, sys.argv[1]" "$(peak "$work/media.wav")" || fail "the allowed clip is not heard"
# ... and the preference's media folders count as well
mkdir -p "$HOME/.config/veskdaw"
printf '{"mediaFolders": ["%s"]}' "$outside" >"$HOME/.config/veskdaw/ui.json"
expect_rc 0 "render with the media folder preference" "$tq" render "$work/outside.json" "$work/pref.wav" --strict
rm -f "$HOME/.config/veskdaw/ui.json"
expect_rc 1 "--media of a missing folder" "$tq" render "$work/outside.json" "$work/x.wav" --media "$work/nowhere"

# --strict: anything left out fails the render and nothing is written
clipsong "$work/gone.json" "songs/tq-media/gone.wav"
expect_rc 5 "--strict with a missing clip" "$tq" render "$work/gone.json" "$work/strict.wav" --strict
grep -q "left out (--strict): nothing written" "$work/err.txt" || fail "--strict: $(cat "$work/err.txt")"
[ -e "$work/strict.wav" ] && fail "--strict wrote a file"
expect_rc 0 "the same song without --strict" "$tq" render "$work/gone.json" "$work/strict.wav"
grep -q "loop: missing audio file songs/tq-media/gone.wav" "$work/err.txt" || fail "missing clip not named"

# more tracks than the engine holds: named with the limit, strict fails
python3 - "$work/wide.json" <<'PY'
import json, sys
json.dump({"bpm": 120, "lengthBars": 1, "tracks": [{"name": "t%d" % i, "source": {"kind": "audio"}} for i in range(401)]},
          open(sys.argv[1], 'w'))
PY
expect_rc 0 "a song of 401 tracks" "$tq" render "$work/wide.json" "$work/wide.wav"
grep -q "the engine holds at most 400 tracks and buses" "$work/err.txt" || fail "track limit not named: $(cat "$work/err.txt")"
expect_rc 5 "a song of 401 tracks, --strict" "$tq" render "$work/wide.json" "$work/wide.wav" --strict

# a bpm of 0 or below is refused with its value
clipsong "$work/bpm.json" "songs/tq-media/tone.wav" 'bpm=0'
expect_rc 2 "bpm 0" "$tq" render "$work/bpm.json" "$work/bpm.wav"
grep -q "bpm 0 is not above 0" "$work/err.txt" || fail "bpm 0: $(cat "$work/err.txt")"

# a write that fails (here a file-size limit, as a full disk would) fails the
# render; the existing target stays whole and nothing is left behind
cp "$work/v1.wav" "$work/full.wav"
set +e
(ulimit -f 512; "$tq" render "$songs/v1_test.json" "$work/full.wav" >/dev/null 2>"$work/err.txt"); rc=$?
set -e
[ "$rc" = 3 ] || fail "a failed write gave exit $rc: $(cat "$work/err.txt")"
grep -q "File too large" "$work/err.txt" || fail "the failed write is not named: $(cat "$work/err.txt")"
cmp -s "$work/v1.wav" "$work/full.wav" || fail "a failed write changed the existing target"
no_temporaries "$work"

# a render killed half way leaves no temporary file
clipsong "$work/long.json" "songs/tq-media/tone.wav" 'lengthBars=4000'
"$tq" render "$work/long.json" "$work/long.wav" >/dev/null 2>&1 &
pid=$!
sleep 1
kill -9 "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
[ -e "$work/long.wav" ] && fail "a killed render left its output"
no_temporaries "$work"
rm -rf "$media"

# a capture nested too deep to read: said, the rest rendered
deep="$VESKDAW_ROOT/songs/.tq-deep-capture.json"
python3 -c 'import sys; open(sys.argv[1], "w").write("{\"frames\": " + "[" * 200000)' "$deep"
cat >"$work/deep.json" <<'JSON'
{"version": 1, "bpm": 120, "lengthBars": 1, "tracks": [
  {"name": "voice", "source": {"kind": "spectral", "id": "songs/.tq-deep-capture.json"}, "notes": [{"start": 0, "len": 1, "pitch": 60}]},
  {"name": "bass", "source": {"kind": "faust", "id": "bass_sub"}, "notes": [{"start": 0, "len": 1, "pitch": 40}]}]}
JSON
"$tq" render "$work/deep.json" "$work/deep.wav" >/dev/null 2>"$work/deep-err.txt" || fail "render with a deep capture failed: $(cat "$work/deep-err.txt")"
rm -f "$deep"
grep -q "capture songs/.tq-deep-capture.json: dropped" "$work/deep-err.txt" || fail "a too-deep capture was dropped without a word: $(cat "$work/deep-err.txt")"
[ -s "$work/deep.wav" ] || fail "no WAV for the song with a deep capture"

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
