"""The mastering and analysis tools on synthetic fixtures with known answers:
loudness and true peak of sines, the verdict's checks, the chord vote on
fixed progressions, the energy curve on level steps, and (when the renderer
is built) the master check and auto-master on rendered songs."""

import json
import math
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import numpy as np

TOOLS = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, TOOLS)
sys.path.insert(0, os.path.join(os.path.dirname(TOOLS), "python"))

import chordvote  # noqa: E402
import master_report  # noqa: E402
from vesk import audio as A  # noqa: E402
from vesk import paths, song as vsong  # noqa: E402

RATE = 48000


def sine(freq, seconds, peak_dbfs, rate=RATE, phase=0.0):
    t = np.arange(int(seconds * rate)) / rate
    return 10.0 ** (peak_dbfs / 20.0) * np.sin(2 * np.pi * freq * t + phase)


def stereo(x, y=None):
    return np.stack([x, x if y is None else y], axis=1)


def run_tool(script, *args, root=None, timeout=600):
    env = dict(os.environ)
    if root:
        env["VESKDAW_ROOT"] = root
    p = subprocess.run([sys.executable, os.path.join(TOOLS, script), *args], stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, env=env, timeout=timeout)
    return p.returncode, p.stdout.decode(), p.stderr.decode()


def first_object(text):
    return json.loads(text[text.index("{"):])


def prefixed(text, prefix):
    lines = [l for l in text.splitlines() if l.startswith(prefix)]
    return json.loads(lines[-1][len(prefix):])


class Loudness(unittest.TestCase):
    def test_stereo_1k_sine_at_minus_23_reads_minus_23_lufs(self):
        for rate in (44100, 48000):
            m = A.measure(stereo(sine(1000, 10, -23.0, rate)), rate)
            self.assertAlmostEqual(m["lufs"], -23.0, delta=0.1, msg=rate)
            self.assertAlmostEqual(m["sample_peak"], -23.0, delta=0.01)

    def test_level_steps_move_loudness_by_the_same_amount(self):
        quiet = A.integrated_loudness(stereo(sine(1000, 5, -30.0)), RATE)
        loud = A.integrated_loudness(stereo(sine(1000, 5, -20.0)), RATE)
        self.assertAlmostEqual(loud - quiet, 10.0, delta=0.05)

    def test_k_weighting_lifts_highs_and_cuts_lows(self):
        # Equal peak levels: 20 Hz reads far under 1 kHz, 8 kHz a few dB over.
        lo = A.integrated_loudness(stereo(sine(20, 5, -20.0)), RATE)
        mid = A.integrated_loudness(stereo(sine(1000, 5, -20.0)), RATE)
        hi = A.integrated_loudness(stereo(sine(8000, 5, -20.0)), RATE)
        self.assertLess(lo, mid - 10.0)
        self.assertGreater(hi, mid + 3.0)
        self.assertLess(hi, mid + 5.0)

    def test_gating_ignores_silence_and_quiet_passages(self):
        tone = sine(1000, 10, -23.0)
        with_silence = np.concatenate([tone, np.zeros(RATE * 10)])
        self.assertAlmostEqual(A.integrated_loudness(stereo(with_silence), RATE), -23.0, delta=0.1)
        # A passage 30 dB down falls under the relative gate (-10 LU).
        with_quiet = np.concatenate([tone, sine(1000, 10, -53.0)])
        self.assertAlmostEqual(A.integrated_loudness(stereo(with_quiet), RATE), -23.0, delta=0.1)

    def test_silence_and_too_short_audio_have_no_loudness(self):
        self.assertEqual(A.integrated_loudness(np.zeros((RATE * 2, 2)), RATE), float("-inf"))
        self.assertEqual(A.integrated_loudness(stereo(sine(1000, 0.2, -10.0)), RATE), float("-inf"))
        self.assertIsNone(A.measure(np.zeros((RATE, 2)), RATE)["lufs"])

    def test_loudness_range_of_two_levels(self):
        st = A.short_term(stereo(np.concatenate([sine(1000, 20, -20.0), sine(1000, 20, -30.0)])), RATE)
        self.assertAlmostEqual(A.loudness_range(st), 10.0, delta=0.5)
        self.assertLess(A.loudness_range(A.short_term(stereo(sine(1000, 20, -20.0)), RATE)), 0.1)


