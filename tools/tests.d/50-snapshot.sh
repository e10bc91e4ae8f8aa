#!/usr/bin/env bash
# The window-less snapshot mode as the GUI test harness. First the runner's
# own failure paths on stand-in programs, then the real program under a
# virtual display: the default captures (the whole view list in order, each
# view's own panel painted: main.png with the navigator's census, the agent
# view with its engine room front and back, the mixer with its strip census,
# the tune lab with a fixture report and its census, the piano roll at three
# scrolls and the run's verdict), paint timing, the error cards, the focus ring, the
# accessibility census and the tempo-link rigs (Link with no peers, MIDI
# clock with no matching output). A run fails on a
# missing verdict or picture, a FAIL line, a crash or a hang.
set -euo pipefail
src="${VESKDAW_SOURCE:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
: "${VESKDAW_BUILD:?run through tools/test.sh}" "${VESKDAW_ROOT:?run through tools/test.sh (a scratch payload)}"
py="$src/.venv/bin/python"
[ -x "$py" ] || py=/usr/bin/python3
check=("$py" "$src/tools/snapshot_check.py")

work="$(mktemp -d -t veskdaw-snap.XXXXXX)"
# The pictures and logs of the last runs stay in the build tree for a look.
keep="$VESKDAW_BUILD/snapshots"
finish() {
  rm -rf "$keep" && mkdir -p "$keep"
  for run in default perf perfagent engineback errors faces focusring dropveil keys hands capture census chronicle blind ghost ghostpass ghostagent ghostresize \
    voice history link clock recaudio punchplay producer producercancel steps many hostile audstream deckcycle bay; do
    [ -d "$work/$run" ] && cp -r "$work/$run" "$keep/"
    [ -f "$work/$run.log" ] && cp "$work/$run.log" "$keep/"
    [ -f "$work/$run-producer.log" ] && cp "$work/$run-producer.log" "$keep/"
  done
  rm -rf "$work"
}
trap finish EXIT

# The runner's failure paths first: a runner that passes everything proves nothing.
if ! "$py" "$src/tools/snapshot_check_test.py" >"$work/runner-tests.log" 2>&1; then
  cat "$work/runner-tests.log"
  echo "50-snapshot: the snapshot runner's own tests failed" >&2
  exit 1
fi
echo "snapshot runner: $(tail -n 3 "$work/runner-tests.log" | head -n 1)"

veskdaw="$VESKDAW_BUILD/veskdaw_artefacts/Release/veskdaw"
if [ ! -x "$veskdaw" ]; then
  echo "50-snapshot: the program is missing: $veskdaw (build the veskdaw target)" >&2
  exit 1
fi

export VESKDAW_SNAPSHOT=1 VESKDAW_NO_SIDECAR=1
seconds="${VESKDAW_SNAPSHOT_TIMEOUT:-120}"

# The payload as a repository with the producer's commits: the demo song,
# then an accepted take that thinned its second track.
song_history_repo() {
  local g=(git -C "$1" -c user.name=t -c user.email=t@t)
  "${g[@]}" init -q && "${g[@]}" add songs && "${g[@]}" commit -qm "start"
  "$py" - "$1/songs/demo_track.json" <<'PY'
import json, sys
s = json.load(open(sys.argv[1])); s["tracks"][1]["notes"] = s["tracks"][1]["notes"][:8]
json.dump(s, open(sys.argv[1], "w"), indent=2)
PY
  "${g[@]}" commit -qam "accept proposal on demo_track: thinner snare"
  # the time machine stages the version before the accepted take
  echo "VESKDAW_SNAP_TIMEMACHINE=$(git -C "$1" rev-parse HEAD~1)" >"$work/history.env"
}

