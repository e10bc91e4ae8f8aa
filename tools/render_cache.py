#!/usr/bin/env python3
"""Renders a song file to a WAV file for the listening strip.

    render_cache.py render SONG.json OUT.wav

The render is made by the companion renderer tq (vesk.tool.render) into a
file beside OUT.wav and moved into place only when whole, so a reader never
sees half a file. Exits non-zero with the reason on standard error when the
song is missing or the render fails.
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "python"))

from vesk import tool  # noqa: E402


def main(argv):
    if argv[:1] == ["--"]:
        argv = argv[1:]
    if len(argv) != 3 or argv[0] != "render":
        print("usage: render_cache.py render SONG.json OUT.wav", file=sys.stderr)
        return 2
    song, out = os.path.abspath(argv[1]), os.path.abspath(argv[2])
    if not os.path.isfile(song):
        print("no song file: " + song, file=sys.stderr)
        return 1
    part = out + ".part.wav"
    try:
        if os.path.exists(part):
            os.unlink(part)
        tool.render(song, part, timeout=900)
        os.replace(part, out)
    except tool.RenderError as e:
        print(str(e), file=sys.stderr)
        return 1
    finally:
        if os.path.exists(part):
            os.unlink(part)
    print("rendered " + os.path.basename(out))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
