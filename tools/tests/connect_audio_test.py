"""The audio connectors: the stems sketch on a synthetic song (a bass line,
a held tone and clicks) and the master render through tq."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

TOOLS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SRC = os.path.dirname(TOOLS)
PY = sys.executable
TQ = os.path.join(os.environ.get("VESKDAW_BUILD", os.path.join(SRC, "app", "build")),
                  "tq_artefacts", "Release", "tq")


def have(mod):
    try:
        __import__(mod)
        return True
    except ImportError:
        return False


@unittest.skipUnless(have("aubio") and have("soundfile") and have("scipy"), "python3-aubio/soundfile/scipy missing")
class Stems(unittest.TestCase):
    def test_band_stems_and_sketches_with_progress(self):
        import numpy as np
        import soundfile as sf
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "songs"))
            os.makedirs(os.path.join(root, "agent", "ipc"))
            r = 44100
            t = np.arange(r * 4) / r
            bass = 0.3 * np.sin(2 * np.pi * 110 * t) * (t < 2) + 0.3 * np.sin(2 * np.pi * 82.41 * t) * (t >= 2)
            keys = 0.15 * np.sin(2 * np.pi * 440 * t)
            x = (bass + keys).astype("float32")
            src = os.path.join(root, "in.wav")
            sf.write(src, np.stack([x, x], 1), r)
            env = dict(os.environ, VESKDAW_ROOT=root, VESKDAW_IPC=os.path.join(root, "agent", "ipc"))
            p = subprocess.run([PY, os.path.join(TOOLS, "stems_import.py"), "--", src, "demo"],
                               capture_output=True, text=True, timeout=120, env=env)
            self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
            for word in ("separating", "%|", "transcribing bass", "drum sketch", "structure", "chords"):
                self.assertIn(word, p.stdout)
            with open(os.path.join(root, "songs", "demo.json")) as f:
                song = json.load(f)
            names = [tr["name"] for tr in song["tracks"]]
            self.assertEqual(names[:3], ["low stem", "mid stem", "high stem"])
            for tr in song["tracks"][:3]:
                clip = tr["audioClips"][0]
                self.assertTrue(os.path.isfile(os.path.join(root, clip["file"])))
            pitches = {n["pitch"] for tr in song["tracks"] if tr["name"] == "bass sketch" for n in tr["notes"]}
            self.assertEqual(pitches, {45, 40})  # A2 then E2
            keys_p = {n["pitch"] for tr in song["tracks"] if tr["name"] == "keys sketch" for n in tr["notes"]}
            self.assertEqual(keys_p, {69})
            with open(os.path.join(root, "agent", "ipc", "import_progress.json")) as f:
                prog = json.load(f)
            self.assertEqual(set(prog), {"ts", "stage", "pct", "detail"})

    def test_refuses_a_path_as_song_name_and_unreadable_audio(self):
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "songs"))
            junk = os.path.join(root, "junk.wav")
            with open(junk, "wb") as f:
                f.write(b"RIFF0000WAVEjunk")
            env = dict(os.environ, VESKDAW_ROOT=root)
            for args, word in ((["--", junk, "../escape"], "plain file name"), (["--", junk, "x"], "decode")):
                p = subprocess.run([PY, os.path.join(TOOLS, "stems_import.py")] + args,
                                   capture_output=True, text=True, timeout=60, env=env)
                self.assertNotEqual(p.returncode, 0)
                self.assertIn(word, p.stdout)
            self.assertEqual(os.listdir(os.path.join(root, "songs")), [])


@unittest.skipUnless(os.access(TQ, os.X_OK), "tq is not built")
class Master(unittest.TestCase):
    def test_master_renders_and_says_it_is_unsigned(self):
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "songs"))
            song = {"version": 2, "bpm": 120, "lengthBars": 1, "tracks": [
                {"name": "keys", "source": {"kind": "faust", "id": "rhodes"},
                 "notes": [{"start": 0, "len": 1, "pitch": 60, "vel": 0.8}]}]}
            with open(os.path.join(root, "songs", "m.json"), "w") as f:
                json.dump(song, f)
            out = os.path.join(root, "songs", "m_master.wav")
            env = dict(os.environ, VESKDAW_ROOT=root, VESKDAW_TQ=TQ, VESKDAW_IPC=os.path.join(root, "ipc"))
            p = subprocess.run([PY, os.path.join(TOOLS, "export_master.py"), "--", "m", out],
                               capture_output=True, text=True, timeout=300, env=env)
            self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
            self.assertIn("unsigned", p.stdout.strip().splitlines()[-1])
            self.assertGreater(os.path.getsize(out), 44)
            p = subprocess.run([PY, os.path.join(TOOLS, "export_master.py"), "--", "missing", out],
                               capture_output=True, text=True, timeout=60, env=env)
            self.assertNotEqual(p.returncode, 0)


if __name__ == "__main__":
    unittest.main()