# One run: a fresh HOME and its own copy of the scratch payload, so no run
# sees what an earlier one saved.
snap() {
  local name="$1"; shift
  mkdir -p "$work/home-$name"
  cp -a "$VESKDAW_ROOT" "$work/payload-$name"
  mkdir -p "$work/payload-$name/agent/ipc"
  # the payload's own interpreter, for runs that start the tool scripts
  "$src/tools/payload-venv.sh" "$work/payload-$name" >/dev/null
  [ "$name" = history ] && song_history_repo "$work/payload-$name"
  if [ -n "${prep:-}" ]; then "$prep" "$work/payload-$name"; fi
  # Variables that only the payload's set-up knows (a commit id) come from $work/<name>.env.
  local extra=()
  if [ -f "$work/$name.env" ]; then
    while IFS= read -r line; do extra+=(--env "$line"); done <"$work/$name.env"
  fi
  (cd "$work" && HOME="$work/home-$name" VESKDAW_ROOT="$work/payload-$name" \
    VESKDAW_IPC="$work/payload-$name/agent/ipc" "${check[@]}" --xvfb --timeout "$seconds" \
    --folder "$work/$name" --log "$work/$name.log" "${extra[@]}" "$@")
}
# The whole view list in its order (the roll with its tower), after the song
# picker step; each picture's own panel must be painted.
snap default --env "VESKDAW_SCORE_PDF=$work/default/score.pdf" --env VESKDAW_SNAP_TOWER= --env VESKDAW_SNAP_SONGPICK= \
  --png songpick.png --png main.png --png agent_mode.png --png morph_out.png --png live.png --png mix.png --png score.png \
  --png roll.png --png roll_top.png --png roll_bottom.png --png history.png --png rack.png --png rack_master.png \
  --png tune.png --png sounds.png --png bay.png \
  --expect-line '^\[tune\] shown=1 target=".*" audio=[01] rows=[1-9][0-9]* live=[01] summary="notes 7/9   median off 23.5c   vocoder touched 41.2% \(rest bit-exact\)"$' \
  --expect-line '^\[browser\] sounds entries=[1-9][0-9]* shown=[1-9][0-9]* count="[0-9]+ match(es)?" rail=[0-9]+$' \
  --expect-line '^\[browser\] songpick rows=[1-9][0-9]* shown=[1-9][0-9]* selected=[0-9]+ card=' \
  --expect-line '^\[mix\] tracks=[1-9][0-9]* buses=[0-9]+ master=1 shown=[1-9][0-9]* sw=[0-9]+ lit=[1-9][0-9]* scroll=[01]$' \
  --expect-line '^\[navigator\] bands=[1-9][0-9]* bars=[1-9][0-9]* secs=[0-9]+ shown=1 stats="[0-9]+ BARS \| [0-9]+:[0-5][0-9] \| [1-9][0-9]* TRACKS"$' \
  --expect-line '^\[engineroom\] side=front machines=[1-9][0-9]* faders=[1-9][0-9]* sections=[0-9]+ cables=0 buses=0 jack=1 renders=[1-9][0-9]* visible=1$' \
  --expect-line '^\[rack\] target=".+" kind=track modules=[1-9][0-9]* knobs=[0-9]+ unbound=[0-9]+ quarantined=0 verdict=-$' \
  --expect-line '^\[rack\] target="MASTER" kind=master modules=[0-9]+ knobs=[0-9]+ unbound=[0-9]+ quarantined=0 verdict=FIX:5$' \
  --verdict "$work/default/verdict.json" -- "$veskdaw" --snapshot "$work/default"
grep -h '^\[mix\]\|^\[navigator\]\|^\[engineroom\]\|^\[tune\]\|^\[rack\]' "$work/default.log" | sort -u || true
# The pictures in the run's order.
order="$(grep -o '^\[snapshot\] [a-z_]*\.png' "$work/default.log" | cut -d' ' -f2 | tr '\n' ' ')"
want="songpick.png main.png agent_mode.png morph_out.png live.png mix.png score.png roll.png roll_top.png roll_bottom.png history.png rack.png rack_master.png tune.png sounds.png bay.png "
[ "$order" = "$want" ] || { echo "50-snapshot: the default run captured '$order', not '$want'" >&2; exit 1; }
# Paint timing on the same start: every view's line, and no picture.
snap perf --env VESKDAW_PERF_PAINT=5 \
  --expect-line '^PERF paint view=arrange mean=[0-9]+\.[0-9]{2}ms p50=[0-9]+\.[0-9]{2}ms p95=[0-9]+\.[0-9]{2}ms n=5$' \
  --expect-line '^PERF paint view=mix mean=[0-9.]+ms p50=[0-9.]+ms p95=[0-9.]+ms n=5$' \
  --expect-line '^PERF paint view=live mean=[0-9.]+ms p50=[0-9.]+ms p95=[0-9.]+ms n=5$' \
  --expect-line '^PERF paint view=arrange\+ghost mean=[0-9.]+ms p50=[0-9.]+ms p95=[0-9.]+ms n=5$' \
  -- "$veskdaw" --snapshot "$work/perf"
grep -h '^PERF paint' "$work/perf.log" || true
if [ -n "$(ls -A "$work/perf" 2>/dev/null)" ]; then echo "50-snapshot: paint timing wrote pictures" >&2; exit 1; fi
# The engine room turned round at start: its back with the routing cables.
snap engineback --env VESKDAW_SNAP_FLIP= --env VESKDAW_SNAP_ONLY=agent --png agent_mode.png \
  --verdict "$work/engineback/verdict.json" \
  --expect-line '^\[engineroom\] side=back machines=[1-9][0-9]* faders=0 sections=0 cables=[1-9][0-9]* buses=[0-9]+ jack=1 renders=[1-9][0-9]* visible=1$' \
  -- "$veskdaw" --snapshot "$work/engineback"
