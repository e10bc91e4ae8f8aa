"""What a producer's judgement asks of a take, on small songs: genre asks, listening
to what plays, density by the genre's pattern, arranged new songs, guard rails."""
import json
import os
import random
import re
import shutil
import stat
import tempfile
import unittest

import fixtures as F
from producer import edits as E
from producer import parts as P
from producer import protocol
from producer import runner as R
from producer import songdoc as S
from producer import theory as T
from producer import understand as U

VOICES = R.available_voices(F.SOURCE_ROOT)

# the song the program's "New Song" writes: four empty tracks
TEMPLATE = {
    "bpm": 120, "lengthBars": 8, "key": "A minor",
    "tracks": [
        {"name": "kick", "source": {"kind": "faust", "id": "kick_punch"}, "gainDb": -6, "notes": []},
        {"name": "hats", "source": {"kind": "faust", "id": "hat"}, "gainDb": -12, "notes": []},
        {"name": "bass", "source": {"kind": "faust", "id": "bass_warm"}, "gainDb": -9, "notes": []},
        {"name": "keys", "source": {"kind": "faust", "id": "pad_evolve"}, "gainDb": -12, "notes": []},
    ],
    "master": [{"id": "fx_brickwall", "params": {"ceiling": -1.0}}],
    "masterGainDb": 0,
}


def take_of(song, text, genre="pop", seed=7):
    take = E.Take(F.song(song), genre, random.Random(seed), VOICES)
    for op in U.parse(text, take.song):
        R.apply_op(take, op)
    return take


def steps(notes, song):
    """Sixteenth steps (0-15) within the bar at which notes start."""
    out = set()
    for n in notes:
        bar = int(S.bar_at(song, n["start"]) + 1e-9)
        out.add(int(round((n["start"] - S.bar_start(song, bar)) * 4)) % 16)
    return out


class GenreAsks(unittest.TestCase):
    CASES = [
        # ask, genre, key (None: the genre's choice), bpm (None: the genre's)
        ("a new house track", "house", None, None),
        ("a lo-fi hip hop beat", "lofi", None, None),
        ("a sad piano ballad in A minor", "ballad", (9, "minor"), None),
        ("drum and bass at 174", "dnb", None, 174),
        ("a techno track", "techno", None, None),
        ("a pop song in G major", "pop", (7, "major"), None),
        ("hip hop", "hiphop", None, None),
        ("house at 126 in F minor", "house", (5, "minor"), 126),
        ("make me a trap beat at 150 bpm", "trap", None, 150),
    ]

    def test_genre_phrasings_start_a_song_in_that_genre_key_and_tempo(self):
        for text, genre, key, bpm in self.CASES:
            with self.subTest(text=text):
                ops = U.parse(text, F.song(F.MINOR))
                self.assertEqual([o.kind for o in ops], ["make_song"])
                self.assertEqual(ops[0].args["genre"], genre)
                take = take_of(F.MINOR, text)
                self.assertEqual(take.song["bpm"], bpm or R.G.GENRES[genre]["bpm"])
                if key:
                    self.assertEqual(T.parse_key(take.song["key"]), key)
                self.assertTrue(take.full_write)

    def test_asks_that_are_not_new_songs(self):
        for text, kind in (("add a house beat", "add_drums"), ("make the keys track louder", "gain"),
                           ("add a chorus to the keys", "fx"), ("write a chorus", "section"),
                           ("less swing", "swing_rel"), ("make the drums punchier", "punch"),
                           ("make it brighter", "tone"), ("hum a topline over the lead", "add_part")):
            with self.subTest(text=text):
                self.assertEqual([o.kind for o in U.parse(text, F.song(F.MINOR))], [kind])


