#!/usr/bin/env bash
# The window-less snapshot mode as the GUI test harness. First the runner's
# own failure paths on stand-in programs, then the real program under a
# virtual display: the default captures (main.png and the run's verdict),
# the error cards, the focus ring and the accessibility census. A run fails
# on a missing verdict or picture, a FAIL line, a crash or a hang.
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
  for run in default errors focusring keys hands census; do
    [ -d "$work/$run" ] && cp -r "$work/$run" "$keep/"
    [ -f "$work/$run.log" ] && cp "$work/$run.log" "$keep/"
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

# One run: a fresh HOME and its own copy of the scratch payload, so no run
# sees what an earlier one saved.
snap() {
  local name="$1"; shift
  mkdir -p "$work/home-$name"
  cp -a "$VESKDAW_ROOT" "$work/payload-$name"
  mkdir -p "$work/payload-$name/agent/ipc"
  (cd "$work" && HOME="$work/home-$name" VESKDAW_ROOT="$work/payload-$name" \
    VESKDAW_IPC="$work/payload-$name/agent/ipc" "${check[@]}" --xvfb --timeout "$seconds" \
    --folder "$work/$name" --log "$work/$name.log" "$@")
}
snap default --png main.png --verdict "$work/default/verdict.json" -- "$veskdaw" --snapshot "$work/default"
snap errors --env VESKDAW_SNAP_ERRORS= --png errors.png -- "$veskdaw" --snapshot "$work/errors"
snap focusring --env VESKDAW_SNAP_FOCUSRING= --png focusring.png -- "$veskdaw" --snapshot "$work/focusring"
snap keys --env "VESKDAW_KEYTEST=$work/keys" --verdict "$work/keys/verdict.json" \
  --expect-line '^\[keys\] [0-9]+/[0-9]+ passed$' -- "$veskdaw" --snapshot "$work/keys"
# The hands self-test: the user's overlay binds grid.flip to x; the run edits a
# scratch copy of the song, so the song files and their journal stay as they were.
mkdir -p "$work/home-hands/.config/veskdaw"
printf '{"grid.flip": "x"}' >"$work/home-hands/.config/veskdaw/keymap.json"
snap hands --env "VESKDAW_HANDSTEST=$work/hands" --verdict "$work/hands/verdict.json" \
  --expect-line '^\[hands\] [0-9]+/[0-9]+ passed$' -- "$veskdaw" --snapshot "$work/hands"
if ! diff -r -x .journal "$VESKDAW_ROOT/songs" "$work/payload-hands/songs" >/dev/null \
   || [ "$(ls -A "$VESKDAW_ROOT/songs/.journal" 2>/dev/null)" != "$(ls -A "$work/payload-hands/songs/.journal" 2>/dev/null)" ]; then
  echo "50-snapshot: the hands self-test changed the song files or their journal" >&2
  exit 1
fi
snap census --env VESKDAW_A11Y_CENSUS= \
  --expect-line '^\[a11y\] walked=[0-9]+ interactive=[0-9]+ named=[0-9]+ unnamed=[0-9]+ focusable=[0-9]+$' \
  -- "$veskdaw" --snapshot "$work/census"
grep -h '^\[a11y' "$work/census.log" || true
echo "50-snapshot: ok (pictures and logs in $keep)"
