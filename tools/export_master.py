#!/usr/bin/env python3
"""The master WAV of a song, rendered by the companion executable tq.

    export_master.py -- SONGNAME OUT.wav

SONGNAME is a song of <root>/songs (<root>: $VESKDAW_ROOT, else the folder
above this tools folder). No content-credentials signer is packaged for this
system, so the master is NOT signed: the tool says so in its last line
rather than claim a provenance it did not add. A render that fails, or that
leaves no new file, exits non-zero.
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "python"))

from vesk import connect as song_io  # noqa: E402
from vesk import paths, proc  # noqa: E402


def main(argv):
    args = song_io.positional(argv)
    if len(args) != 2:
        print("usage: export_master.py -- SONGNAME OUT.wav")
        return 2
    name, out = args
    if not paths.is_plain_name(name, limit=255):
        return song_io.fail("the song name is not a plain file name")
    root = paths.payload_root()
    song = os.path.join(root, "songs", name + ".json")
    if not os.path.isfile(song):
        return song_io.fail(f"no song named {name}")
    tq = paths.find_tq(root)
    if not tq:
        return song_io.fail("the renderer is not built (app/build/tq_artefacts/Release/tq)")
    started = time.time()
    print(f"rendering {name}", flush=True)
    try:
        r = proc.run([tq, "render", "--", os.path.abspath(song), os.path.abspath(out)],
                     capture_output=True, text=True, timeout=1800, stdin=subprocess.DEVNULL)
    except subprocess.TimeoutExpired:
        return song_io.fail("the render took longer than 30 minutes")
    if r.returncode != 0:
        lines = (r.stderr or r.stdout).strip().splitlines()
        return song_io.fail("render failed: " + (lines[-1] if lines else f"exit {r.returncode}"))
    if not os.path.isfile(out) or os.path.getmtime(out) < started - 1:
        return song_io.fail("the renderer left no new file")
    print(f"wrote {os.path.basename(out)} (unsigned: no content-credentials signer is installed)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
