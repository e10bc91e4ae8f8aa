"""The jam band (tools/jam_live.py) in a scratch payload: phrases in time and
key, the feed's events, the stop and vibe files, and following the human."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import wave

TOOLS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SRC = os.path.dirname(TOOLS)
sys.path.insert(0, os.path.join(SRC, "agent"))

from producer import theory as T  # noqa: E402


class Band(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="veskdaw_band_")
        os.makedirs(os.path.join(self.root, "tools"))
        shutil.copy(os.path.join(TOOLS, "jam_live.py"), os.path.join(self.root, "tools", "jam_live.py"))
        shutil.copytree(os.path.join(SRC, "python", "vesk"), os.path.join(self.root, "python", "vesk"))
        shutil.copytree(os.path.join(SRC, "agent", "producer"), os.path.join(self.root, "agent", "producer"))
        self.ipc = os.path.join(self.root, "songs", ".jamlive_ipc")
        os.makedirs(self.ipc)
        self.human = os.path.join(self.ipc, "human.jsonl")
        open(self.human, "w").close()

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def start(self, *args, pace="0"):
        env = dict(os.environ, VESKDAW_JAM_PACE=pace)
        argv = [sys.executable, os.path.join(self.root, "tools", "jam_live.py"), "--name", "_jamlive",
                "--human", self.human, "--follow", "0.6"] + list(args)
        return subprocess.Popen(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)

    def events(self):
        path = os.path.join(self.ipc, "live.jsonl")
        if not os.path.exists(path):
            return []
        with open(path) as f:
            return [json.loads(x) for x in f if x.strip()]

    def wait_for(self, pred, seconds=30):
        end = time.time() + seconds
        while time.time() < end:
            if pred(self.events()):
                return self.events()
            time.sleep(0.05)
        self.fail("timed out; events: %s" % [e["ev"] for e in self.events()])

    def test_phrases_in_time_and_key_then_the_song(self):
        p = self.start("--phrases", "3", "--bpm=100", "--key=D minor", "--", "house", "build")
        out, _ = p.communicate(timeout=60)
        self.assertEqual(p.returncode, 0, out)
        ev = self.events()
        self.assertEqual(ev[0]["ev"], "session")
        self.assertEqual(ev[0]["bpm"], 100)
        ready = [e for e in ev if e["ev"] == "phrase_ready"]
        self.assertEqual([e["phrase"] for e in ready], [0, 1, 2])
        self.assertEqual([e["start_beat"] for e in ready], [0, 16, 32])
        for e in ready:
            self.assertAlmostEqual(e["dur_s"], 16 * 60 / 100.0, places=5)
            with wave.open(os.path.join(self.ipc, e["wav"])) as w:
                self.assertEqual(w.getframerate(), 44100)
                # the play length, plus the ring of the last notes
                self.assertGreaterEqual(w.getnframes(), round(e["dur_s"] * 44100))
                self.assertLess(w.getnframes(), round((e["dur_s"] + 1.0) * 44100))
        self.assertEqual(ev[-1]["ev"], "done")
        with open(ev[-1]["song"]) as f:
            song = json.load(f)
        self.assertEqual(os.path.basename(ev[-1]["song"]), "_jamlive.json")
        self.assertEqual(song["lengthBars"], 12)
        root, mode = T.parse_key(song["key"])
        scale = set(T.scale_pcs(root, mode))
        pitched = [t for t in song["tracks"] if t["name"] in ("bass", "chords", "lead")]
        self.assertTrue(pitched)
        for t in pitched:
            for n in t["notes"]:
                self.assertIn(n["pitch"] % 12, scale, (t["name"], n))
                self.assertLess(n["start"], 48)
        self.assertTrue(any(t["name"] == "kick" and t["notes"] for t in song["tracks"]))

    def test_stop_ends_after_the_current_phrase_and_the_vibe_bends(self):
        p = self.start("--", "techno", "build", pace="1")
        try:
            self.wait_for(lambda ev: sum(e["ev"] == "phrase_ready" for e in ev) >= 2)
            with open(os.path.join(self.ipc, "vibe.txt"), "w") as f:
                f.write("breakdown")
            with open(os.path.join(self.ipc, "stop"), "w") as f:
                f.write("1")
            p.wait(timeout=30)
        finally:
            p.kill()
        ev = self.events()
        self.assertEqual(ev[-1]["ev"], "done")
        self.assertLessEqual(sum(e["ev"] == "phrase_ready" for e in ev), 3)

        os.remove(os.path.join(self.ipc, "stop"))
        os.remove(os.path.join(self.ipc, "live.jsonl"))
        p = self.start("--", "techno", "build", pace="1")
        try:
            self.wait_for(lambda ev: any(e["ev"] == "phrase_ready" for e in ev))
            with open(os.path.join(self.ipc, "vibe.txt"), "w") as f:
                f.write("breakdown")
            ev = self.wait_for(lambda ev: any(e["ev"] == "vibe_change" for e in ev))
            self.assertEqual([e["vibe"] for e in ev if e["ev"] == "vibe_change"], ["breakdown"])
            with open(os.path.join(self.ipc, "stop"), "w") as f:
                f.write("1")
            p.wait(timeout=30)
        finally:
            p.kill()

    def test_the_band_follows_what_the_human_plays(self):
        with open(self.human, "w") as f:
            for i, pitch in enumerate((61, 64, 66, 68)):
                f.write(json.dumps({"start": i * 0.5, "len": 0.25, "pitch": pitch, "vel": 0.8}) + "\n")
            f.write('{"start": 3')   # a line still being written waits
        p = self.start("--phrases", "3", "--key=A minor", "--bpm=120", "--", "pop", "build")
        p.communicate(timeout=60)
        ev = self.events()
        decides = [e for e in ev if e["ev"] == "decide"]
        self.assertEqual(decides[0]["phrase"], 0)
        self.assertEqual(decides[0]["move"], "follow")
        self.assertEqual(decides[0]["human"]["notes"], 4)
        self.assertEqual(decides[1]["human"], {})
        with open(ev[-1]["song"]) as f:
            song = json.load(f)
        lead = [n for t in song["tracks"] if t["name"] == "lead" for n in t["notes"] if 16 <= n["start"] < 32]
        self.assertEqual(len(lead), 4, "phrase 1 answers the four notes")
        scale = set(T.scale_pcs(9, "minor"))
        self.assertTrue(all(n["pitch"] % 12 in scale for n in lead))

    def test_a_human_heard_mid_jam_gets_a_punched_answer(self):
        # 4 bars at 240 bpm: 4-second phrases, one bar a second
        p = self.start("--bpm=240", "--key=A minor", "--", "house", "build", pace="1")
        try:
            self.wait_for(lambda ev: sum(e["ev"] == "phrase_ready" for e in ev) >= 2)
            with open(self.human, "a") as f:
                f.write(json.dumps({"start": 1.0, "len": 0.25, "pitch": 74, "vel": 0.9}) + "\n")
            ev = self.wait_for(lambda ev: any(e["ev"] == "punch_ready" for e in ev), seconds=20)
            punch = next(e for e in ev if e["ev"] == "punch_ready")
            start = punch["phrase"] * 16
            self.assertIn(punch["at_beat"] - start, (8, 12), "two bars after the bar playing, inside the phrase")
            self.assertAlmostEqual(punch["dur_s"], (start + 16 - punch["at_beat"]) * 0.25, places=5)
            with wave.open(os.path.join(self.ipc, punch["wav"])) as w:
                self.assertGreaterEqual(w.getnframes(), round(punch["dur_s"] * 44100))
            with open(os.path.join(self.ipc, "stop"), "w") as f:
                f.write("1")
            p.wait(timeout=30)
        finally:
            p.kill()
        with open(self.events()[-1]["song"]) as f:
            song = json.load(f)
        lead = [n for t in song["tracks"] if t["name"] == "lead" for n in t["notes"]
                if punch["at_beat"] <= n["start"] < start + 16]
        self.assertTrue(lead)
        self.assertEqual([n["pitch"] for n in lead], [74])   # the answer: the note heard


def have(mod):
    try:
        __import__(mod)
        return True
    except ImportError:
        return False


@unittest.skipUnless(have("aubio") and have("soundfile"), "python3-aubio/soundfile missing")
class Ear(unittest.TestCase):
    """The mic ear (tools/audio_follow.py) on a recording of three tones."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="veskdaw_ear_")
        self.out = os.path.join(self.dir, "human.jsonl")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def run_ear(self, *args, env=None):
        return subprocess.run([sys.executable, os.path.join(TOOLS, "audio_follow.py"), "--bpm", "120",
                               "--offset-beat", "2", "--out", self.out] + list(args), capture_output=True,
                              text=True, timeout=60, env=env)

    def test_the_notes_heard_join_the_human_file_in_beats_of_the_jam(self):
        import numpy as np
        import soundfile as sf
        rate = 44100
        parts = [np.zeros(int(0.25 * rate))]
        for pitch in (69, 72, 76):
            t = np.arange(int(0.4 * rate)) / rate
            parts.append(0.5 * np.sin(2 * np.pi * 440 * 2 ** ((pitch - 69) / 12) * t) * np.minimum(1, t * 200))
            parts.append(np.zeros(int(0.35 * rate)))
        wav = os.path.join(self.dir, "room.wav")
        sf.write(wav, np.concatenate(parts), rate, subtype="PCM_16")
        with open(self.out, "w") as f:
            f.write('{"start": 0.5, "len": 0.25, "pitch": 60, "vel": 0.5}\n')   # the program's own line stays
        r = self.run_ear("--from", wav, "--", os.path.join(self.dir, "take.wav"))
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(self.out) as f:
            notes = [json.loads(x) for x in f]
        self.assertEqual(notes[0]["pitch"], 60)
        heard = notes[1:]
        self.assertEqual([n["pitch"] for n in heard], [69, 72, 76])
        # tones at 0.25, 1.0 and 1.75 s: at 120 bpm from beat 2, beats 2.5, 4 and 5.5
        for n, beat in zip(heard, (2.5, 4.0, 5.5)):
            self.assertAlmostEqual(n["start"], beat, delta=0.25)
            self.assertEqual(n["len"], 0.25)
            self.assertTrue(0 < n["vel"] <= 1)

    def test_without_arecord_the_ear_says_so(self):
        r = self.run_ear("--max-sec", "2", "--", os.path.join(self.dir, "take.wav"),
                         env=dict(os.environ, PATH=self.dir))
        self.assertEqual(r.returncode, 2)
        self.assertIn("arecord is not installed", r.stderr)


if __name__ == "__main__":
    unittest.main()