class Peaks(unittest.TestCase):
    def test_fs_over_4_sine_at_45_degrees_peaks_3_db_over_its_samples(self):
        n = np.arange(44100 * 2)
        x = 0.5 * np.sin(np.pi / 2 * n + np.pi / 4)   # samples at +-0.354, the wave at 0.5
        m = A.measure(stereo(x), 44100)
        self.assertAlmostEqual(m["sample_peak"], A.db(0.5 / math.sqrt(2)), delta=0.01)
        self.assertAlmostEqual(m["true_peak"] - m["sample_peak"], 3.01, delta=0.15)

    def test_a_peak_on_a_sample_reads_the_same(self):
        # 48 samples a period: every 12th sample is a crest.
        m = A.measure(stereo(sine(1000, 2, -6.0)), RATE)
        self.assertAlmostEqual(m["sample_peak"], -6.0, delta=0.01)
        self.assertAlmostEqual(m["true_peak"], -6.0, delta=0.1)


class Balance(unittest.TestCase):
    def test_left_louder_and_opposite_phase(self):
        x = sine(440, 3, -12.0)
        m = A.measure(stereo(x, x * 10 ** (-3 / 20)), RATE)
        self.assertAlmostEqual(m["balance_db"], 3.0, delta=0.05)
        self.assertAlmostEqual(m["correlation"], 1.0, delta=0.01)
        self.assertAlmostEqual(A.measure(stereo(x, -x), RATE)["correlation"], -1.0, delta=0.01)

    def test_band_shares_place_a_tone_in_its_band(self):
        bands = A.measure(stereo(sine(100, 3, -12.0)), RATE)["bands"]
        self.assertGreater(bands["low"], -0.5)
        self.assertLess(bands["high"], -40.0)


class WavFiles(unittest.TestCase):
    def test_pcm_round_trip_and_float_files(self):
        d = tempfile.mkdtemp()
        try:
            x = stereo(sine(1000, 1, -6.0), sine(500, 1, -12.0))
            for bits in (16, 24):
                p = os.path.join(d, "t%d.wav" % bits)
                A.write_wav(p, x, RATE, bits)
                y, rate = A.read_wav(p)
                self.assertEqual((rate, y.shape), (RATE, x.shape))
                self.assertLess(np.max(np.abs(y - x)), 2.0 ** -(bits - 2))
            p = os.path.join(d, "f.wav")
            data = x.astype("<f4").tobytes()
            with open(p, "wb") as f:
                f.write(b"RIFF" + (36 + len(data)).to_bytes(4, "little") + b"WAVEfmt ")
                f.write((16).to_bytes(4, "little") + (3).to_bytes(2, "little") + (2).to_bytes(2, "little"))
                f.write(RATE.to_bytes(4, "little") + (RATE * 8).to_bytes(4, "little") + (8).to_bytes(2, "little"))
                f.write((32).to_bytes(2, "little") + b"data" + len(data).to_bytes(4, "little") + data)
            y, _ = A.read_wav(p)
            self.assertLess(np.max(np.abs(y - x)), 1e-6)
            with open(os.path.join(d, "bad.wav"), "wb") as f:
                f.write(b"not a wave file at all")
            with self.assertRaises(A.WavError):
                A.read_wav(os.path.join(d, "bad.wav"))
        finally:
            shutil.rmtree(d)


