#!/usr/bin/env bash
# Jam mode on the real program under a virtual display: the jam strip rig
# (fixed blocks, a punch, a follow mark, the vibe stepped twice) and the jam
# live rig (the band's scheduler plays a real jam into an offline phrase
# player, the vibe flips to "breakdown", the jam ends and its take is kept),
# each with its census lines and captures (the band script's own tests run
# with the other tool tests, tools/tests/test_jam_live.py).
set -euo pipefail
src="${VESKDAW_SOURCE:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
: "${VESKDAW_BUILD:?run through tools/test.sh}" "${VESKDAW_ROOT:?run through tools/test.sh (a scratch payload)}"
py="$src/.venv/bin/python"
[ -x "$py" ] || py=/usr/bin/python3
veskdaw="$VESKDAW_BUILD/veskdaw_artefacts/Release/veskdaw"
if [ ! -x "$veskdaw" ]; then
  echo "52-jam: the program is missing: $veskdaw (build the veskdaw target)" >&2
  exit 1
fi
work="$(mktemp -d -t veskdaw-jam.XXXXXX)"
keep="$VESKDAW_BUILD/snapshots-jam"
finish() {
  rm -rf "$keep" && mkdir -p "$keep"
  for run in jamstrip jamlive; do
    [ -d "$work/$run" ] && cp -r "$work/$run" "$keep/"
    [ -f "$work/$run.log" ] && cp "$work/$run.log" "$keep/"
  done
  rm -rf "$work"
}
trap finish EXIT
export VESKDAW_SNAPSHOT=1 VESKDAW_NO_SIDECAR=1

# One run: a fresh HOME and its own copy of the scratch payload.
snap() {
  local name="$1"; shift
  mkdir -p "$work/home-$name"
  cp -a "$VESKDAW_ROOT" "$work/payload-$name"
  mkdir -p "$work/payload-$name/agent/ipc"
  "$src/tools/payload-venv.sh" "$work/payload-$name" >/dev/null
  (cd "$work" && HOME="$work/home-$name" VESKDAW_ROOT="$work/payload-$name" \
    VESKDAW_IPC="$work/payload-$name/agent/ipc" "$py" "$src/tools/snapshot_check.py" --xvfb --timeout 180 \
    --folder "$work/$name" --log "$work/$name.log" "$@")
}

num='[0-9]+'
snap jamstrip --env VESKDAW_SNAP_JAMSTRIP= --png jamstrip.png \
  --expect-line '^\[jamstrip\] blocks=3 follow=1 repeats=1 punches=1 playedBeats=10\.0 liveVis=1 padVis=1 stripVis=1 lanesVisible=0 liveBtn=1 vibeIdx=2$' \
  -- "$veskdaw" --snapshot "$work/jamstrip"

snap jamlive --env VESKDAW_SNAP_JAMLIVE= --png jamlive_live.png --png jamlive_done.png \
  --expect-line "^\[jamlive\] begin btn=STOP running=1 ending=0 phrases=0 kept=- blocks=0 " \
  --expect-line "^\[jamlive\] flip btn=STOP running=1 ending=0 phrases=[2-9] kept=- blocks=[2-9] " \
  --expect-line "^\[jamlive\] stop btn=ENDING running=1 ending=1 phrases=([4-9]|[1-9][0-9]) kept=- " \
  --expect-line "^\[jamlive\] done btn=JAM running=0 ending=0 phrases=$num kept=jam_house_1 blocks=$num " \
  -- "$veskdaw" --snapshot "$work/jamlive"
if grep -aq '^\[jamlive\] TIMEOUT' "$work/jamlive.log"; then
  echo "52-jam: the jam live rig timed out" >&2
  exit 1
fi
# the flip comes before the stop, the stop before the done
order="$(grep -aoE '^\[jamlive\] (flip|stop|done)' "$work/jamlive.log" | awk '{print $2}' | tr '\n' ' ')"
if [ "$order" != "flip stop done " ]; then
  echo "52-jam: the jam live rig's stages came as: $order" >&2
  exit 1
fi
kept="$work/payload-jamlive/songs/jam_house_1.json"
"$py" - "$kept" <<'PY'
import json, sys
song = json.load(open(sys.argv[1]))
tracks = [t for t in song["tracks"] if t.get("notes")]
assert song.get("key") and song.get("bpm"), song.get("key")
assert len(tracks) >= 3, [t["name"] for t in song["tracks"]]
print("jam take: %d tracks with notes, %s bars, %s" % (len(tracks), song["lengthBars"], song["key"]))
PY



echo "52-jam: ok"