grep -h '^\[engineroom\]' "$work/engineback.log" || true
# The score's PDF print: a sound file whose first page renders.
if command -v qpdf >/dev/null && command -v pdftoppm >/dev/null; then
  qpdf --check "$work/default/score.pdf" >"$work/default/score-qpdf.log" 2>&1 \
    || { cat "$work/default/score-qpdf.log"; echo "50-snapshot: score.pdf fails qpdf --check" >&2; exit 1; }
  pdftoppm -r 72 -f 1 -l 1 -png -singlefile "$work/default/score.pdf" "$work/default/score_pdf_page1" \
    || { echo "50-snapshot: score.pdf page 1 does not render" >&2; exit 1; }
  echo "score PDF: $(grep -c . "$work/default/score-qpdf.log") qpdf lines, page 1 rendered"
else
  echo "50-snapshot: qpdf or pdftoppm missing (tools/setup.sh installs them)" >&2; exit 1
fi
snap errors --env VESKDAW_SNAP_ERRORS= --png errors.png -- "$veskdaw" --snapshot "$work/errors"
# Plug-in faces drawn without a window: a track's instrument (the name with
# blanks round it), a track's first insert, and an insert past the chain.
snap faces --env "VESKDAW_SNAP_FACES= bass ,keys:0,kick:5" --env VESKDAW_SNAP_ONLY=main --png main.png \
  --png face_bass_warm.png --png face_fx_chorus.png \
  --expect-line '^\[face\] bass_warm \| ([A-Z_-]+=[0-9]+ )*([A-Z_-]+=[0-9]+|hero=[A-Za-z0-9_]+)$' \
  --expect-line '^\[face\] fx_chorus \| .+$' \
  -- "$veskdaw" --snapshot "$work/faces"
if grep -q '^\[face\] kick' "$work/faces.log"; then
  echo "50-snapshot: an insert past the chain gave a face" >&2; exit 1
fi
grep -h '^\[face\]' "$work/faces.log" || true
snap bay --env VESKDAW_SNAP_BAY= --png bay.png \
  --expect-line '^\[connect\] bay open song=".+" tiles=12$' -- "$veskdaw" --snapshot "$work/bay"
snap focusring --env VESKDAW_SNAP_FOCUSRING= --png focusring.png -- "$veskdaw" --snapshot "$work/focusring"
snap dropveil --env VESKDAW_SNAP_DROPVEIL= --png dropveil.png -- "$veskdaw" --snapshot "$work/dropveil"
snap keys --env "VESKDAW_KEYTEST=$work/keys" --verdict "$work/keys/verdict.json" \
  --expect-line '^\[keys\] [0-9]+/[0-9]+ passed$' -- "$veskdaw" --snapshot "$work/keys"
# The hands self-test: the user's overlay binds grid.flip to x; the run edits a
# scratch copy of the song, so the song files and their journal stay as they were.
mkdir -p "$work/home-hands/.config/veskdaw"
printf '{"grid.flip": "x"}' >"$work/home-hands/.config/veskdaw/keymap.json"
# The hands' drop fixtures: a WAV the readers open, a MIDI file with notes
# and an MP3 for the converter.
mkdir -p "$work/hands"
"$py" - "$work/hands" <<'PY'
import math, os, struct, sys, wave
d = sys.argv[1]
with wave.open(os.path.join(d, "hands.wav"), "wb") as w:
    w.setnchannels(2); w.setsampwidth(2); w.setframerate(44100)
    w.writeframes(b"".join(struct.pack("<hh", v, v) for v in
                           (int(8000 * math.sin(2 * math.pi * 330 * i / 44100)) for i in range(44100))))
def vlq(n):
    out = [n & 0x7F]
    while n > 127:
        n >>= 7; out.insert(0, (n & 0x7F) | 0x80)
    return bytes(out)
ev = b""
for k, pitch in enumerate((60, 64, 67, 72)):
    ev += vlq(0 if k == 0 else 0) + bytes([0x90, pitch, 100]) + vlq(480) + bytes([0x80, pitch, 0])
ev += b"\x00\xff\x2f\x00"
open(os.path.join(d, "hands.mid"), "wb").write(
    b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + b"MTrk" + struct.pack(">I", len(ev)) + ev)
PY
if command -v ffmpeg >/dev/null; then
  ffmpeg -nostdin -loglevel error -y -i "$work/hands/hands.wav" "$work/hands/hands.mp3"
fi
snap hands --env "VESKDAW_HANDSTEST=$work/hands" --verdict "$work/hands/verdict.json" \
  --expect-line '^\[hands\] [0-9]+/[0-9]+ passed$' -- "$veskdaw" --snapshot "$work/hands"
