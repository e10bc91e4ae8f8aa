"""The listening strip's tools: the heat map, onsets, length and tempo of
hear.py on synthetic files with known answers, its refusal of a file that is
not a WAV, and render_cache.py's usage and missing-song errors."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

import numpy as np

TOOLS = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, TOOLS)
sys.path.insert(0, os.path.join(os.path.dirname(TOOLS), "python"))

from vesk import audio as A  # noqa: E402

RATE = 44100


def run(script, *args):
    p = subprocess.run([sys.executable, os.path.join(TOOLS, script), *args], stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, timeout=120)
    return p.returncode, p.stdout.decode(), p.stderr.decode()


class Hear(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="hear-test-")

    def wav(self, name, x):
        path = os.path.join(self.dir, name)
        A.write_wav(path, np.stack([x, x], axis=1), RATE, bits=16)
        return path

    def test_low_then_high_tone_lights_low_rows_first_and_high_rows_after(self):
        t = np.arange(4 * RATE) / RATE
        x = np.where(t < 2.0, 0.5 * np.sin(2 * np.pi * 60 * t), 0.5 * np.sin(2 * np.pi * 8000 * t))
        code, out, _ = run("hear.py", self.wav("steps.wav", x), "--json")
        self.assertEqual(code, 0)
        a = json.loads(out[out.index("{"):])
        grid = np.array(a["grid"])
        rows, cols = grid.shape
        self.assertEqual(rows, 12)
        self.assertEqual(len(a["onsets"]), cols)
        self.assertAlmostEqual(a["dur_s"], 4.0, places=2)
        self.assertTrue(((grid >= 0) & (grid <= 9)).all())
        first, second = slice(2, cols // 2 - 2), slice(cols // 2 + 2, cols - 2)
        self.assertGreater(grid[0, first].mean(), grid[rows - 2, first].mean() + 4)
        self.assertGreater(grid[rows - 2, second].mean(), grid[0, second].mean() + 4)

    def test_click_train_gives_its_tempo_and_onsets_and_a_given_tempo_wins(self):
        x = np.zeros(8 * RATE)
        for k in range(16):   # 120 bpm: a click every 0.5 s
            s = int(k * 0.5 * RATE)
            x[s:s + 400] = 0.8 * np.hanning(400)
        path = self.wav("clicks.wav", x)
        code, out, _ = run("hear.py", path, "--json")
        self.assertEqual(code, 0)
        a = json.loads(out)
        self.assertTrue(abs(a["bpm"] - 120) <= 2 or abs(a["bpm"] - 60) <= 1, a["bpm"])
        self.assertGreaterEqual(sum(1 for v in a["onsets"] if v > 4), 8)
        code, out, _ = run("hear.py", path, "--json", "--bpm", "93.5")
        self.assertEqual(json.loads(out)["bpm"], 93.5)

    def test_silence_is_an_empty_map_and_no_tempo(self):
        code, out, _ = run("hear.py", self.wav("quiet.wav", np.zeros(RATE)), "--json")
        self.assertEqual(code, 0)
        a = json.loads(out)
        self.assertEqual(max(max(r) for r in a["grid"]), 0)
        self.assertEqual(a["bpm"], 0.0)

    def test_a_file_that_is_not_a_wav_is_refused(self):
        bad = os.path.join(self.dir, "bad.wav")
        with open(bad, "wb") as f:
            f.write(b"not a wav at all")
        code, out, _ = run("hear.py", bad, "--json")
        self.assertEqual(code, 1)
        self.assertIn("error", json.loads(out))
        self.assertNotIn("grid", json.loads(out))


class RenderCache(unittest.TestCase):
    def test_usage_and_a_missing_song_fail_and_leave_no_file(self):
        d = tempfile.mkdtemp(prefix="render-cache-test-")
        out = os.path.join(d, "out.wav")
        self.assertEqual(run("render_cache.py", "draw", "x.json", out)[0], 2)
        code, _, err = run("render_cache.py", "render", os.path.join(d, "none.json"), out)
        self.assertEqual(code, 1)
        self.assertIn("no song file", err)
        self.assertFalse(os.path.exists(out))


if __name__ == "__main__":
    unittest.main()
