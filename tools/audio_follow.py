#!/usr/bin/env python3
"""The jam's mic ear: records the room with arecord into a WAV file and, while
it grows, appends the notes it hears to the band's human.jsonl, one JSON
object a line: {"start": beats, "len": 0.25, "pitch": MIDI note, "vel": 0..1}.
Beats count from the jam's first phrase: --offset-beat is where the recording
starts. Each line is one write on a descriptor opened for appending, so lines
never mix with the program's own.

Usage: audio_follow.py --record DEVICE --bpm X --offset-beat B --out FILE
                       --max-sec S [--from WAV] [--] <take.wav>

--from analyses a WAV file already made (no recording).
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import time

import numpy as np

RATE = 44100
HOP = 256
WIN = 1024


class Ear:
    def __init__(self, args):
        import aubio
        self.args = args
        self.notes = aubio.notes("default", WIN, HOP, RATE)
        self.notes.set_silence(-50)
        self.frames = 0
        self.pending = np.zeros(0, dtype=np.float32)

    def feed(self, samples):
        """Mono float samples in order; appends the notes begun in them."""
        x = np.concatenate([self.pending, samples.astype(np.float32)])
        n = len(x) // HOP
        lines = []
        for i in range(n):
            out = self.notes(x[i * HOP:(i + 1) * HOP])
            if out[0] > 0:
                t = self.frames / RATE
                beat = self.args.offset_beat + t * self.args.bpm / 60.0
                lines.append(json.dumps({"start": round(beat, 3), "len": 0.25, "pitch": int(round(out[0])),
                                         "vel": round(min(1.0, max(0.0, out[1] / 127.0)), 2)}) + "\n")
            self.frames += HOP
        self.pending = x[n * HOP:]
        if lines:
            fd = os.open(self.args.out, os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o644)
            try:
                os.write(fd, "".join(lines).encode("utf-8"))
            finally:
                os.close(fd)


def pcm16(data):
    usable = len(data) - len(data) % 2
    return np.frombuffer(data[:usable], dtype="<i2").astype(np.float32) / 32768.0


def data_offset(head):
    """Where a WAV file's sample data begins (44 for arecord's own files)."""
    i = head.find(b"data")
    return i + 8 if i >= 0 else 44


def from_file(ear, path):
    import soundfile as sf
    x, rate = sf.read(path, dtype="float32", always_2d=True)
    if rate != RATE:
        raise SystemExit("audio_follow: the file is %d Hz, not %d" % (rate, RATE))
    ear.feed(x.mean(axis=1))


def record(ear, args):
    arecord = shutil.which("arecord")
    if not arecord:
        print("audio_follow: arecord is not installed", file=sys.stderr)
        return 2
    seconds = max(1, int(args.max_sec))
    # arecord stays in this process's group: ending the group ends it too
    rec = subprocess.Popen([arecord, "-q", "-D", args.record, "-f", "S16_LE", "-r", str(RATE), "-c", "1",
                            "-d", str(seconds), "--", args.take])
    deadline = time.monotonic() + seconds + 5
    read = None
    try:
        while time.monotonic() < deadline:
            done = rec.poll() is not None
            if os.path.exists(args.take):
                with open(args.take, "rb") as f:
                    if read is None:
                        head = f.read(4096)
                        if len(head) < 44:
                            time.sleep(0.1)
                            continue
                        read = data_offset(head)
                    f.seek(read)
                    data = f.read(RATE * 2 * 4)
                read += len(data) - len(data) % 2
                if data:
                    ear.feed(pcm16(data))
                    continue
            if done:
                break
            time.sleep(0.25)
    finally:
        if rec.poll() is None:
            rec.terminate()
            rec.wait(timeout=5)
    return 0 if rec.returncode in (0, None, -15) else 1


def main(argv=None):
    ap = argparse.ArgumentParser(description="the jam's mic ear")
    ap.add_argument("take")
    ap.add_argument("--record", default="default")
    ap.add_argument("--bpm", type=float, default=120.0)
    ap.add_argument("--offset-beat", type=float, default=0.0)
    ap.add_argument("--out", required=True)
    ap.add_argument("--max-sec", type=float, default=3600.0)
    ap.add_argument("--from", dest="source", default="")
    args = ap.parse_args(argv)
    args.bpm = max(20.0, min(400.0, args.bpm))
    ear = Ear(args)
    if args.source:
        from_file(ear, args.source)
        return 0
    return record(ear, args)


if __name__ == "__main__":
    sys.exit(main())