class Verdict(unittest.TestCase):
    def metrics(self, **over):
        m = {"lufs": -14.2, "true_peak": -1.3, "plr": 12.9, "lra": 6.0, "balance_db": 0.3, "correlation": 0.6,
             "bands": {"sub": -9.0, "low": -3.0, "lowmid": -4.0, "highmid": -9.0, "high": -14.0}}
        m.update(over)
        return m

    def test_a_good_master_passes(self):
        v = master_report.judge(self.metrics(), "")
        self.assertTrue(v["pass"], v["checks"])
        self.assertEqual((v["score"], v["fix_first"], v["target"]), (1.0, "", "generic -14 LUFS"))

    def test_failures_name_the_most_urgent_check_and_lower_the_score(self):
        cases = [
            ({"true_peak": 0.4, "lufs": -8.0}, "techno", "true peak", "techno -9 LUFS"),
            ({"lufs": -20.0}, "", "loudness", "generic -14 LUFS"),
            ({"balance_db": -2.5, "lra": 20.0}, "", "balance", "generic -14 LUFS"),
            ({"correlation": -0.3}, "deep house", "loudness", "house -9 LUFS"),
            ({"lufs": None}, "", "silence", "generic -14 LUFS"),
        ]
        for over, genre, first, target in cases:
            v = master_report.judge(self.metrics(**over), genre)
            self.assertFalse(v["pass"], over)
            self.assertEqual((v["fix_first"], v["target"]), (first, target), over)
            self.assertLess(v["score"], 1.0)
            failed = [c for c in v["checks"] if not c["ok"]]
            self.assertTrue(all(c["hint"] for c in failed))
            self.assertTrue(all(c["hint"] == "" for c in v["checks"] if c["ok"]))

    def test_the_check_of_a_wav_file_through_the_command_line(self):
        d = tempfile.mkdtemp()
        try:
            p = os.path.join(d, "loud.wav")
            A.write_wav(p, stereo(sine(1000, 5, 0.0, phase=0.3)), RATE)   # a full-scale tone: hot, over the ceiling
            rc, out, _ = run_tool("master_report.py", "--wav", p, "--", "anything")
            self.assertEqual(rc, 0)
            v = first_object(out)
            self.assertFalse(v["pass"])
            self.assertAlmostEqual(v["metrics"]["lufs"], 0.0, delta=0.15)
            names = {c["name"]: c for c in v["checks"]}
            self.assertFalse(names["true peak"]["ok"])
            self.assertFalse(names["loudness"]["ok"])
        finally:
            shutil.rmtree(d)

    def test_a_missing_song_is_an_error_object(self):
        d = tempfile.mkdtemp()
        try:
            os.makedirs(os.path.join(d, "songs"))
            rc, out, _ = run_tool("master_report.py", "--", "nope", root=d)
            self.assertEqual(rc, 1)
            self.assertIn("song file not found", first_object(out)["error"])
            # A name that tries to leave the songs folder stays inside it.
            rc, out, _ = run_tool("master_report.py", "--", "../../etc/passwd", root=d)
            self.assertIn(os.path.join(d, "songs", "etcpasswd.json"), first_object(out)["error"])
        finally:
            shutil.rmtree(d)


def note(start, pitch, length=4.0, vel=0.8):
    return {"start": start, "len": length, "pitch": pitch, "vel": vel}


def chord_notes(bar, pitches, beats=4.0):
    return [note(bar * beats, p, beats) for p in pitches]


class ChordVote(unittest.TestCase):
    def song(self, tracks, bars, **extra):
        s = {"bpm": 120, "lengthBars": bars, "tracks": tracks}
        s.update(extra)
        return s

    def test_progressions(self):
        am, f, c, g7, dm = (57, 60, 64), (53, 57, 60), (48, 52, 55, 60), (43, 47, 50, 53), (50, 53, 57)
        cases = [
            ([am, am, f], ["Am", "Am", "F"]),
            ([c, g7, am, f], ["C", "G7", "Am", "F"]),
            ([dm, (43, 50, 55, 59), c, (52, 55, 59)], ["Dm", "G", "C", "Em"]),
            ([(48, 55, 59, 64), (45, 48, 52, 55), (50, 55, 57), (47, 50, 53)], ["Cmaj7", "Am7", "Dsus4", "Bdim"]),
        ]
        for bars, want in cases:
            notes = [n for i, ps in enumerate(bars) for n in chord_notes(i, ps)]
            got = chordvote.chords(self.song([{"name": "keys", "source": {"id": "rhodes"}, "notes": notes}],
                                             len(bars)), True)
            self.assertEqual([c["chord"] for c in got], want)
            self.assertEqual([c["bar"] for c in got], list(range(1, len(bars) + 1)))

    def test_bass_root_decides_between_relatives_and_drums_never_vote(self):
        # C E G A: C6 or Am7; the bass on A makes it Am7, on C a C chord.
        upper = [note(0, p) for p in (60, 64, 67, 69)]
        for bass, want in ((45, "Am7"), (36, "C")):
            s = self.song([{"name": "keys", "notes": upper}, {"name": "bass", "notes": [note(0, bass)]},
                           {"name": "Drums", "source": {"id": "kit_808"}, "notes": [note(0, 37, 4.0, 1.0)] * 8}], 1)
            self.assertEqual(chordvote.chords(s, True)[0]["chord"], want)

    def test_only_changes_without_all_and_empty_bars(self):
        am, f = (57, 60, 64), (53, 57, 60)
        notes = chord_notes(0, am) + chord_notes(1, am) + chord_notes(3, f)
        s = self.song([{"name": "pad", "notes": notes}], 4)
        self.assertEqual(chordvote.chords(s, True), [{"chord": "Am", "bar": 1}, {"chord": "Am", "bar": 2},
                                                     {"chord": "", "bar": 3}, {"chord": "F", "bar": 4}])
        self.assertEqual(chordvote.chords(s, False), [{"chord": "Am", "bar": 1}, {"chord": "F", "bar": 4}])

    def test_the_bundled_demo_songs_declared_chords_are_found_from_its_notes(self):
        # Arpeggiated keys over a pad whose notes are not the roots.
        path = os.path.join(TOOLS, "..", "songs", "demo_track.json")
        song = vsong.read_song(path)
        want = [c["chord"] for c in song["chords"]]
        del song["chords"]
        self.assertEqual([c["chord"] for c in chordvote.chords(song, True)], want)

    def test_bars_follow_the_meter_map(self):
        # 3/4 from the start: bar 2 begins at beat 3.
        notes = [note(0, p, 3.0) for p in (57, 60, 64)] + [note(3, p, 3.0) for p in (53, 57, 60)]
        s = self.song([{"name": "pad", "notes": notes}], 2, meterMap=[{"bar": 0, "num": 3, "den": 4}])
        self.assertEqual([c["chord"] for c in chordvote.chords(s, True)], ["Am", "F"])

    def test_command_line_prints_the_result_line(self):
        d = tempfile.mkdtemp()
        try:
            os.makedirs(os.path.join(d, "songs"))
            notes = chord_notes(0, (57, 60, 64)) + chord_notes(1, (57, 60, 64)) + chord_notes(2, (53, 57, 60))
            with open(os.path.join(d, "songs", "prog.json"), "w") as f:
                json.dump(self.song([{"name": "keys", "notes": notes}], 3), f)
            rc, out, _ = run_tool("chordvote.py", "--all", "--", "prog", root=d)
            self.assertEqual(rc, 0)
            self.assertEqual([c["chord"] for c in prefixed(out, "CHORDS_JSON ")["chords"]], ["Am", "Am", "F"])
            rc, out, _ = run_tool("chordvote.py", "--all", "--", "missing", root=d)
            self.assertEqual((rc, prefixed(out, "CHORDS_JSON ")["chords"]), (1, []))
        finally:
            shutil.rmtree(d)