if ! diff -r -x .journal "$VESKDAW_ROOT/songs" "$work/payload-hands/songs" >/dev/null \
   || [ "$(ls -A "$VESKDAW_ROOT/songs/.journal" 2>/dev/null)" != "$(ls -A "$work/payload-hands/songs/.journal" 2>/dev/null)" ]; then
  echo "50-snapshot: the hands self-test changed the song files or their journal" >&2
  exit 1
fi
snap capture --env VESKDAW_TEST_CAPTURE= --expect-line '^\[capture-test\] lengthBars=[0-9.]+$' \
  -- "$veskdaw" --snapshot "$work/capture"
snap census --env VESKDAW_A11Y_CENSUS= \
  --expect-line '^\[a11y\] walked=[0-9]+ interactive=[0-9]+ named=[0-9]+ unnamed=[0-9]+ focusable=[0-9]+$' \
  -- "$veskdaw" --snapshot "$work/census"
grep -h '^\[a11y' "$work/census.log" || true
# A song switch replays that song's stored conversation (the demo's first
# song is the demo; v1_test carries no chronicle, so its chat starts empty).
snap chronicle --env VESKDAW_SNAP_CHRONICLE=v1_test --png chronicle_replay.png \
  --expect-line '^\[chronicle\] stage=boot song=demo_track user=[0-9]+ agent=[0-9]+ status=[0-9]+$' \
  --expect-line '^\[chronicle\] stage=switch song=v1_test user=0 agent=0 status=[0-9]+$' \
  -- "$veskdaw" --snapshot "$work/chronicle"
# A blind round planted in the event file shows two takes; picking A writes
# the pick request.
snap blind --env VESKDAW_SNAP_BLIND= --png blind_card.png --png blind_picked.png \
  --expect-line '^\[blind\] stage=1 n=2 labels=A,B picked=- hitsPlay=2 hitsPick=2$' \
  --expect-line '^\[blind\] stage=2 n=2 labels=A,B picked=A hitsPlay=[0-9]+ hitsPick=[0-9]+ req_pick=1 req_label=1$' \
  -- "$veskdaw" --snapshot "$work/blind"
grep -h '^\[chronicle\|^\[blind' "$work/chronicle.log" "$work/blind.log" || true
# The ghost run: a take streamed in three stages, finished, kept (KEEP twice,
# the second while the first is in flight) - and in the pass list, passed
# with a typed reason, from the chat's card and with a preset.
ghost_prep() { "$py" "$src/tools/ghost_fixtures.py" "$1/songs" demo_track; }
prep=ghost_prep snap ghost --env VESKDAW_SNAP_GHOST= --env VESKDAW_SNAP_STAGE_MS=120 \
  --png ghost_stage1.png --png ghost_stage4.png --png ghost_stage5.png \
  --expect-line '^\[ghost-e2e\] stage=3 .* streaming=1 pending=0 .* deck=1 deckMode=1 .* lane1=snare:\+6/-0:' \
  --expect-line '^\[ghost-e2e\] stage=4 .* streaming=0 pending=1 .* deck=1 deckMode=2 .* acceptVis=1 acceptInDeck=1 .* earsHas=1 earsStale=0 earsLufs=-11.9 ' \
  --expect-line '^\[ghost-e2e\] stage=5 .* pending=0 .* deck=0 .* bassNotes=74 .* inFlight=0 reqType=accept reqReason=0 ' \
  --expect-line '^\[ghost-e2e\] stage=4 .* rollVis=1 rollTrack=1 rollAdd=6 rollDel=0 .* flowCards=2 flowLive=2 flowFrozen=0 .* flowNames=snare\|hat ' \
  --expect-line '^\[ghost-e2e\] stage=6 .* rollVis=1 rollTrack=0 rollAdd=3 rollDel=1 .* flowDrops=1 .* hunkDrops=1 ' \
  --expect-line '^\[ghost-e2e\] stage=5 .* flowLive=0 flowFrozen=2 .* reqHeldBack=1 ' \
  -- "$veskdaw" --snapshot "$work/ghost"
prep=ghost_prep snap ghostpass --env VESKDAW_SNAP_GHOST=reject --env VESKDAW_SNAP_STAGE_MS=120 \
  --png ghost_stage7.png --png ghost_stage10.png \
  --expect-line '^\[ghost-e2e\] stage=8 .* pending=1 .* deckArmed=1 ' \
  --expect-line '^\[ghost-e2e\] stage=9 .* pending=0 .* bassNotes=68 .* reqType=reject reqReason=1 ' \
  -- "$veskdaw" --snapshot "$work/ghostpass"