class Listening(unittest.TestCase):
    def test_add_drums_on_the_new_song_template_fills_its_empty_tracks(self):
        take = take_of(TEMPLATE, "add drums", "house")
        kick = take.track("kick")
        self.assertEqual([t["name"] for t in take.song["tracks"][:4]], ["kick", "hats", "bass", "keys"])
        self.assertEqual(len([t for t in take.song["tracks"] if S.track_role(t) == "kick"]), 1)
        downbeats = {S.bar_start(take.song, b) for b in range(8)}
        self.assertTrue(downbeats <= {n["start"] for n in kick["notes"]})
        self.assertTrue(take.track("hats")["notes"])

    def test_a_part_that_plays_is_rewritten_not_stacked(self):
        for text, role in (("add a bass line", "bass"), ("add chords", "chords"), ("add a pad", "pad"), ("add hats", "hat")):
            with self.subTest(text=text):
                song = take_of(F.MINOR, "add a bass line, then add a pad, then add hats", "house").song
                take = E.Take(song, "house", random.Random(3), VOICES)
                for op in U.parse(text, song):
                    R.apply_op(take, op)
                self.assertEqual(len([t for t in take.song["tracks"] if S.track_role(t) == role]), 1, take.lines)
                self.assertIn("replaced", take.lines[-1])

    def test_a_range_of_a_playing_part_is_rewritten_in_place(self):
        song = take_of(F.MINOR, "add a bass line").song
        before = next(t for t in song["tracks"] if t["name"] == "bass")["notes"]
        take = take_of(song, "add bass in bars 5-8")
        self.assertEqual(len([t for t in take.song["tracks"] if S.track_role(t) == "bass"]), 1)
        after = take.track("bass")["notes"]
        self.assertEqual([n for n in after if n["start"] < 16], [n for n in before if n["start"] < 16])
        self.assertTrue([n for n in after if n["start"] >= 16])
        self.assertIn("rewrote", take.lines[-1])

    def test_a_second_part_on_request_says_it_doubles(self):
        take = take_of(take_of(F.MINOR, "add a melody").song, "hum a topline over the lead")
        leads = [t for t in take.song["tracks"] if S.track_role(t) == "melody"]
        self.assertEqual(len(leads), 2)
        self.assertIn("doubling", take.lines[-1])
        self.assertGreater(min(n["pitch"] for n in leads[1]["notes"]), min(n["pitch"] for n in leads[0]["notes"]))

    def test_the_key_and_chords_hold_across_takes(self):
        bare = {"bpm": 100, "lengthBars": 8, "tracks": [
            {"name": "bass", "source": {"kind": "faust", "id": "bass_warm"}, "gainDb": -8,
             "notes": [{"start": b * 4.0, "len": 3.5, "pitch": p, "vel": 0.8} for b, p in enumerate([45, 45, 41, 43] * 2)]}]}
        first = take_of(bare, "add chords", "pop")
        self.assertTrue(first.song.get("key") and first.song.get("chords"))
        key = T.parse_key(first.song["key"])
        second = take_of(first.song, "add a pad", "pop")
        self.assertEqual(second.song["key"], first.song["key"])
        tonic = T.diatonic_triad(key[0], key[1], 0)
        pad = next(t for t in second.song["tracks"] if S.track_role(t) == "pad")
        first_chord = sorted({n["pitch"] % 12 for n in pad["notes"] if n["start"] == 0})
        self.assertEqual(first_chord, T.chord_pcs(tonic))
        for n in pad["notes"]:
            self.assertIn(n["pitch"] % 12, T.scale_pcs(*key))