class Energy(unittest.TestCase):
    def test_level_steps_by_bar_through_the_tempo(self):
        import energy_curve
        # 120 bpm, 4/4: a bar is 2 s. Bars at -25, -20, -15 and -10 dBFS.
        x = np.concatenate([sine(1000, 2, lvl) for lvl in (-25, -20, -15, -10)])
        d = tempfile.mkdtemp()
        try:
            p = os.path.join(d, "steps.wav")
            A.write_wav(p, stereo(x), RATE)
            curve = energy_curve.audio_curve({"bpm": 120, "lengthBars": 4}, p)
            for got, want in zip(curve, [0.0, 1 / 3, 2 / 3, 1.0]):
                self.assertAlmostEqual(got, want, delta=0.02)
            # At 60 bpm the same file is two bars of 4 s each.
            curve = energy_curve.audio_curve({"bpm": 60, "lengthBars": 2}, p)
            self.assertEqual(len(curve), 2)
            self.assertLess(curve[0], curve[1])
            self.assertEqual(curve[1], 1.0)
            # A tempo change at bar 2 (0-based) to 60 bpm: that bar lasts 4 s.
            y = np.concatenate([sine(1000, 2, -15), sine(1000, 2, -15), sine(1000, 4, -10)])
            A.write_wav(p, stereo(y), RATE)
            curve = energy_curve.audio_curve({"bpm": 120, "lengthBars": 3, "tempoMap": [{"bar": 2, "bpm": 60}]}, p)
            for got, want in zip(curve, [2 / 3, 2 / 3, 1.0]):
                self.assertAlmostEqual(got, want, delta=0.02)
        finally:
            shutil.rmtree(d)

    def test_notes_decide_when_there_is_no_render(self):
        d = tempfile.mkdtemp()
        try:
            os.makedirs(os.path.join(d, "songs"))
            song = {"bpm": 120, "lengthBars": 3,
                    "tracks": [{"name": "pad", "notes": [note(0, 60, 4.0, 0.25), note(4, 60, 4.0, 1.0)]},
                               {"name": "kick", "notes": [note(8 + i, 36, 1.0, 1.0) for i in range(4)]}]}
            with open(os.path.join(d, "songs", "n.json"), "w") as f:
                json.dump(song, f)
            env_tq = os.environ.pop("VESKDAW_TQ", None)
            try:
                rc, out, _ = run_tool("energy_curve.py", "--notes", "--", "n", root=d)
            finally:
                if env_tq is not None:
                    os.environ["VESKDAW_TQ"] = env_tq
            self.assertEqual(rc, 0)
            r = prefixed(out, "ENERGY_JSON ")
            self.assertEqual(r["source"], "notes")
            # 1.0 for the loudest pad bar, sqrt(1/4) for the quiet one, four quarter-beat kicks: sqrt(1/4).
            self.assertEqual(r["curve"], [0.5, 1.0, 0.5])
        finally:
            shutil.rmtree(d)


