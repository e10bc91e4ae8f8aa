"""The tune lab's tool on a synthetic sung line: a sine that holds notes
with known offsets from the chord tones and glides between them. Every note
is found within 5 cents with the right deviation sign and target, the
settings of the pass act on the report, and (when the renderer is built) the
corrected take lands its corrected notes on pitch and leaves the rest of the
take as it was."""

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

import retune  # noqa: E402
from vesk import audio as A  # noqa: E402
from vesk import paths  # noqa: E402

RATE = 44100
BPM = 120.0
# (midi note, cents off, seconds held); 60 ms glides between them.
LINE = [(69, +23.0, 0.5), (72, -31.0, 0.5), (76, +12.0, 0.45), (74, -18.0, 0.5), (69, +4.0, 0.5), (71, -42.0, 0.5)]
GLIDE = 0.06
LEAD_IN = 0.25


def sung_line(line=LINE, rate=RATE):
    """The sine with its phase carried through holds and glides; returns the
    samples and each note's held span in seconds."""
    pitches, spans, t = [], [], LEAD_IN
    pitches.append(np.zeros(int(LEAD_IN * rate)))
    prev = None
    for midi, cents, held in line:
        m = midi + cents / 100.0
        if prev is not None:
            g = int(GLIDE * rate)
            pitches.append(np.linspace(prev, m, g, endpoint=False))
            t += g / rate
        n = int(held * rate)
        pitches.append(np.full(n, m))
        spans.append((t, t + n / rate))
        t += n / rate
        prev = m
    midi_curve = np.concatenate(pitches)
    freq = np.where(midi_curve > 0, 440.0 * 2.0 ** ((midi_curve - 69.0) / 12.0), 0.0)
    phase = 2 * np.pi * np.cumsum(freq) / rate
    amp = np.where(midi_curve > 0, 0.5, 0.0)
    x = amp * np.sin(phase)
    x = np.concatenate([x, np.zeros(int(0.25 * rate))])
    return x, spans


def song_doc(wav, chords=None, key="Am", guide=None):
    tracks = [{"name": "Vox", "source": {"kind": "audio"},
               "audioClips": [{"file": wav, "startBeat": 4.0, "lengthBeats": 16.0}]}]
    if guide:
        tracks.append({"name": "Lead", "source": {"kind": "faust", "id": "flute"}, "notes": guide})
    return {"version": 1, "bpm": BPM, "key": key, "lengthBars": 8,
            "chords": chords if chords is not None else [{"chord": "Am", "bar": 1}],
            "tracks": tracks}


class TuneToolTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="tune_tool_")
        self.wav = os.path.join(self.dir, "vox.wav")
        x, self.spans = sung_line()
        A.write_wav(self.wav, x[:, None], RATE, bits=24)

    def run_tool(self, *extra, song=None, render=False, style="hard", strength="1.0"):
        song_path = os.path.join(self.dir, "song.json")
        with open(song_path, "w") as f:
            json.dump(song or song_doc(self.wav), f)
        out = os.path.join(self.dir, "out.wav")
        rep = os.path.join(self.dir, "out.report.json")
        for p in (out, rep):
            if os.path.exists(p):
                os.unlink(p)
        args = [sys.executable, os.path.join(TOOLS, "retune.py"), self.wav, out, "--song", song_path,
                "--track", "Vox", "--style", style, "--strength", strength, "--report", rep, *extra]
        if not render:
            args.append("--no-render")
        p = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
        report = None
        if os.path.exists(rep):
            with open(rep) as f:
                report = json.load(f)
        return p, report, out

    def test_every_note_found_within_five_cents_with_the_right_sign(self):
        p, report, _ = self.run_tool()
        self.assertEqual(p.returncode, 0, p.stderr.decode())
        notes = report["notes"]
        self.assertEqual(len(notes), len(LINE), [n["sung"] for n in notes])
        for note, (midi, cents, _), (t0, t1) in zip(notes, LINE, self.spans):
            self.assertAlmostEqual(note["sung_midi"], midi + cents / 100.0, delta=0.05, msg=note)
            self.assertEqual(note["target"], midi, note)
            self.assertAlmostEqual(note["cents_off"], cents, delta=5.0, msg=note)
            self.assertEqual(np.sign(note["cents_moved"]), -np.sign(cents), note)
            # the note's place in the song: the clip starts at beat 4, 2 beats a second
            self.assertAlmostEqual(note["beat0"], 4.0 + 2.0 * t0, delta=0.1, msg=note)
        stats = report["stats"]
        self.assertEqual(stats["events"], len(LINE))
        self.assertEqual(stats["corrected"], len(LINE))
        self.assertAlmostEqual(stats["median_abs_cents_off"], float(np.median([abs(c) for _, c, _ in LINE])), delta=3)
        lines = [l for l in p.stdout.decode().splitlines() if l.startswith("TUNE_PROGRESS ")]
        self.assertGreaterEqual(len(lines), 3)
        self.assertEqual(json.loads(lines[-1][len("TUNE_PROGRESS "):])["pct"], 100)

    def test_style_strength_region_and_guide_act_on_the_report(self):
        # transparent leaves notes within 15 cents; strength scales the move
        _, report, _ = self.run_tool(style="transparent", strength="0.5")
        by_cents = {round(n["cents_off"] / 10): n for n in report["notes"]}
        held = [n for n in report["notes"] if n["reason"].startswith("held")]
        self.assertEqual({round(n["target"]) for n in held}, {76, 69})   # +12 and +4 cents
        self.assertTrue(all(n["cents_moved"] == 0 for n in held))
        far = min(report["notes"], key=lambda n: n["cents_off"])
        self.assertAlmostEqual(far["cents_moved"], -0.5 * far["cents_off"], delta=0.2)
        self.assertEqual(report["stats"]["corrected"], 4, by_cents)

        # only notes that start inside the region are corrected (beats 4 + 2t)
        _, report, _ = self.run_tool("--region", "6.5", "8.5")
        moved = [n for n in report["notes"] if n["cents_moved"] != 0]
        self.assertTrue(moved)
        self.assertTrue(all(6.5 <= n["beat0"] < 8.5 for n in moved))
        self.assertTrue(all(n["reason"] == "held: outside the region" for n in report["notes"] if n not in moved))

        # a guide track's note overrides the chord: the B (71) sung under a guide C becomes C
        guide = [{"start": 0.0, "len": 64.0, "pitch": 60, "vel": 0.8}]
        doc = song_doc(self.wav, guide=guide)
        _, report, _ = self.run_tool("--guide-track", "Lead", song=doc)
        last = report["notes"][-1]
        self.assertEqual((last["target"], last["reason"]), (72, "guide"))
        self.assertGreater(last["cents_moved"], 0)

    def test_chords_pick_the_target_and_failures_write_nothing(self):
        # over F major the sung B-42c (70.58) goes to C, the nearest chord tone, rather than B or A#
        doc = song_doc(self.wav, chords=[{"chord": "F", "bar": 1}], key="")
        _, report, _ = self.run_tool(song=doc)
        self.assertEqual(report["notes"][-1]["target"], 72)
        self.assertTrue(report["notes"][-1]["reason"].startswith("chord F"))

        p, report, out = self.run_tool(song={"tracks": [{"name": "Other"}]})
        self.assertNotEqual(p.returncode, 0)
        self.assertIsNone(report)
        self.assertFalse(os.path.exists(out))
        self.assertIn("track not found", p.stdout.decode())

    @unittest.skipUnless(paths.find_tq(), "the renderer tq is not built")
    def test_rendered_take_lands_on_pitch_and_keeps_the_rest(self):
        # a song that ends before the clip does: the render still covers the whole clip
        short = song_doc(self.wav)
        short["lengthBars"] = 1
        p, report, out = self.run_tool(song=short, render=True)
        self.assertEqual(p.returncode, 0, p.stderr.decode()[-2000:])
        y, rate = A.read_wav(out)
        x, _ = A.read_wav(self.wav)
        self.assertEqual((rate, y.shape), (RATE, x.shape))
        # the lead-in is silent and untouched
        self.assertTrue(np.array_equal(y[: int(0.2 * RATE)], x[: int(0.2 * RATE)]))
        # measured again, every corrected note sits closer to its target
        reread, _ = retune.analyse(y, rate, song_doc(self.wav), "Vox", song_doc(self.wav)["tracks"][0]["audioClips"][0],
                                   "hard", 1.0, None, None, "yin")[0:2]
        self.assertEqual(len(reread), len(LINE))
        for before, after in zip(report["notes"], reread):
            self.assertLess(abs(after["cents_off"]), max(abs(before["cents_off"]) / 2, 10), (before, after))


if __name__ == "__main__":
    unittest.main()
