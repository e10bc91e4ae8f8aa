"""What the analysis tools share: log lines on standard error, the one-line
answer on standard output, and renders through the companion renderer tq.

Every tool prints its result after any log lines; the program takes a JSON
answer from its first "{" on, so log lines go to standard error only.
"""

import json
import os
import subprocess
import sys
import tempfile

from . import proc
from .paths import find_tq


class RenderError(Exception):
    pass


def render(song_path, wav_path, timeout=None, root=None):
    """Renders a song file to a WAV file with tq. Raises RenderError."""
    tq = find_tq(root)
    if not tq:
        raise RenderError("the renderer tq was not found (build it, or set VESKDAW_TQ)")
    try:
        p = proc.run([tq, "render", "--", song_path, wav_path], stdout=subprocess.PIPE,
                     stderr=subprocess.PIPE, timeout=timeout, stdin=subprocess.DEVNULL)
    except subprocess.TimeoutExpired:
        raise RenderError("render took longer than %s s" % timeout)
    except OSError as e:
        raise RenderError("the renderer could not start: %s" % e)
    err = p.stderr.decode("utf-8", "replace").strip()
    if err:
        log(err[-2000:])
    if p.returncode != 0 or not os.path.isfile(wav_path):
        last = err.splitlines()[-1] if err else "exit %d" % p.returncode
        raise RenderError("render failed: %s" % last)


def temp_dir(prefix):
    return tempfile.mkdtemp(prefix=prefix)


def log(text):
    print(text, file=sys.stderr, flush=True)


def answer(obj, prefix=""):
    """Prints the result object (one line) on standard output."""
    sys.stdout.write(prefix + json.dumps(obj, separators=(", ", ": ")) + "\n")
    sys.stdout.flush()