# The same take streamed into the agent view: agent mode on from the second
# stage, off when the finished take opens in the roll.
prep=ghost_prep snap ghostagent --env VESKDAW_SNAP_GHOST= --env VESKDAW_SNAP_AGENTMODE= --env VESKDAW_SNAP_STAGE_MS=60 \
  --png ghost_stage2.png --png ghost_stage3.png \
  --expect-line '^\[ghost-e2e\] stage=1 .* agentMode=0 ' \
  --expect-line '^\[ghost-e2e\] stage=2 .* agentMode=1 ' \
  --expect-line '^\[ghost-e2e\] stage=3 .* streaming=1 .* agentMode=1 ' \
  --expect-line '^\[ghost-e2e\] stage=4 .* pending=1 .* rollVis=1 .* agentMode=0 ' \
  -- "$veskdaw" --snapshot "$work/ghostagent"
prep=ghost_prep snap ghostresize --env VESKDAW_SNAP_GHOSTRESIZE= --png ghost_resize.png \
  --expect-line '^\[ghost-e2e\] stage=1 .* streaming=1 ' -- "$veskdaw" --snapshot "$work/ghostresize"
grep -h '^\[ghost-e2e\]' "$work/ghost.log" | cut -c1-160 || true
# Paint timing in agent mode over a take streaming in.
prep=ghost_prep snap perfagent --env VESKDAW_PERF_PAINT=5 --env VESKDAW_SNAP_AGENTMODE= \
  --expect-line '^PERF paint view=agent\+stream mean=[0-9.]+ms p50=[0-9.]+ms p95=[0-9.]+ms n=5$' \
  -- "$veskdaw" --snapshot "$work/perfagent"
grep -h '^PERF paint' "$work/perfagent.log" || true

# Voice dictation without a microphone: a phrase spoken by espeak-ng, made
# 16 kHz mono raw, fed into the voice take three times over; the local
# speech server (listening for the producer's phrases) must hear it each time.
espeak-ng -v en-us -s 150 -w "$work/feed.wav" "make the drums louder"
ffmpeg -nostdin -loglevel error -y -i "$work/feed.wav" -af adelay=300,apad=pad_dur=0.5 -ac 1 -ar 16000 -f s16le "$work/feed.raw"
phrase='make the drums louder'
snap voice --env VESKDAW_SNAP_VOICE= --env VESKDAW_VOICE_FAKEREC=1 --env "VESKDAW_VOICE_FEED=$work/feed.raw" \
  --env "VESKDAW_STT_PHRASES=$src/tools/voice_phrases.txt" --png voice.png \
  --expect-line "^\[voice\] mode=1 busy=0 partials=[0-9]+ folds=[0-9]+ finals=([3-9]|[1-9][0-9]+) rebases=0 realtime=[01] prompt=\"$phrase $phrase $phrase\" request=0\$" \
  -- "$veskdaw" --snapshot "$work/voice"
grep -h '^\[voice\] mode' "$work/voice.log" || true

# The time machine on a payload with history: the versions and their statistics.
# The version before the accepted take is staged first as the pending take.
snap history --env VESKDAW_SNAP_ONLY=history --env VESKDAW_SONG=demo_track --png timemachine.png --png history.png \
  --verdict "$work/history/verdict.json" --expect-line '^\[history\] song=demo_track rows=2 stats=2 graph=1$' \
  --expect-line '^\[captures\] PASS VESKDAW_SNAP_TIMEMACHINE staged version [0-9a-f]{12}$' \
  -- "$veskdaw" --snapshot "$work/history"
grep -h '^\[history\]' "$work/history.log" || true

# Link opens sockets: its run gets a private network namespace with nothing
# but loopback, or is skipped where this user cannot make one.
if unshare -rn true >/dev/null 2>&1; then
  check=(unshare -rn sh -c 'ip link set lo up 2>/dev/null; exec "$@"' sh "${check[@]}")
  snap link --env VESKDAW_SNAP_LINK=drive:128 \
    --expect-line '^\[link\] t0 peers=0 bpm=[0-9]+\.[0-9] playing=0$' \
    --expect-line '^\[link\] t8 peers=0 bpm=128\.0 playing=1$' \
    --expect-line '^\[link\] t11 peers=0 bpm=128\.0 playing=0$' \
    -- "$veskdaw" --snapshot "$work/link"
  check=("$py" "$src/tools/snapshot_check.py")
else
  echo "50-snapshot: no private network namespace here: the Link rig is skipped"
fi
snap clock --env VESKDAW_SNAP_CLOCK=no-such-midi-out \
  --expect-line '^\[clock\] NO midi out matching "no-such-midi-out"$' \
  --expect-line '^\[clock\] transport rolling$' \
  -- "$veskdaw" --snapshot "$work/clock"