class KeptTakes(unittest.TestCase):
    def test_the_key_holds_across_two_kept_takes(self):
        d = tempfile.mkdtemp(prefix="vesk-kept-")
        try:
            root = os.path.join(d, "payload")
            os.makedirs(os.path.join(root, "songs"))
            os.symlink(os.path.join(F.SOURCE_ROOT, "instruments"), os.path.join(root, "instruments"))
            x = protocol.Exchange(root, os.path.join(d, "ipc"))
            song_path = os.path.join(root, "songs", "bare.json")
            # an A-minor bass line and nothing that names the key
            S.save_song({"bpm": 100, "lengthBars": 8, "tracks": [
                {"name": "bass", "source": {"kind": "faust", "id": "bass_warm"}, "gainDb": -8,
                 "notes": [{"start": b * 4.0, "len": 3.5, "pitch": p, "vel": 0.8}
                           for b, p in enumerate([45, 45, 41, 43, 45, 48, 41, 40])]}]}, song_path)
            os.chmod(song_path, 0o644)

            def send(req):
                with open(os.path.join(x.ipc, "request.json"), "w") as f:
                    f.write(json.dumps(dict({"id": 1, "conv": "main", "song": "bare"}, **req)))
                R.Producer(x, mock=True).handle(x.claim())
            keys = []
            for text in ("add chords", "add a pad"):
                send({"type": "prompt", "text": text})
                send({"type": "accept"})
                song = S.load_song(song_path)
                keys.append(song.get("key"))
            self.assertEqual(keys[0], keys[1])
            # the written chords cover every bar, so they are never read as a short loop
            self.assertEqual(sorted({int(c["bar"]) for c in song["chords"]}), list(range(1, 9)))
            key = T.parse_key(keys[0])
            self.assertEqual(key, (9, "minor"))
            self.assertEqual(stat.S_IMODE(os.stat(song_path).st_mode), 0o644)
            for t in song["tracks"]:
                if t["name"] in ("keys", "pad"):
                    self.assertTrue(all(n["pitch"] % 12 in T.scale_pcs(*key) for n in t["notes"]), t["name"])
                    tonic = {n["pitch"] % 12 for n in t["notes"] if n["start"] == 0}
                    self.assertEqual(sorted(tonic), T.chord_pcs(T.diatonic_triad(9, "minor", 0)), t["name"])
            with open(song_path) as f:
                self.assertNotIn(".0,", f.read())
        finally:
            shutil.rmtree(d)


class Density(unittest.TestCase):
    SONG = {"bpm": 124, "lengthBars": 8, "key": "A minor",
            "tracks": [{"name": "keys", "source": {"kind": "faust", "id": "rhodes"}, "notes": []}]}

    def test_four_on_the_floor_busier_and_sparser(self):
        for genre in ("house", "techno", "disco"):
            with self.subTest(genre=genre):
                base = take_of(self.SONG, "add drums", genre).song
                kick0 = next(t for t in base["tracks"] if t["name"] == "kick")["notes"]
                busy = take_of(base, "make it busier", genre).song
                kick = next(t for t in busy["tracks"] if t["name"] == "kick")["notes"]
                # one pickup kick per four-bar phrase, nothing scattered
                self.assertEqual(len(kick) - len(kick0), 2)
                self.assertTrue({n["start"] for n in kick0} <= {n["start"] for n in kick})
                hat = next(t for t in busy["tracks"] if t["name"] == "hat")["notes"]
                self.assertTrue(steps(hat, busy) & {1, 3, 5, 7, 9, 11, 13, 15}, "no sixteenth hats")
                snare = next((t for t in busy["tracks"] if t["name"] in ("snare", "clap")), None)
                self.assertTrue(any(n["vel"] < 0.3 for n in snare["notes"]), "no ghost notes")
                sparse = take_of(busy, "make it sparser", genre).song
                for t in sparse["tracks"]:
                    if t["name"] == "kick":
                        self.assertEqual({0, 4, 8, 12} & steps(t["notes"], sparse), {0, 4, 8, 12})
                    if t["name"] == "open hat":
                        self.assertEqual(steps(t["notes"], sparse), {2, 6, 10, 14}, "off-beat open hats dropped")
                    if t["name"] == "hat":
                        self.assertFalse(steps(t["notes"], sparse) & {1, 3, 5, 7, 9, 11, 13, 15}, "sixteenths kept")

    def test_bass_and_hats_on_different_steps(self):
        # disco's closed hats keep the beat with its octave bass, by the style
        for genre in ("house", "techno"):
            with self.subTest(genre=genre):
                song = take_of(self.SONG, "add drums and bass", genre).song
                bass = steps(next(t for t in song["tracks"] if t["name"] == "bass")["notes"], song)
                hats = set()
                for t in song["tracks"]:
                    if t["name"] in ("hat", "open hat"):
                        hats |= steps(t["notes"], song)
                self.assertFalse(bass & hats, f"bass {sorted(bass)} hats {sorted(hats)}")
                stabs = steps(take_of(song, "add chords", genre).track("keys")["notes"], song)
                self.assertFalse(stabs & hats, f"stabs {sorted(stabs)} hats {sorted(hats)}")

    def test_swing_moves_the_way_asked(self):
        song = dict(F.song(F.MINOR), swing={"grid": "16th", "amount": 0.58})
        for text, sign in (("less swing", -1), ("more swing", 1), ("a lot less swing", -1)):
            with self.subTest(text=text):
                amount = take_of(song, text).song["swing"]["amount"]
                self.assertEqual((amount > 0.58) - (amount < 0.58), sign)