def tq_or_skip(test):
    tq = paths.find_tq()
    if not tq:
        test.skipTest("the renderer tq is not built")
    return tq


class Rendered(unittest.TestCase):
    """The tools end to end through tq on a song of one audio clip."""

    def setUp(self):
        tq_or_skip(self)
        self.root = tempfile.mkdtemp(prefix="veskdaw-master-")
        os.makedirs(os.path.join(self.root, "songs", "media"))
        # A quiet tone with a 40 Hz partial and a little noise: 4 bars at 120 bpm.
        rng = np.random.default_rng(7)
        x = sine(220, 8.5, -26.0, 44100) + sine(40, 8.5, -32.0, 44100) + 0.002 * rng.standard_normal(int(8.5 * 44100))
        A.write_wav(os.path.join(self.root, "songs", "media", "tone.wav"), stereo(x), 44100)
        self.song = {"bpm": 120, "lengthBars": 4, "masterGainDb": -3.0, "_loop": {"genre": "techno"},
                     "tracks": [{"name": "tone", "source": {"kind": "audio"},
                                 "audioClips": [{"file": "songs/media/tone.wav", "startBeat": 0, "lengthBeats": 16}]}]}
        with open(os.path.join(self.root, "songs", "quiet.json"), "w") as f:
            json.dump(self.song, f)

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def test_master_check_renders_and_measures_the_song(self):
        rc, out, err = run_tool("master_report.py", "--genre=techno", "--", "quiet", root=self.root)
        self.assertEqual(rc, 0, err)
        v = first_object(out)
        self.assertFalse(v["pass"])
        self.assertEqual((v["target"], v["fix_first"]), ("techno -9 LUFS", "loudness"))
        self.assertLess(v["metrics"]["lufs"], -25.0)

    def test_auto_master_brings_a_quiet_song_to_its_target_without_clipping(self):
        copy = os.path.join(self.root, "work.json")
        shutil.copy(os.path.join(self.root, "songs", "quiet.json"), copy)
        rc, out, err = run_tool("auto_master.py", "--", copy, root=self.root)
        self.assertEqual(rc, 0, err)
        r = first_object(out)
        self.assertNotIn("error", r)
        self.assertEqual(r["target"], "generic -14 LUFS")
        self.assertAlmostEqual(r["after"]["lufs"], -14.0, delta=0.5)
        self.assertLessEqual(r["after"]["true_peak"], -1.0 + 0.05)
        self.assertLess(r["before"]["lufs"], -25.0)
        self.assertGreaterEqual(r["iterations"], 2)
        self.assertEqual(r["masterGainDb"], 0.0)
        self.assertEqual([fx.get("id") for fx in r["master"]], ["fx_trim", "master_limiter", "fx_truepeak"])
        self.assertTrue(any("folded" in m for m in r["moves"]), r["moves"])
        self.assertEqual(r["report"]["target"], r["target"])
        # The working copy holds the chain it measured last; its render sits beside it.
        with open(copy) as f:
            self.assertEqual(json.load(f)["master"], r["master"])
        self.assertTrue(os.path.isfile(os.path.join(self.root, "work.wav")))
        # Run again on the result: the chain is reused, not stacked.
        rc, out, err = run_tool("auto_master.py", "--", copy, root=self.root)
        r2 = first_object(out)
        self.assertEqual([fx.get("id") for fx in r2["master"]], ["fx_trim", "master_limiter", "fx_truepeak"])
        self.assertAlmostEqual(r2["before"]["lufs"], r["after"]["lufs"], delta=0.3)

    def test_energy_curve_of_a_render(self):
        rc, out, err = run_tool("energy_curve.py", "--", "quiet", root=self.root)
        self.assertEqual(rc, 0, err)
        r = prefixed(out, "ENERGY_JSON ")
        self.assertEqual(r["source"], "audio", err)
        self.assertEqual(len(r["curve"]), 4)
        self.assertTrue(all(v > 0.9 for v in r["curve"]), r["curve"])


if __name__ == "__main__":
    unittest.main()
