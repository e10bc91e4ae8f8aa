#!/usr/bin/env python3
"""Time of the stand-in producer's takes, run in-process over a scratch payload:
the demo song ("add a bass line", "add a melody", with renders), and a 40-track,
10,000-note, 64-bar song with a 3/4 meter point (the first ghost and the take).

  bench/producer/sidecar_take.py [--tq PATH] [--runs N] [--mock]

Without tq (app/build/tq_artefacts/Release/tq or --tq) the takes are timed unrendered.
It measures; it is not a test."""
import argparse
import json
import os
import random
import shutil
import statistics
import sys
import tempfile
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(SOURCE, "agent"))

from producer import protocol  # noqa: E402
from producer import runner as R  # noqa: E402
from producer import songdoc as S  # noqa: E402


def big_song():
    rng = random.Random(1)
    voices = ["rhodes", "pluck", "pad_evolve", "marimba", "jazz_piano", "flute_lead", "vibraphone", "organ_soul"]
    tracks = []
    for k in range(40):
        notes = [{"start": rng.randrange(0, 64 * 14) * 0.25, "len": 0.5, "vel": 0.7,
                  "pitch": 57 + rng.choice([0, 2, 3, 5, 7, 8, 10, 12])} for _ in range(250)]
        tracks.append({"name": f"part {k}", "source": {"kind": "faust", "id": voices[k % len(voices)]},
                       "gainDb": -24, "notes": sorted(notes, key=lambda n: n["start"])})
    return {"bpm": 120, "lengthBars": 64, "meterMap": [{"bar": 0, "num": 4, "den": 4}, {"bar": 32, "num": 3, "den": 4}],
            "tracks": tracks}


def one_take(song, text, mock):
    d = tempfile.mkdtemp(prefix="vesk-bench-take-")
    try:
        root = os.path.join(d, "payload")
        os.makedirs(os.path.join(root, "songs"))
        os.symlink(os.path.join(SOURCE, "instruments"), os.path.join(root, "instruments"))
        x = protocol.Exchange(root, os.path.join(d, "ipc"))
        S.save_song(song, os.path.join(root, "songs", "bench.json"))
        with open(os.path.join(x.ipc, "request.json"), "w") as f:
            f.write(json.dumps({"id": 1, "type": "prompt", "conv": "main", "text": text, "song": "bench"}))
        t0 = time.time()
        R.Producer(x, mock=mock, pace=0).handle(x.claim())
        total = time.time() - t0
        ghost = None
        with open(os.path.join(x.ipc, "events.jsonl")) as f:
            for line in f:
                e = json.loads(line)
                if e["kind"] == "proposal_progress":
                    ghost = e["t"] - t0
                    break
        return ghost, total
    finally:
        shutil.rmtree(d, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tq", default=os.path.join(SOURCE, "app", "build", "tq_artefacts", "Release", "tq"))
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--mock", action="store_true")
    a = ap.parse_args()
    mock = a.mock or not os.access(a.tq, os.X_OK)
    if not mock:
        os.environ["VESKDAW_TQ"] = a.tq
    demo = S.load_song(os.path.join(SOURCE, "songs", "demo_track.json"))
    template = {"bpm": 120, "lengthBars": 8, "key": "A minor", "master": [], "masterGainDb": 0,
                "tracks": [{"name": n, "source": {"kind": "faust", "id": v}, "gainDb": -9, "notes": []}
                           for n, v in (("kick", "kick_punch"), ("hats", "hat"), ("bass", "bass_warm"), ("keys", "pad_evolve"))]}
    big = big_song()
    for name, song, text in (("demo", demo, "add a bass line"), ("demo", demo, "add a melody"),
                             ("demo", demo, "make the chorus hit harder"), ("demo", demo, "fade out"),
                             ("template", template, "a new house track"),
                             ("40 tracks", big, "add a bass line"), ("40 tracks", big, "make it sadder")):
        runs = [one_take(song, text, mock) for _ in range(a.runs)]
        print(f"{name:10s} {text!r:30s} {'unrendered' if mock else 'rendered'}: first ghost median "
              f"{statistics.median(r[0] for r in runs if r[0] is not None):.2f} s, take median "
              f"{statistics.median(r[1] for r in runs):.2f} s ({a.runs} runs)")


if __name__ == "__main__":
    main()