class Arrangement(unittest.TestCase):
    def test_new_song_sections_differ(self):
        song = take_of(F.MINOR, "a new house track", "house").song
        secs = P.sections(song)
        self.assertEqual([s[0] for s in secs], ["intro", "groove", "build", "drop", "breakdown", "build", "drop", "outro"])

        def playing(name):
            out = set()
            for sn, b0, b1 in secs:
                if sn == name:
                    a, b = S.bar_start(song, b0), S.bar_start(song, b1)
                    out |= {t["name"] for t in song["tracks"] if any(a <= n["start"] < b for n in t["notes"])}
            return out
        self.assertLess(len(playing("intro")), len(playing("drop")))
        self.assertLess(len(playing("outro")), len(playing("drop")))
        self.assertNotIn("kick", playing("breakdown"))
        self.assertNotIn("lead", playing("intro"))
        self.assertNotIn("lead", playing("groove"))
        self.assertIn("bass", playing("groove"))

    def test_new_songs_have_a_form_a_length_and_parts_of_their_genre(self):
        # (ask, genre, bpm, meter, roles that must not play, voices that must play)
        table = [
            ("drum and bass at 174", "dnb", 174, 4, set(), set()),
            ("a pop song in G major", "pop", 108, 4, set(), set()),
            ("a sad piano ballad", "ballad", 72, 4, {"hat", "open hat", "shaker", "ride", "clap"}, {"jazz_piano", "brush_snare"}),
            ("a waltz", "waltz", 150, 3, set(), set()),
            ("trap beat at 140 with heavy 808s", "trap", 140, 4, set(), {"sub_808_slide", "kick_808"}),
            ("an ambient piece, no drums", "ambient", 70, 4, {"kick", "shaker"}, set()),
            ("jazz trio, swinging, 160", "jazz", 160, 4, {"pad", "melody"}, {"upright_bass"}),
            ("a reggae tune", "reggae", 76, 4, set(), set()),
            ("bossa nova", "bossa", 128, 4, set(), set()),
            ("a house track at 126, 48 bars", "house", 126, 4, set(), set()),
        ]
        for text, genre, bpm, meter, absent, present in table:
            with self.subTest(text=text):
                take = take_of(TEMPLATE, text)
                song = take.song
                self.assertEqual(take.genre, genre)
                self.assertEqual(song["bpm"], bpm)
                minutes = S.total_beats(song) / song["bpm"]
                if "48 bars" in text:
                    self.assertEqual(S.length_bars(song), 48)
                else:
                    self.assertTrue(2.0 <= minutes <= 4.0, f"{minutes:.2f} minutes")
                self.assertEqual(S.bar_len_at(song, 0), meter)
                roles = {S.track_role(t) for t in song["tracks"] if t["notes"]}
                self.assertFalse(roles & absent, roles)
                self.assertTrue(present <= {S.source_id(t) for t in song["tracks"]}, present)
                # sections are whole phrases and the same name never runs past 16 bars
                secs = P.sections(song)
                self.assertTrue(all((b1 - b0) % 4 == 0 and b1 - b0 <= 16 for _, b0, b1 in secs), secs)
                lead = next((t for t in song["tracks"] if S.track_role(t) == "melody" and t["notes"]), None)
                if lead is not None:
                    rhythms = set()
                    for bar in range(S.length_bars(song)):
                        a, b = S.bar_start(song, bar), S.bar_start(song, bar + 1)
                        r = tuple(round(n["start"] - a, 3) for n in lead["notes"] if a <= n["start"] < b)
                        if r:
                            rhythms.add(r)
                    self.assertGreaterEqual(len(rhythms), 4, "the lead's phrases are one bar pair")
                # no part doubles another: a pad sounds no keys pitch at the same time
                keys = [n for t in song["tracks"] if S.track_role(t) == "chords" for n in t["notes"]]
                pads = [n for t in song["tracks"] if S.track_role(t) == "pad" for n in t["notes"]]
                doubled = [p for p in pads if any(k["pitch"] == p["pitch"] and k["start"] < p["start"] + p["len"]
                                                  and p["start"] < k["start"] + k["len"] for k in keys)]
                self.assertLess(len(doubled), max(1, len(pads)) * 0.1)

    def test_each_genre_has_a_form_of_its_own_that_lasts_two_to_four_minutes(self):
        from producer import genres as G
        forms = {}
        for genre, gen in G.GENRES.items():
            with self.subTest(genre=genre):
                meter = gen.get("meter", 4)
                form = E.song_form(genre, gen["bpm"], meter)
                bars = sum(b for _, b in form)
                self.assertTrue(120 <= bars * meter * 60.0 / gen["bpm"] <= 240, (bars, form))
                self.assertTrue(all(b % 4 == 0 and b <= 16 for _, b in form), form)
                self.assertTrue(all(a[0] != b[0] for a, b in zip(form, form[1:])), "a name runs on")
                forms[genre] = form
        self.assertGreaterEqual(len({tuple(f) for f in forms.values()}), 14)
        names = lambda g: [n for n, _ in forms[g]]
        # the tune in two strains and a solo for the bossa and the waltz, a head for jazz
        for g in ("bossa", "waltz"):
            self.assertTrue({"verse", "chorus", "solo"} <= set(names(g)), forms[g])
        self.assertEqual(names("jazz")[1], "head")
        self.assertIn("solo", names("jazz"))
        # a club track opens and closes long for the mix; a ballad opens short and ends on a chorus
        self.assertGreaterEqual(dict(forms["house"])["intro"], 16)
        self.assertGreaterEqual(forms["house"][-1][1], 16)
        self.assertLess(forms["ballad"][0][1], forms["house"][0][1])
        self.assertEqual(names("ballad")[-2:], ["chorus", "outro"])
        # a tempo far from the genre's keeps the song in two to four minutes
        for genre, bpm in (("ballad", 40), ("ballad", 200), ("jazz", 240), ("house", 90)):
            with self.subTest(genre=genre, bpm=bpm):
                form = E.song_form(genre, bpm)
                self.assertTrue(120 <= sum(b for _, b in form) * 4 * 60.0 / bpm <= 240, form)
                self.assertTrue(all(b % 4 == 0 and b <= 16 for _, b in form), form)
        # a length asked is the length given, the form fitted to it in whole phrases
        for genre, bars in (("house", 48), ("pop", 16), ("bossa", 200), ("jazz", 30), ("trap", 6)):
            with self.subTest(genre=genre, bars=bars):
                form = E.song_form(genre, 120, bars=bars)
                self.assertEqual(sum(b for _, b in form), bars, form)
                self.assertTrue(all(b % 4 == 0 and b <= 16 for _, b in form[:-1]), form)
                self.assertTrue(all(a[0] != b[0] for a, b in zip(form, form[1:])), form)

    def test_a_solo_section_is_a_busier_line_and_the_ballad_s_drums_wait_for_the_chorus(self):
        song = take_of(TEMPLATE, "bossa nova").song
        secs = P.sections(song)
        lead = next(t for t in song["tracks"] if S.track_role(t) == "melody")
        notes_in = lambda name: sum(1 for sn, b0, b1 in secs if sn == name for n in lead["notes"]
                                    if S.bar_start(song, b0) <= n["start"] < S.bar_start(song, b1)) / \
            sum(b1 - b0 for sn, b0, b1 in secs if sn == name)
        self.assertGreater(notes_in("solo"), 1.2 * notes_in("verse"))
        ballad = take_of(TEMPLATE, "a sad piano ballad").song
        first = next(b0 for sn, b0, _ in P.sections(ballad) if sn == "chorus")
        drums = [n for t in ballad["tracks"] if S.is_drum_track(t) for n in t["notes"]]
        self.assertTrue(drums)
        self.assertTrue(all(n["start"] >= S.bar_start(ballad, first) for n in drums))
        self.assertTrue(all(n["vel"] <= 0.65 for n in drums), max(n["vel"] for n in drums))

    def test_drums_in_three_play_every_beat_and_busier_stays_straight(self):
        for genre in ("pop", "rock", "house"):
            with self.subTest(genre=genre):
                song = take_of(F.WALTZ, "add drums", genre).song
                hits = {}
                for t in song["tracks"]:
                    if S.is_drum_track(t):
                        for n in t["notes"]:
                            hits.setdefault(round(n["start"] % 3, 3), set()).add(S.track_role(t))
                for beat in (0.0, 1.0, 2.0):
                    self.assertIn(beat, hits, f"no hit on beat {beat + 1} of three")
                self.assertIn("kick", hits[0.0])
        straight = F.song(F.MINOR)
        straight["tracks"].append({"name": "hat", "source": {"kind": "faust", "id": "hat"}, "gainDb": -12,
                                   "notes": [{"start": b * 0.5, "len": 0.1, "pitch": 42, "vel": 0.6} for b in range(64)]})
        busier = take_of(straight, "make the hat busier", "hiphop").track("hat")["notes"]
        self.assertGreater(len(busier), 64)
        self.assertTrue(all(abs(n["start"] * 4 - round(n["start"] * 4)) < 1e-6 for n in busier), "busier swung a straight part")

    def test_pad_is_voiced_apart_from_the_keys(self):
        song = take_of(F.MINOR, "add a pad").song
        keys = next(t for t in song["tracks"] if t["name"] == "keys")["notes"]
        pad = next(t for t in song["tracks"] if t["name"] == "pad")["notes"]
        for bar in range(8):
            k = {n["pitch"] for n in keys if n["start"] == bar * 4}
            p = {n["pitch"] for n in pad if n["start"] == bar * 4}
            self.assertTrue(p and p != k, f"bar {bar + 1}: pad {sorted(p)} keys {sorted(k)}")
            self.assertGreater(max(p) - min(p), 12, "pad voicing not open")

    def test_melody_states_its_motif_and_answers_it(self):
        for seed in range(4):
            with self.subTest(seed=seed):
                lead = take_of(F.MINOR, "add a melody", seed=seed).track("lead")["notes"]

                def shape(bar):
                    ns = sorted((n for n in lead if bar * 4 <= n["start"] < bar * 4 + 4), key=lambda n: n["start"])
                    return [round(n["start"] - bar * 4, 3) for n in ns], [b["pitch"] - a["pitch"] for a, b in zip(ns, ns[1:])]
                for phrase in (0, 4):
                    r0, _ = shape(phrase)
                    r1, _ = shape(phrase + 1)
                    r3, _ = shape(phrase + 3)
                    self.assertEqual(r0, r1, "the motif's rhythm is not repeated")
                    self.assertNotEqual(r0, r3, "the phrase does not answer")
                self.assertEqual(shape(0)[0], shape(4)[0])


