"""Whole takes rendered by the producer with the companion executable and
measured: no clipping, loudness near the song's, every new track audible."""
import copy
import json
import math
import os
import shutil
import subprocess
import tempfile
import unittest

import fixtures as F
from producer import analysis
from producer import protocol
from producer import runner as R
from producer import songdoc as S


def tq_path():
    build = os.environ.get("VESKDAW_BUILD") or os.path.join(F.SOURCE_ROOT, "app", "build")
    p = os.path.join(build, "tq_artefacts", "Release", "tq")
    return p if os.access(p, os.X_OK) else None


@unittest.skipUnless(tq_path(), "tq is not built")
class RenderedTake(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="vesk-render-test-")
        self.root = os.path.join(self.dir, "payload")
        os.makedirs(os.path.join(self.root, "songs"))
        os.symlink(os.path.join(F.SOURCE_ROOT, "instruments"), os.path.join(self.root, "instruments"))
        os.environ["VESKDAW_TQ"] = tq_path()
        self.x = protocol.Exchange(self.root, os.path.join(self.dir, "ipc"))

    def tearDown(self):
        os.environ.pop("VESKDAW_TQ", None)
        shutil.rmtree(self.dir, ignore_errors=True)

    def solo_peak(self, song, name):
        """Peak of the first four bars with only this track sounding."""
        solo = copy.deepcopy(song)
        solo["lengthBars"] = 4
        for t in solo["tracks"]:
            if t["name"] != name:
                t["muted"] = True
        path = os.path.join(self.dir, "solo.json")
        wav = os.path.join(self.dir, "solo.wav")
        S.save_song(solo, path)
        r = subprocess.run([tq_path(), "render", path, wav, "--rate", "32000", "--bits", "16", "--tail", "0.5"],
                           env=dict(os.environ, VESKDAW_IPC=os.path.join(self.dir, "ipc2")), capture_output=True, timeout=300)
        self.assertEqual(r.returncode, 0, r.stderr.decode())
        rate, chans, full = analysis.read_wav(wav)
        peak = max(max(max(c), -min(c)) for c in chans) / full
        return 20 * math.log10(peak) if peak > 0 else -120.0

    def ask(self, text):
        with open(os.path.join(self.x.ipc, "request.json"), "w") as f:
            f.write(json.dumps({"id": 1, "type": "prompt", "conv": "main", "text": text, "song": "tune"}))
        R.Producer(self.x, pace=0).handle(self.x.claim())
        with open(os.path.join(self.x.ipc, "events.jsonl")) as f:
            return [json.loads(line) for line in f]

    def test_new_parts_sit_in_the_mix(self):
        base = F.song(F.MINOR)
        base["lengthBars"] = 4
        for t in base["tracks"]:
            t["notes"] = [n for n in t["notes"] if n["start"] < 16]
        S.save_song(base, os.path.join(self.root, "songs", "tune.json"))
        events = self.ask("add drums, then add a bassline, then add a melody")
        ana = [e for e in events if e["kind"] == "analysis"]
        self.assertEqual(len(ana), 1, [e["kind"] for e in events])
        self.assertEqual(ana[0]["which"], "proposal")
        wav = os.path.join(self.root, "songs", "_prop_tune.wav")
        measured = analysis.measure(wav)
        self.assertEqual(measured["clipped"], 0)
        self.assertLess(measured["peak"], 0.0)
        self.assertAlmostEqual(measured["lufs"], ana[0]["lufs"], delta=0.05)
        before = analysis.measure(self.render_full(base))
        self.assertLessEqual(abs(measured["lufs"] - before["lufs"]), 2.5, (before, measured))
        take = S.load_song(os.path.join(self.root, "songs", "_prop_tune.json"))
        new = [t["name"] for t in take["tracks"] if t["name"] not in S.track_names(base)]
        self.assertGreaterEqual(len(new), 3)
        for name in new:
            self.assertGreater(self.solo_peak(take, name), -30.0, f"{name} is inaudible")

    def render_full(self, song):
        path = os.path.join(self.dir, "base.json")
        wav = os.path.join(self.dir, "base.wav")
        S.save_song(song, path)
        subprocess.run([tq_path(), "render", path, wav], env=dict(os.environ, VESKDAW_IPC=os.path.join(self.dir, "ipc2")),
                       capture_output=True, timeout=300, check=True)
        return wav


if __name__ == "__main__":
    unittest.main()