# The audio recording rig: the demo with an audio track ("room", third) records
# 1.4 s of the program's rig device (a steady tone) through the Rec button;
# the take lands in songs/takes as a clip of that track.
recaudio_prep() {
  "$py" - "$1/songs/demo_track.json" <<'PY'
import json, sys
s = json.load(open(sys.argv[1]))
s["tracks"].insert(2, {"name": "room", "source": {"kind": "audio"}, "notes": []})
json.dump(s, open(sys.argv[1], "w"), indent=2)
PY
}
prep=recaudio_prep snap recaudio --env VESKDAW_SNAP_RECAUDIO= \
  --expect-line '^\[recaudio\] waveIns=[1-9][0-9]* audioLane=2$' \
  --expect-line '^\[recaudio\] armed=[1-9][0-9]* added=1 file=songs/takes/demo_track_room_take\.wav bytes=[1-9][0-9]{4,} lenBeats=[0-9]+\.[0-9]{2} jsonClips=1$' \
  -- "$veskdaw" --snapshot "$work/recaudio"
grep -h '^\[recaudio\]' "$work/recaudio.log" || true
[ -s "$work/payload-recaudio/songs/takes/demo_track_room_take.wav" ] \
  || { echo "50-snapshot: the recording rig left no take file" >&2; exit 1; }
# The punch play rig: the jam's phrase player measured with no device (a
# click-free punch at the phrase's half, a late punch refused, the overhang
# mixed over the next phrase at gain 0.5).
snap punchplay --env VESKDAW_SNAP_PUNCHPLAY= \
  --expect-line '^\[punchplay\] armed=1 pre=0\.500 post=-0\.500 maxStep=0\.0013[0-9] crossAt=44485 lateDrop=1 tailHead=0\.250 tailMix=0\.375 tailAfter=0\.250$' \
  -- "$veskdaw" --snapshot "$work/punchplay"
grep -h '^\[punchplay\]' "$work/punchplay.log" || true