class GuardRails(unittest.TestCase):
    def test_guard_rails(self):
        demo = S.load_song(os.path.join(F.SOURCE_ROOT, "songs", "demo_track.json"))
        # transpose: pitches come back by octaves into the part's range
        t = take_of(demo, "transpose up 24").song
        for trk in t["tracks"]:
            if not S.is_drum_track(trk):
                lo, hi = E.ROLE_RANGE[S.track_role(trk)]
                self.assertTrue(all(lo <= n["pitch"] <= hi for n in trk["notes"]), trk["name"])
                base = next(x for x in demo["tracks"] if x["name"] == trk["name"])
                self.assertTrue(all((b["pitch"] + 24 - a["pitch"]) % 12 == 0 for a, b in zip(trk["notes"], base["notes"])))
        # shorter: sections, tempo points, chords and the fade end with the song
        t = take_of(demo, "make it 16 bars").song
        end = S.total_beats(t)
        self.assertTrue(all(s["startBar"] < 16 for s in t["sections"]))
        self.assertTrue(all(p["bar"] < 16 for p in t["tempoMap"]))
        self.assertTrue(all(c["bar"] <= 16 for c in t["chords"]))
        pts = t["automation"][0]["points"]
        self.assertTrue(all(p["beat"] <= end for p in pts))
        self.assertEqual(pts[-1]["beat"], end)
        self.assertLess(pts[-1]["v"], pts[-2]["v"])
        # longer: new bars go in before the outro, which stays at the end with its fade
        t = take_of(demo, "make it 48 bars").song
        self.assertEqual(P.sections(t)[-1][0:3], ("outro", 46, 48))
        self.assertEqual(t["automation"][0]["points"][-1]["beat"], S.total_beats(t))
        kicks = [n["start"] for n in next(x for x in t["tracks"] if x["name"] == "kick")["notes"]]
        self.assertGreater(len([s for s in kicks if 30 * 4 <= s < 46 * 4]), 16)
        # "write a chorus" is a section
        t = take_of(demo, "write a chorus").song
        self.assertEqual(S.length_bars(t), 40)
        self.assertIn({"name": "chorus", "startBar": 30}, t["sections"])
        chorus_fx = lambda song: sum(f.get("id") == "fx_chorus" for x in song["tracks"] for f in x.get("fx", []))
        self.assertEqual(chorus_fx(t), chorus_fx(demo))


