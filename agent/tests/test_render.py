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


def band_bars(bars):
    """The band fixture cut to its first bars: its length, sections and notes."""
    band = F.song(F.BAND)
    band["lengthBars"] = bars
    band["sections"] = [s for s in band["sections"] if s["startBar"] < bars]
    for t in band["tracks"]:
        t["notes"] = [n for n in t["notes"] if n["start"] < bars * 4]
    return band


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
        from vesk import audio
        x, rate = audio.read_wav(wav)
        peak = float(abs(x).max())
        return 20 * math.log10(peak) if peak > 0 else -120.0

    def ask(self, text):
        path = os.path.join(self.x.ipc, "events.jsonl")
        start = os.path.getsize(path) if os.path.exists(path) else 0
        with open(os.path.join(self.x.ipc, "request.json"), "w") as f:
            f.write(json.dumps({"id": 1, "type": "prompt", "conv": "main", "text": text, "song": "tune"}))
        R.Producer(self.x, pace=0).handle(self.x.claim())
        with open(path) as f:
            f.seek(start)
            return [json.loads(line) for line in f]

    def test_new_parts_sit_in_the_mix(self):
        base = F.song(F.MINOR)
        base["lengthBars"] = 4
        for t in base["tracks"]:
            t["notes"] = [n for n in t["notes"] if n["start"] < 16]
        S.save_song(base, os.path.join(self.root, "songs", "tune.json"))
        events = self.ask("add drums, then add a bassline, then add a melody")
        self.assertIn("levels by ear", [e for e in events if e["kind"] == "activity"][-1]["text"])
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

    def load_take(self):
        return S.load_song(os.path.join(self.root, "songs", "_prop_tune.json"))

    def measure_take(self, frames=False):
        return analysis.ffmpeg_measure(os.path.join(self.root, "songs", "_prop_tune.wav"), frames=frames)

    def start(self, song):
        S.save_song(song, os.path.join(self.root, "songs", "tune.json"))

    def keep(self):
        os.replace(os.path.join(self.root, "songs", "_prop_tune.json"), os.path.join(self.root, "songs", "tune.json"))

    def test_the_new_song_template_takes_drums_well_above_silence(self):
        import test_music
        self.start(F.song(test_music.TEMPLATE))
        events = self.ask("add drums")
        self.assertIn("proposal", [e["kind"] for e in events])
        take = self.load_take()
        m = self.measure_take()
        self.assertGreater(m["lufs"], -30.0)
        self.assertEqual(m["clipped"], 0)
        kick = next(t for t in take["tracks"] if t["name"] == "kick")
        self.assertTrue({0.0, 4.0, 8.0, 12.0} <= {float(n["start"]) for n in kick["notes"]})
        filled = [t["name"] for t in take["tracks"] if t["notes"]]
        self.assertIn("hats", filled)
        for name in filled:
            with self.subTest(track=name):
                self.assertGreater(self.solo_lufs(take, name), -40.0)

    def test_level_and_tone_asks_land(self):
        song = F.song(F.MINOR)
        song["lengthBars"] = 4
        song["master"] = [{"type": "limiter", "params": {"ceiling": -1}}]
        for t in song["tracks"]:
            t["notes"] = [n for n in t["notes"] if n["start"] < 16]
        self.start(song)
        before = analysis.ffmpeg_measure(self.render_full(song))
        for text, key, sign, least in (("make it louder", "lufs", 1, 1.0), ("make it brighter", "hf", 1, 0.5),
                                       ("make it darker", "hf", -1, 0.5), ("make it quieter", "lufs", -1, 1.0)):
            with self.subTest(ask=text):
                events = self.ask(text)
                done = [e["text"] for e in events if e["kind"] == "activity" and "agent done" in e.get("text", "")]
                self.assertTrue(done)
                m = self.measure_take()
                self.assertGreaterEqual(sign * (m[key] - before[key]), least, done[-1])
                self.assertNotIn("did not land", done[-1])

    def test_a_new_song_has_sections_that_differ(self):
        import test_music
        self.start(F.song(test_music.TEMPLATE))
        self.ask("a new house track, 48 bars")
        take = self.load_take()
        m = self.measure_take(frames=True)
        self.assertGreater(m["lufs"], -20.0)
        self.assertEqual(m["clipped"], 0)
        spb = 60.0 / float(take["bpm"])
        level = {}
        for s in take["sections"]:
            b0 = s["startBar"]
            b1 = next((x["startBar"] for x in take["sections"] if x["startBar"] > b0), take["lengthBars"])
            level.setdefault(s["name"], analysis.window_loudness(m["frames"], b0 * 4 * spb, b1 * 4 * spb))
        self.assertGreater(level["drop"] - level["intro"], 2.0, level)
        self.assertGreater(level["drop"] - level["outro"], 2.0, level)
        self.assertGreater(level["drop"] - level["build"], 0.5, level)
        self.assertGreater(level["drop"] - level["breakdown"], 2.0, level)
        self.assertLessEqual(m["tp"], -1.0)

    def test_takes_of_every_kind_pass_the_program_s_reader(self):
        song = F.song(F.MINOR)
        song["lengthBars"] = 4
        for t in song["tracks"]:
            t["notes"] = [n for n in t["notes"] if n["start"] < 16]
        song["tracks"].append({"name": "bass", "source": {"kind": "faust", "id": "bass_warm"}, "gainDb": -8,
                               "notes": [{"start": b * 4.0, "len": 3.0, "pitch": 45, "vel": 0.8} for b in range(4)]})
        self.start(song)
        for text in ("finish this song: arrange it, add transitions and mix it", "tighten the mix - kick and bass are fighting",
                     "make the drums punchier", "write a chorus", "make it brighter", "make it darker", "end on a big chord",
                     "add a pad and a melody", "make it busier", "transpose up 24", "add a build-up before the chorus",
                     "add a counter melody", "swap the keys for a piano", "half-time feel"):
            with self.subTest(ask=text):
                path = os.path.join(self.x.ipc, "request.json")
                with open(path, "w") as f:
                    f.write(json.dumps({"id": 1, "type": "prompt", "conv": "main", "text": text, "song": "tune"}))
                R.Producer(self.x, mock=True).handle(self.x.claim())
                take = os.path.join(self.root, "songs", "_prop_tune.json")
                r = subprocess.run([tq_path(), "render", take, os.path.join(self.dir, "strict.wav"), "--strict",
                                    "--rate", "16000", "--tail", "0"],
                                   env=dict(os.environ, VESKDAW_IPC=os.path.join(self.dir, "ipc2")), capture_output=True, timeout=300)
                self.assertEqual(r.returncode, 0, r.stderr.decode()[-400:])
                os.unlink(take)
        # a new song asked on a song that plays is a song of its own; the open one stays
        with open(os.path.join(self.root, "songs", "tune.json"), "rb") as f:
            before = f.read()
        events = self.ask("a sad piano ballad in A minor")
        self.assertNotIn("proposal", [e["kind"] for e in events])
        with open(os.path.join(self.root, "songs", "tune.json"), "rb") as f:
            self.assertEqual(f.read(), before)
        r = subprocess.run([tq_path(), "render", os.path.join(self.root, "songs", "new ballad song.json"),
                            os.path.join(self.dir, "strict.wav"), "--strict", "--rate", "16000", "--tail", "0"],
                           env=dict(os.environ, VESKDAW_IPC=os.path.join(self.dir, "ipc2")), capture_output=True, timeout=300)
        self.assertEqual(r.returncode, 0, r.stderr.decode()[-400:])
        # and it is mixed as a ballad: the piano's tune over its brushes
        ballad = S.load_song(os.path.join(self.root, "songs", "new ballad song.json"))
        level = self.solo_levels([(ballad, "lead"), (ballad, "kick"), (ballad, "snare")])
        self.assertGreater(level[id(ballad), "lead"] - max(level[id(ballad), "kick"], level[id(ballad), "snare"]), 2.0, level)

    def test_the_mix_moves_only_what_the_ask_names_and_true_peaks_stay_under_the_ceiling(self):
        band = band_bars(8)
        for t in band["tracks"]:
            t["gainDb"] += 6.0      # hot: the parts alone would peak over the ceiling
        band["tracks"] = [t for t in band["tracks"] if t["name"] != "lead"]
        # (ask, tracks whose level may move)
        for text, moves in (("add a melody", {"lead"}), ("the bass is too loud", {"bass"}),
                            ("add a counter melody", {"counter", "lead"})):
            with self.subTest(ask=text):
                self.start(band)
                self.ask(text)
                take = self.load_take()
                self.assertEqual(take["masterGainDb"], band["masterGainDb"], "the master moved")
                before = {t["name"]: t["gainDb"] for t in band["tracks"]}
                for t in take["tracks"]:
                    if t["name"] in before and t["name"] not in moves:
                        self.assertLessEqual(abs(t["gainDb"] - before[t["name"]]), 1.0, t["name"])
                self.assertLessEqual(self.measure_take()["tp"], -1.0)

    def test_a_fade_leaves_the_song_before_it_as_it_was(self):
        band = F.song(F.BAND)
        band["masterGainDb"] = -7.6
        self.start(band)
        whole = analysis.ffmpeg_measure(self.render_full(band), frames=True)
        self.ask("fade out over 4 bars")
        take = self.load_take()
        m = self.measure_take(frames=True)
        spb = 60.0 / band["bpm"]
        a = analysis.window_loudness(whole["frames"], 0, 11 * 4 * spb)
        b = analysis.window_loudness(m["frames"], 0, 11 * 4 * spb)
        self.assertLessEqual(abs(a - b), 0.5, (a, b))
        self.assertLess(m["lufs"], whole["lufs"] + 0.1)
        self.assertEqual(take["masterGainDb"], -7.6)

    def test_a_level_asked_for_some_bars_is_heard_there_only(self):
        band = band_bars(12)
        self.start(band)
        whole = analysis.ffmpeg_measure(self.render_full(band), frames=True)
        spb = 60.0 / band["bpm"]
        window = lambda m, b0, b1: analysis.window_loudness(m["frames"], b0 * 4 * spb, b1 * 4 * spb)
        # (ask, bars that move, least move in LU there)
        for text, (b0, b1), least in (("make the drums louder in the chorus", (8, 12), 1.0),
                                      ("bars 5-8 quieter", (4, 8), -2.0)):
            with self.subTest(ask=text):
                self.ask(text)
                m = self.measure_take(frames=True)
                moved = window(m, b0 + 0.25, b1) - window(whole, b0 + 0.25, b1)
                self.assertGreaterEqual(moved * (1 if least > 0 else -1), abs(least), moved)
                for a, b in ((0, b0), (b1, 12)):
                    if b - a >= 1:
                        self.assertLessEqual(abs(window(m, a + 0.25, b - 0.25) - window(whole, a + 0.25, b - 0.25)), 0.3)
                self.assertEqual(self.load_take()["masterGainDb"], band["masterGainDb"])

    def test_a_part_on_another_voice_sounds_as_loud_as_before(self):
        band = band_bars(8)
        self.start(band)
        keys_before = self.solo_lufs(band, "keys")
        self.ask("swap the keys for a piano")
        take = self.load_take()
        self.assertEqual(next(t for t in take["tracks"] if t["name"] == "keys")["source"]["id"], "jazz_piano")
        self.assertLessEqual(abs(self.solo_lufs(take, "keys") - keys_before), 1.0)

    def test_new_songs_are_mixed_as_their_genre_is(self):
        import test_music
        # (ask, roles that sound under the lead alone, roles the kick stands level with or over)
        table = (("bossa nova, 16 bars", ("kick", "snare"), ()),
                 ("a waltz, 16 bars", ("kick", "snare"), ()),
                 ("jazz, 16 bars", ("kick", "ride"), ()),
                 ("a sad piano ballad, 16 bars", ("kick", "snare"), ()),
                 ("a house track, 16 bars", (), ("bass", "chords", "melody")),
                 ("trap beat, 16 bars", (), ("bass", "chords", "melody")))
        from concurrent.futures import ThreadPoolExecutor

        def asked(k):
            # each ask on a template of its own, all of them at once
            root = os.path.join(self.dir, f"payload{k}")
            os.makedirs(os.path.join(root, "songs"))
            os.symlink(os.path.join(F.SOURCE_ROOT, "instruments"), os.path.join(root, "instruments"))
            x = protocol.Exchange(root, os.path.join(self.dir, f"ipc-ask{k}"))
            S.save_song(F.song(test_music.TEMPLATE), os.path.join(root, "songs", "tune.json"))
            with open(os.path.join(x.ipc, "request.json"), "w") as f:
                f.write(json.dumps({"id": 1, "type": "prompt", "conv": "main", "text": table[k][0], "song": "tune"}))
            R.Producer(x, pace=0).handle(x.claim())
            take = os.path.join(root, "songs", "_prop_tune")
            return S.load_song(take + ".json"), analysis.ffmpeg_measure(take + ".wav", hf=False)
        with ThreadPoolExecutor(len(table)) as pool:
            made = list(pool.map(asked, range(len(table))))
        takes = []
        for (text, under, below), (take, m) in zip(table, made):
            with self.subTest(ask=text):
                self.assertLessEqual(m["tp"], -1.0)
                by_role = {S.track_role(t): t["name"] for t in take["tracks"] if t["notes"] and not t.get("muted")}
                self.assertTrue(set(under) | set(below) | {"melody", "kick"} <= set(by_role), by_role)
                takes.append((text, take, by_role, under, below))
        # every part alone, all the songs' solos rendered side by side
        jobs = [(take, by_role[r]) for _, take, by_role, under, below in takes for r in {"melody", "kick", *under, *below}]
        levels = self.solo_levels(jobs)
        for text, take, by_role, under, below in takes:
            with self.subTest(ask=text):
                level = {r: levels[id(take), by_role[r]] for r in {"melody", "kick", *under, *below}}
                for role in under:
                    self.assertGreater(level["melody"] - level[role], 2.0, (role, level))
                for role in below:
                    self.assertGreaterEqual(level["kick"], level[role] - 1.0, (role, level))

    def solo_levels(self, jobs):
        """Integrated loudness of each (song, track) played alone through the whole song."""
        from concurrent.futures import ThreadPoolExecutor

        def one(k):
            song, name = jobs[k]
            solo = copy.deepcopy(song)
            for t in solo["tracks"]:
                t["muted"] = t["name"] != name
            path, wav = (os.path.join(self.dir, f"solo{k}.{ext}") for ext in ("json", "wav"))
            S.save_song(solo, path)
            subprocess.run([tq_path(), "render", path, wav, "--rate", "32000", "--tail", "0.5"],
                           env=dict(os.environ, VESKDAW_IPC=os.path.join(self.dir, f"ipc{k}")),
                           capture_output=True, timeout=300, check=True)
            return analysis.ffmpeg_measure(wav, hf=False)["lufs"]
        with ThreadPoolExecutor(min(8, os.cpu_count() or 2)) as pool:
            found = list(pool.map(one, range(len(jobs))))
        return {(id(song), name): v for (song, name), v in zip(jobs, found)}

    def solo_lufs(self, song, name):
        solo = copy.deepcopy(song)
        for t in solo["tracks"]:
            if t["name"] != name:
                t["muted"] = True
        return analysis.ffmpeg_measure(self.render_full(solo))["lufs"]

    def render_full(self, song):
        path = os.path.join(self.dir, "base.json")
        wav = os.path.join(self.dir, "base.wav")
        S.save_song(song, path)
        subprocess.run([tq_path(), "render", path, wav], env=dict(os.environ, VESKDAW_IPC=os.path.join(self.dir, "ipc2")),
                       capture_output=True, timeout=300, check=True)
        return wav


if __name__ == "__main__":
    unittest.main()