# The producer run: the stand-in producer serves the run's payload beside the
# program (which starts none itself here); the program asks, keeps the take
# and checks the song file, or stops the run while the take streams in and
# checks that nothing changed. Extra arguments are the producer's environment.
# The kept run's payload is a song-history repository of its own (no sources
# in it), so the accepted take must land as a history commit.
producer_run() {
  local name="$1" value="$2"; shift 2
  local payload="$work/payload-$name" home="$work/home-$name"
  mkdir -p "$home"
  cp -a "$VESKDAW_ROOT" "$payload"
  mkdir -p "$payload/agent/ipc"
  if [ "$value" = keep ]; then
    rm -rf "$payload/CMakeLists.txt" "$payload/app/song"
    git init -q "$payload"
    touch "$payload/agent/history.on"
  fi
  env HOME="$home" VESKDAW_ROOT="$payload" VESKDAW_IPC="$payload/agent/ipc" "$@" \
    "$py" "$payload/agent/sidecar.py" --root "$payload" >"$work/$name-producer.log" 2>&1 &
  local producer=$! status=0
  (cd "$work" && HOME="$home" VESKDAW_ROOT="$payload" VESKDAW_IPC="$payload/agent/ipc" "${check[@]}" --xvfb \
    --timeout 240 --folder "$work/$name" --log "$work/$name.log" --env "VESKDAW_SNAP_PRODUCER=$value" \
    --expect-line '^\[producer-run\] ok: ' -- "$veskdaw" --snapshot "$work/$name") || status=$?
  kill "$producer" 2>/dev/null || true
  wait "$producer" 2>/dev/null || true
  grep -h '^\[producer-run' "$work/$name.log" || true
  if [ "$status" -ne 0 ]; then
    echo "50-snapshot: the producer run ($value) failed; the producer said:" >&2
    tail -n 20 "$work/$name-producer.log" >&2
    exit 1
  fi
  if [ "$value" = keep ]; then
    local subject
    subject="$(git -C "$payload" log -1 --format=%s 2>/dev/null || true)"
    case "$subject" in
      "accept proposal on "*) echo "producer run: history commit: $subject" ;;
      *) echo "50-snapshot: the kept take left no history commit (last: '$subject')" >&2; exit 1 ;;
    esac
  fi
}
producer_run producer keep
producer_run producercancel cancel VESKDAW_PRODUCER_PACE=2
# The default run's staging steps: a zoom, a marquee over the snare's notes
# with the note-toggle probe, a reordered track, the help overlay, the rail's
# filter, a colour, an import in progress, the loop lab, the time machine
# beside agent mode (above the veil, clear of the engine room; it stays open
# for what follows), tall rows overflowing the lane area beside it (no lane or
# group bar paints outside it), a moved automation point, the playing look, a
# grown prompt and the song box opened twice. Every step asked for must show
# in its picture, its line and the verdict's check of what it did (the run's
# own checks fail the verdict when a step did nothing; the lines below hold
# them to what this run set up).
snap steps --env VESKDAW_SNAP_ZOOM=4,40 --env VESKDAW_SNAP_MARQUEE=440,280,1300,330 --env VESKDAW_SNAP_NOTETOGGLE= \
  --env VESKDAW_SNAP_REORDER=0,3 --env VESKDAW_SNAP_HELP= --env VESKDAW_SNAP_RAIL=pad --env 'VESKDAW_SNAP_COLOR=1,#40c0ff' \
  --env VESKDAW_SNAP_IMPORT= --env VESKDAW_SNAP_LAB= --env VESKDAW_SNAP_F4HISTORY= \
  --env VESKDAW_SNAP_OVERFLOW= --env VESKDAW_SNAP_AUTOEDIT=5,0,1,24,0.2 --env VESKDAW_SNAP_ALIVE= \
  --env VESKDAW_SNAP_PROMPTGROW= --env VESKDAW_SNAP_SONGPICK2= --env VESKDAW_SNAP_ONLY=main \
  --png reorder.png --png help.png --png import.png --png lab.png --png f4_history.png --png overflow_top.png \
  --png overflow_mid.png --png autoedit.png --png promptgrow.png --png main.png \
  --verdict "$work/steps/verdict.json" \
  --expect-line '^\[captures\] PASS VESKDAW_SNAP_ZOOM shows the lanes from beat 4\.00 at 40\.00 px a beat$' \
  --expect-line '^\[marquee\] picked=[1-9][0-9]*$' \
  --expect-line '^\[captures\] PASS VESKDAW_SNAP_MARQUEE picked notes$' \
  --expect-line '^NOTETOGGLE before=([1-9][0-9]*) after=[0-9]+ back=\1 lane=[0-9]+ note=[0-9]+$' \
  --expect-line '^\[captures\] PASS VESKDAW_SNAP_NOTETOGGLE took a picked note out and put it back$' \
  --expect-line '^\[captures\] PASS VESKDAW_SNAP_REORDER moved a track$' \
  --expect-line '^\[rail\] filter="pad" rows=[1-9][0-9]*$' \
  --expect-line '^\[captures\] PASS VESKDAW_SNAP_RAIL leaves rows in the Files rail$' \
  --expect-line '^\[captures\] PASS VESKDAW_SNAP_COLOR names a track$' \
  --expect-line '^\[import\] status="SEPARATING STEMS  1:23  47%  hands\.wav" whole=1$' \
  --expect-line '^\[captures\] PASS VESKDAW_SNAP_IMPORT shows the import.s file, stage and progress on the status line$' \
  --expect-line '^\[captures\] PASS VESKDAW_SNAP_LAB shows four loop cards$' \
  --expect-line '^\[f4history\] agentMode=1 vis=1 z_ok=1 clearRoom=1 bounds=[0-9]+ [0-9]+ [1-9][0-9]* [1-9][0-9]*$' \
  --expect-line '^\[captures\] PASS VESKDAW_SNAP_F4HISTORY shows the time machine over the veil, clear of the engine room$' \
  --expect-line '^\[overflow\] top lanes=8 vis=[1-7] off=[1-7] banded=[0-9]+ bleed=0 barbleed=0 hist=1 scale=2\.20$' \
  --expect-line '^\[overflow\] mid lanes=8 vis=[1-7] off=[1-7] banded=[0-9]+ bleed=0 barbleed=0 hist=1 scale=2\.20$' \
  --expect-line '^\[captures\] PASS VESKDAW_SNAP_OVERFLOW top: rows overflow the lanes beside the time machine, none painting outside$' \
  --expect-line '^\[captures\] PASS VESKDAW_SNAP_OVERFLOW mid: rows overflow the lanes beside the time machine, none painting outside$' \
  --expect-line '^\[captures\] PASS VESKDAW_SNAP_AUTOEDIT moved an automation point$' \
  --expect-line '^\[alive\] staged lanes=8$' \
  --expect-line '^\[captures\] PASS VESKDAW_SNAP_ALIVE shows the lanes playing$' \
  --expect-line '^SONGPICK first=1 latch1=0 second=1 latch2=0$' \
  --expect-line '^\[captures\] PASS VESKDAW_SNAP_SONGPICK2 opened the song picker both times$' \
  -- "$veskdaw" --snapshot "$work/steps"
# The note toggled off leaves one note fewer picked.
grep -qE '^NOTETOGGLE before=([0-9]+) after=[0-9]+ ' "$work/steps.log" && \
  awk '/^NOTETOGGLE before=/ { split($2, b, "="); split($3, a, "="); if (a[2] != b[2] - 1) exit 1 }' "$work/steps.log" \
  || { echo "50-snapshot: the note toggle did not drop exactly one picked note" >&2; exit 1; }