class Files(unittest.TestCase):
    def test_song_file_keeps_its_mode_and_its_integers(self):
        d = tempfile.mkdtemp(prefix="vesk-files-")
        try:
            path = os.path.join(d, "s.json")
            with open(path, "w") as f:
                f.write("{}")
            os.chmod(path, 0o644)
            song = {"bpm": 120.0, "lengthBars": 32, "tracks": [{"name": "k", "notes": [{"start": 4.0, "len": 0.5, "pitch": 36}]}]}
            S.save_song(song, path)
            self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o644)
            with open(path) as f:
                text = f.read()
            self.assertIn('"lengthBars": 32,', text)
            self.assertIn('"bpm": 120,', text)
            self.assertIn('"start": 4,', text)
            self.assertIn('"len": 0.5,', text)
            new = os.path.join(d, "n.json")
            S.save_song(song, new)
            umask = os.umask(0)
            os.umask(umask)
            self.assertEqual(stat.S_IMODE(os.stat(new).st_mode), 0o666 & ~umask)
        finally:
            shutil.rmtree(d)


class Speed(unittest.TestCase):
    def test_bar_lookups_stay_linear(self):
        song = {"bpm": 120, "lengthBars": 64, "meterMap": [{"bar": 0, "num": 4, "den": 4}, {"bar": 32, "num": 3, "den": 4}],
                "key": "C major",
                "tracks": [{"name": f"keys {k}", "source": {"kind": "faust", "id": "rhodes"},
                            "notes": [{"start": float(b * 2 + k % 2), "len": 1.0, "pitch": 60 + (k + b) % 12, "vel": 0.7}
                                      for b in range(110)]} for k in range(10)]}
        S.LOOKUPS[0] = 0
        S.GRID_BUILDS[0] = 0
        S._GRIDS.clear()
        S._BY_MAP.clear()
        take = take_of(song, "add a bass line, then add drums, then add a melody")
        notes = sum(len(t["notes"]) for t in take.song["tracks"])
        self.assertEqual(len(take.song["tracks"]), 10 + 1 + len(R.G.GENRES["pop"]["drums"]) + 1)
        self.assertLessEqual(S.GRID_BUILDS[0], 1)
        self.assertLess(S.LOOKUPS[0], 6 * notes + 40 * 64, (S.LOOKUPS[0], notes))


