"""The take's measurements: peak, full-scale samples and BS.1770 loudness, the
last agreeing with ffmpeg's ebur128 filter."""
import math
import os
import random
import shutil
import struct
import tempfile
import unittest

from producer import analysis


def write_wav(path, left, right, rate=48000, bits=24):
    scale = (1 << (bits - 1)) - 1
    frames = bytearray()
    for a, b in zip(left, right):
        for v in (a, b):
            q = max(-scale - 1, min(scale, int(round(v * scale))))
            frames += (q & ((1 << bits) - 1)).to_bytes(bits // 8, "little")
    fmt = struct.pack("<HHIIHH", 1, 2, rate, rate * 2 * bits // 8, 2 * bits // 8, bits)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 36 + len(frames)) + b"WAVE" + b"fmt " + struct.pack("<I", 16) + fmt
                + b"data" + struct.pack("<I", len(frames)) + bytes(frames))


class Measure(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="vesk-analysis-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def test_sine_peak_and_loudness(self):
        path = os.path.join(self.dir, "sine.wav")
        n = 48000
        tone = [0.1 * math.sin(2 * math.pi * 1000 * i / 48000) for i in range(n)]
        write_wav(path, tone, tone)
        m = analysis.measure(path, use_ffmpeg=False)
        self.assertAlmostEqual(m["peak"], -20.0, delta=0.05)
        self.assertEqual(m["clipped"], 0)
        self.assertAlmostEqual(m["lufs"], -20.0, delta=0.1)  # both channels of a -23 LUFS mono tone

    def test_full_scale_samples_are_counted(self):
        path = os.path.join(self.dir, "clip.wav")
        left = [1.0 if i % 100 == 0 else 0.2 for i in range(4800)]
        write_wav(path, left, [0.0] * 4800, bits=16)
        m = analysis.measure(path, use_ffmpeg=False)
        self.assertEqual(m["clipped"], 48)
        self.assertGreater(m["peak"], -0.01)
        if shutil.which("ffmpeg"):
            # the quick pass sees the full-scale peak and counts the samples in a second one
            m = analysis.measure(path)
            self.assertGreater(m["clipped"], 0)
            self.assertGreater(m["tp"], -0.01)
            quiet = os.path.join(self.dir, "quiet.wav")
            write_wav(quiet, [0.5 * v for v in left], [0.0] * 4800, bits=16)
            self.assertEqual(analysis.measure(quiet)["clipped"], 0)

    @unittest.skipUnless(shutil.which("ffmpeg"), "ffmpeg missing")
    def test_gated_loudness_agrees_with_ffmpeg(self):
        # loud noise, a quiet passage (below the relative gate) and low rumble
        rng = random.Random(4)
        rate = 22050
        left, right = [], []
        for i in range(rate * 4):
            level = 0.3 if i < rate * 2 else (0.003 if i < rate * 3 else 0.2)
            s = level * (rng.random() * 2 - 1) + 0.2 * math.sin(2 * math.pi * 50 * i / rate)
            left.append(s)
            right.append(s * 0.5)
        path = os.path.join(self.dir, "noise.wav")
        write_wav(path, left, right, rate=rate)
        ours = analysis.measure(path, use_ffmpeg=False)["lufs"]
        theirs = analysis.ffmpeg_lufs(path)
        self.assertIsNotNone(theirs)
        self.assertAlmostEqual(ours, theirs, delta=0.2)


if __name__ == "__main__":
    unittest.main()