# Many lanes: a song with a run of fourteen kit lanes folds under one bar.
many_prep() {
  "$py" - "$1/songs" <<'PY'
import copy, json, os, sys
songs = sys.argv[1]
with open(os.path.join(songs, "demo_track.json"), encoding="utf-8") as f:
    song = json.load(f)
extra = []
for i in range(10):
    perc = copy.deepcopy(song["tracks"][2])
    perc["name"] = "perc %d" % (i + 1)
    extra.append(perc)
song["tracks"][4:4] = extra
with open(os.path.join(songs, "many_kit.json"), "w", encoding="utf-8") as f:
    json.dump(song, f, indent=1)
PY
}
prep=many_prep snap many --env VESKDAW_SONG=many_kit --env VESKDAW_SNAP_MANY= --env VESKDAW_SNAP_ONLY=main \
  --png many_open.png --png many_folded.png --png many_tall.png --verdict "$work/many/verdict.json" \
  --expect-line '^\[many\] open groups=1 kit:14 lanes=18 vis=18 hidden=0$' \
  --expect-line '^\[many\] folded groups=1 kit:14\(folded\) lanes=18 vis=4 hidden=14$' \
  --expect-line '^\[many\] tall groups=1 kit:14\(folded\) lanes=18 vis=4 hidden=14$' \
  --expect-line '^\[captures\] PASS VESKDAW_SNAP_MANY folds the groups. lanes away$' \
  -- "$veskdaw" --snapshot "$work/many"
grep -h '^\[overflow\]\|^\[many\]' "$work/steps.log" "$work/many.log" || true
# Hostile files a paste or a producer can plant, at one start: a chat line and
# the controller profiles nested 200,000 deep, and a song whose clip lasts
# 1e9 beats at +3 dB (and 1e308 at 1e308 dB) over 2.5e307 bars. The window
# opens and paints without a crash or a hang.
hostile_prep() {
  "$py" - "$1" <<'PY'
import json, os, sys
root = sys.argv[1]
deep = "[" * 200000
os.makedirs(os.path.join(root, "songs", ".chat"), exist_ok=True)
with open(os.path.join(root, "songs", ".chat", "hostile.jsonl"), "w") as f:
    f.write('{"role": "user", "text": "before"}\n{"role": "agent", "text": ' + deep + '\n{"role": "user", "text": "after"}\n')
with open(os.path.join(root, "agent", "controller_profiles.json"), "w") as f:
    f.write('{"profiles": ' + deep)
song = {"version": 1, "bpm": 120, "lengthBars": 2.5e307, "tracks": [
    {"name": "loop", "source": {"kind": "audio"}, "gainDb": 3,
     "notes": [{"start": 0, "len": 1e308, "pitch": 60, "vel": 0.8}],
     "audioClips": [{"file": "songs/none.wav", "startBeat": 0, "lengthBeats": 1e9, "gainDb": 3},
                    {"file": "songs/none2.wav", "startBeat": 4, "lengthBeats": 1e308, "gainDb": 1e308}]}]}
with open(os.path.join(root, "songs", "hostile.json"), "w") as f:
    json.dump(song, f)
PY
}
prep=hostile_prep snap hostile --env VESKDAW_SONG=hostile --env VESKDAW_SNAP_ONLY=main --png main.png \
  --verdict "$work/hostile/verdict.json" -- "$veskdaw" --snapshot "$work/hostile"
# The two timed chains: a take auditioned and streamed again, and the deck
# through a take, its KEEP and the next take with its analysis. (The deck's
# ok flag is printed, not yet required: buttons the hub shows after the
# deck's last layout stay unplaced until its next resize.)
prep=ghost_prep snap audstream --env VESKDAW_SNAP_AUDSTREAM= --env VESKDAW_SNAP_DECKCYCLE= \
  --png aud_stream.png --verdict "$work/audstream/verdict.json" \
  --expect-line '^\[audstream\] lanes=[0-9]+ modeled=[0-9]+ auditioning=[01] streaming=[01]$' \
  -- "$veskdaw" --snapshot "$work/audstream"
prep=ghost_prep snap deckcycle --env VESKDAW_SNAP_DECKCYCLE= --png deck_cycle.png --verdict "$work/deckcycle/verdict.json" \
  --expect-line '^\[deckcycle\] pending chipR=[0-9]+ aud=[0-9]+ acc=[0-9]+ rej=[0-9]+ ok=1$' \
  --expect-line '^\[deckcycle\] compose2 chipR=[0-9]+ aud=([0-9]+|off) acc=off rej=off ok=1$' \
  -- "$veskdaw" --snapshot "$work/deckcycle"
grep -h '^\[audstream\]\|^\[deckcycle\]' "$work/audstream.log" "$work/deckcycle.log" || true
echo "50-snapshot: ok (pictures and logs in $keep)"
