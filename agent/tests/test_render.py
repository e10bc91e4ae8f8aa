"""A whole take rendered with the companion executable and measured: no
clipping, loudness near the song's, every new track audible."""
import copy
import os
import random
import shutil
import subprocess
import tempfile
import unittest

import fixtures as F
from producer import analysis
from producer import edits as E
from producer import runner as R
from producer import songdoc as S
from producer import understand as U


def tq_path():
    build = os.environ.get("VESKDAW_BUILD") or os.path.join(F.SOURCE_ROOT, "app", "build")
    p = os.path.join(build, "tq_artefacts", "Release", "tq")
    return p if os.access(p, os.X_OK) else None


@unittest.skipUnless(tq_path(), "tq is not built")
class RenderedTake(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="vesk-render-test-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def render(self, song, name):
        path = os.path.join(self.dir, name + ".json")
        wav = os.path.join(self.dir, name + ".wav")
        S.save_song(song, path)
        env = dict(os.environ, VESKDAW_IPC=os.path.join(self.dir, "ipc"))
        r = subprocess.run([tq_path(), "render", path, wav, "--rate", "24000", "--bits", "16", "--tail", "1"],
                           env=env, capture_output=True, timeout=300)
        self.assertEqual(r.returncode, 0, r.stderr.decode())
        return analysis.measure(wav)

    def test_new_parts_sit_in_the_mix(self):
        base = F.song(F.MINOR)
        take = E.Take(base, "pop", random.Random(3), R.available_voices(F.SOURCE_ROOT))
        for op in U.parse("add drums, then add a bassline, then add a melody", base):
            R.apply_op(take, op)
        new = [t["name"] for t in take.song["tracks"] if t["name"] not in S.track_names(base)]
        self.assertGreaterEqual(len(new), 3)
        before = self.render(base, "base")
        after = self.render(take.song, "take")
        self.assertEqual(after["clipped"], 0)
        self.assertLess(after["peak"], 0.0)
        self.assertLessEqual(abs(after["lufs"] - before["lufs"]), 3.0, (before, after))
        for name in (new[0], next(n for n in new if n.startswith("bass")), new[-1]):
            solo = copy.deepcopy(take.song)
            for t in solo["tracks"]:
                if t["name"] != name:
                    t["muted"] = True
            m = self.render(solo, "solo")
            self.assertGreater(m["lufs"], -45.0, f"{name} is inaudible: {m}")


if __name__ == "__main__":
    unittest.main()
