#!/usr/bin/env bash
# Sets up, builds and runs every test of VESK DAW.
# Each step lives in tools/tests.d/NN-name.sh and runs in order; the first
# failing step fails the whole run. Tests run with a temporary HOME and a
# temporary copy of the payload root so the user's files are never touched.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/setup.sh"
"$root/tools/build.sh"

scratch="$(mktemp -d -t veskdaw-test.XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/payload"
# A payload copy without the build tree: tests that need built programs use $VESKDAW_BUILD.
tar -C "$root" --exclude=./app/build --exclude='./app/build-*' --exclude=./.git --exclude=./.venv -cf - . | tar -C "$scratch/payload" -xf -
mkdir -p "$scratch/payload/agent/ipc"

export HOME="$scratch/home"
export VESKDAW_ROOT="$scratch/payload"
export VESKDAW_IPC="$scratch/payload/agent/ipc"
export VESKDAW_BUILD="$root/app/build"
export VESKDAW_SOURCE="$root"
export VESKDAW_NO_SIDECAR=1

for step in "$root"/tools/tests.d/*.sh; do
  echo "=== $(basename "$step")"
  bash "$step"
done
echo "=== all tests passed"