class ExampleAsks(unittest.TestCase):
    ASKS = ["add a bass line", "make it busier", "a new house track", "hum a topline over the lead",
            "tighten the mix - kick and bass are fighting", "make a track in the genre of this song, full arrangement",
            "finish this song: arrange it, add transitions and mix it", "remove everything"]

    def test_every_example_ask_yields_a_take_and_an_empty_take_is_refused(self):
        d = tempfile.mkdtemp(prefix="vesk-asks-")
        try:
            root = os.path.join(d, "payload")
            os.makedirs(os.path.join(root, "songs"))
            os.symlink(os.path.join(F.SOURCE_ROOT, "instruments"), os.path.join(root, "instruments"))
            x = protocol.Exchange(root, os.path.join(d, "ipc"))
            shutil.copy(os.path.join(F.SOURCE_ROOT, "songs", "demo_track.json"), os.path.join(root, "songs", "demo.json"))
            events = os.path.join(x.ipc, "events.jsonl")
            # and the examples the producer itself gives when it did not understand
            said = [q for q in re.findall(r'"([^"]+)"', U.CAPABILITIES)]
            self.assertGreaterEqual(len(said), 5)
            said += sorted(set(U.NEAREST.values()))
            with open(os.path.join(root, "songs", "demo.json"), "rb") as f:
                before = f.read()
            for text in self.ASKS + said:
                with self.subTest(text=text):
                    with open(os.path.join(x.ipc, "request.json"), "w") as f:
                        f.write(json.dumps({"id": 1, "type": "prompt", "conv": "main", "text": text, "song": "demo"}))
                    start = os.path.getsize(events) if os.path.exists(events) else 0
                    R.Producer(x, mock=True).handle(x.claim())
                    with open(events) as f:
                        f.seek(start)
                        got = [json.loads(line) for line in f]
                    kinds = [e["kind"] for e in got]
                    take = os.path.join(root, "songs", "_prop_demo.json")
                    self.assertFalse(any("didn't understand" in e.get("text", "") for e in got), text)
                    if text == "remove everything":
                        self.assertNotIn("proposal", kinds)
                        self.assertTrue(any("no tracks" in e.get("text", "") for e in got))
                    elif U.parse(text, S.load_song(os.path.join(root, "songs", "demo.json")))[0].kind == "make_song":
                        # a new song asked on a song that plays goes into a song of its own
                        self.assertNotIn("proposal", kinds)
                        line = next(e["text"] for e in got if e["kind"] == "activity")
                        stem = re.search(r"started one beside this: '([^']+)'", line).group(1)
                        self.assertTrue(S.load_song(os.path.join(root, "songs", stem + ".json"))["tracks"])
                        with open(os.path.join(root, "songs", "demo.json"), "rb") as f:
                            self.assertEqual(f.read(), before)
                    elif "proposal" not in kinds:
                        # no take: the answer says why in words (a part that is missing, nothing to change)
                        self.assertTrue(any(e["kind"] == "activity" and len(e.get("text", "")) > 20 for e in got), text)
                        self.assertNotIn(text, ("add a bass line", "make it busier", "hum a topline over the lead"))
                    else:
                        self.assertIn("proposal", kinds, [e.get("text") for e in got])
                        self.assertTrue(S.load_song(take)["tracks"])
                        os.unlink(take)
        finally:
            shutil.rmtree(d)


if __name__ == "__main__":
    unittest.main()
