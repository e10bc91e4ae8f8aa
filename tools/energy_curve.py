#!/usr/bin/env python3
"""The energy curve: how loud each bar of a song is, for the ruler.

  energy_curve.py [--wav FILE] [--notes] [--budget S] [--] SONG

SONG is the song's name (songs/SONG.json under the payload root). The song is
rendered with tq (at most S seconds, default 7) and each bar's K-weighted
loudness (BS.1770, bar times from the song's meter and tempo maps) becomes
its energy: 1 for the loudest bar, 15 LU below it or silence 0. With --wav the
given render is used instead; with --notes, or when the render fails or
takes too long, the notes decide: each bar's summed velocity times sounding
beats (a drum hit counts a quarter beat), as a share of the busiest bar's
(square root, so sparse bars still show). Prints one line

  ENERGY_JSON {"curve": [one number 0..1 per bar], "source": "audio" or "notes"}

A song that cannot be read prints ENERGY_JSON {"curve": [], "error": text}
and exits with status 1.
"""

import argparse
import math
import os
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "python"))

from vesk import paths, song as vsong, tool  # noqa: E402
from vesk.numbers import finite as num  # noqa: E402
from vesk.timeline import BarGrid  # noqa: E402

RANGE_LU = 15.0


def audio_curve(song, wav):
    import numpy as np
    from vesk import audio as A
    x, rate = A.read_wav(wav)
    y = A.k_weight(x, rate)
    w = A.channel_weights(y.shape[1])
    grid = BarGrid(song)
    times = grid.bar_seconds(grid.bar_count())
    levels = []
    for b in range(len(times) - 1):
        i0 = int(round(times[b] * rate))
        i1 = int(round(times[b + 1] * rate))
        seg = y[max(0, i0):max(0, min(i1, y.shape[0]))]
        if seg.shape[0] == 0:
            levels.append(None)
            continue
        p = float(np.mean(seg * seg, axis=0) @ w)
        levels.append(A.LOUDNESS_OFFSET + 10.0 * math.log10(p) if p > 1e-12 else None)
    top = max((l for l in levels if l is not None), default=None)
    if top is None:
        return [0.0] * len(levels)
    return [0.0 if l is None else round(max(0.0, min(1.0, 1.0 + (l - top) / RANGE_LU)), 3) for l in levels]


def notes_curve(song):
    import chordvote
    starts = chordvote.bar_starts(song)
    mass = [0.0] * (len(starts) - 1)
    notes = []
    for track in song.get("tracks") or []:
        if not isinstance(track, dict) or track.get("muted"):
            continue
        drums = chordvote.is_drum_track(track)
        for n in track.get("notes") or []:
            if not isinstance(n, dict):
                continue
            start, length = num(n.get("start"), 0.0), num(n.get("len"), 0.0)
            vel = num(n.get("vel"), 0.8) * num(n.get("chance"), 1.0)
            if length <= 0 or vel <= 0:
                continue
            if drums:
                length = min(length, 0.25)
            notes.append((start, length, vel))
    for bars_of, (start, length, vel) in chordvote.spans(notes, starts):
        end = start + length
        for b in bars_of:
            lo, hi = max(start, starts[b]), min(end, starts[b + 1])
            if hi > lo:
                mass[b] += vel * (hi - lo)
    top = max(mass, default=0.0)
    return [round(math.sqrt(m / top), 3) if top > 0 else 0.0 for m in mass]


def main(argv=None):
    ap = argparse.ArgumentParser(description="energy of each bar of a song")
    ap.add_argument("song")
    ap.add_argument("--wav", default="")
    ap.add_argument("--notes", action="store_true")
    ap.add_argument("--budget", type=float, default=7.0)
    args = ap.parse_args(argv)
    try:
        path = paths.song_file(args.song)
        song = vsong.read_song(path)
    except ValueError as e:
        tool.answer({"curve": [], "error": str(e)}, prefix="ENERGY_JSON ")
        return 1
    curve, source = None, "notes"
    if not args.notes:
        work = None
        try:
            wav = args.wav
            if not wav:
                work = tool.temp_dir("veskdaw-energy-")
                wav = os.path.join(work, "energy.wav")
                tool.render(path, wav, timeout=max(1.0, args.budget))
            curve, source = audio_curve(song, wav), "audio"
        except Exception as e:  # any failure of the render or the reading: the notes decide
            tool.log("energy curve: %s; using the notes" % e)
        finally:
            if work:
                shutil.rmtree(work, ignore_errors=True)
    if curve is None:
        try:
            curve = notes_curve(song)
        except ValueError as e:
            tool.answer({"curve": [], "error": str(e)}, prefix="ENERGY_JSON ")
            return 1
    tool.answer({"curve": curve, "source": source}, prefix="ENERGY_JSON ")
    return 0


if __name__ == "__main__":
    sys.exit(main())
