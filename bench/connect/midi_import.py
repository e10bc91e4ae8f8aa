#!/usr/bin/env python3
"""Time of the MIDI import: a 100-track, 50,000-note format-1 file (480 ticks
per quarter, a tempo change and a 6/8 meter point) through midi_bridge.py,
both in-process (parse + song building) and as the program runs it (a child
process writing the song file). Goal: at most 2 s end to end.

  bench/connect/midi_import.py [--runs N]

Run it with the payload's interpreter (.venv/bin/python). It measures; it is
not a test."""
import argparse
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TOOLS = os.path.join(SOURCE, "tools")
sys.path.insert(0, TOOLS)

import mido  # noqa: E402
import midi_bridge  # noqa: E402


def make_file(path, tracks=100, notes=50000):
    rnd = random.Random(7)
    mf = mido.MidiFile(type=1, ticks_per_beat=480)
    conductor = mido.MidiTrack()
    conductor.append(mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(120), time=0))
    conductor.append(mido.MetaMessage("time_signature", numerator=4, denominator=4, time=0))
    conductor.append(mido.MetaMessage("time_signature", numerator=6, denominator=8, time=480 * 64))
    conductor.append(mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(96), time=480 * 32))
    mf.tracks.append(conductor)
    per = notes // tracks
    for t in range(tracks):
        tr = mido.MidiTrack()
        tr.append(mido.MetaMessage("track_name", name=f"part {t}", time=0))
        ev = []
        for i in range(per):
            s = i * 240 + rnd.randrange(0, 60)
            ln = rnd.randrange(30, 400)
            p = rnd.randrange(24, 100)
            ev.append((s, 1, mido.Message("note_on", channel=t % 16, note=p, velocity=90)))
            ev.append((s + ln, 0, mido.Message("note_off", channel=t % 16, note=p, velocity=0)))
        ev.sort(key=lambda e: (e[0], e[1]))
        now = 0
        for (s, _, m) in ev:
            tr.append(m.copy(time=s - now))
            now = s
        mf.tracks.append(tr)
    mf.save(path)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=3)
    a = ap.parse_args()
    with tempfile.TemporaryDirectory() as d:
        mid = os.path.join(d, "big.mid")
        make_file(mid)
        inproc, child = [], []
        for _ in range(a.runs):
            t0 = time.perf_counter()
            song, _ = midi_bridge.import_midi(mid)
            inproc.append(time.perf_counter() - t0)
            n = sum(len(t["notes"]) for t in song["tracks"])
            t0 = time.perf_counter()
            r = subprocess.run([sys.executable, os.path.join(TOOLS, "midi_bridge.py"), "import", "--", mid,
                                os.path.join(d, "song.json")], capture_output=True, text=True)
            child.append(time.perf_counter() - t0)
            if r.returncode != 0:
                sys.exit("import failed: " + r.stdout + r.stderr)
        print(f"file: {os.path.getsize(mid)} bytes, {len(song['tracks'])} lanes, {n} notes")
        print(f"in-process import: median {statistics.median(inproc) * 1000:.0f} ms over {a.runs} runs")
        print(f"tool run (child process, song written): median {statistics.median(child) * 1000:.0f} ms "
              f"(goal <= 2000 ms)")


if __name__ == "__main__":
    main()
