#!/usr/bin/env bash
# KEEP under kill -9: fifty rounds of the real window and the stand-in producer
# on a scratch payload, killing the window, the producer or both at a random
# moment between the KEEP press and a little after the producer's write. The
# song file always holds its old bytes or the take's, keeps its mode, and the
# next start leaves no temporary of a killed writer. Before them, six rounds
# kill the window during an audio recording (the recording rig): the song file
# is old or holds the take's clip, the take file is whole when it is there,
# and the next start leaves no temporary. Four more kill it while it prints the
# score to a PDF: the PDF is absent or whole and no temporary outlives a start.
set -euo pipefail
src="${VESKDAW_SOURCE:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
: "${VESKDAW_BUILD:?run through tools/test.sh}" "${VESKDAW_ROOT:?run through tools/test.sh (a scratch payload)}"
py="$src/.venv/bin/python"
[ -x "$py" ] || py=/usr/bin/python3
veskdaw="$VESKDAW_BUILD/veskdaw_artefacts/Release/veskdaw"
[ -x "$veskdaw" ] || { echo "55-keep-kill: the program is missing: $veskdaw" >&2; exit 1; }

work="$(mktemp -d -t veskdaw-keepkill.XXXXXX)"
trap 'rm -rf "$work"' EXIT
cp -a "$VESKDAW_ROOT" "$work/payload"
seed="${VESKDAW_KEEPKILL_SEED:-$RANDOM}"
status=0
"$py" "$src/tools/keep_kill.py" --program "$veskdaw" --payload "$work/payload" --python "$py" \
  --rounds "${VESKDAW_KEEPKILL_ROUNDS:-50}" --record-rounds "${VESKDAW_KEEPKILL_RECORD_ROUNDS:-6}" \
  --pdf-rounds "${VESKDAW_KEEPKILL_PDF_ROUNDS:-4}" \
  --seed "$seed" >"$work/log" 2>&1 || status=$?
if [ "$status" -ne 0 ] || ! grep -q '^keep-kill: ok: ' "$work/log"; then
  cat "$work/log" >&2
  echo "55-keep-kill: failed (seed $seed: VESKDAW_KEEPKILL_SEED=$seed repeats it)" >&2
  exit 1
fi
echo "keep-kill (seed $seed): $(head -n 1 "$work/log")"
grep '^keep-kill: recording: \|^keep-kill: score PDF: ' "$work/log" || true
tail -n 2 "$work/log"
