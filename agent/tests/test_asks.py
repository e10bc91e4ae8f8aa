"""Plain asks as a musician says them, on a small band song: what each one is understood
as, where the edit lands (a section, bar range or part bounds it), the harmony of a key
change, arrangement in place and parts added beside what plays."""
import json
import random
import re
import unittest

import fixtures as F
from producer import edits as E
from producer import parts as P
from producer import runner as R
from producer import songdoc as S
from producer import theory as T
from producer import understand as U

VOICES = R.available_voices(F.SOURCE_ROOT)


def take_of(song, text, genre="pop", seed=3):
    take = E.Take(F.song(song), genre, random.Random(seed), VOICES)
    for op in U.parse(text, take.song):
        R.apply_op(take, op)
    return take


def notes_in(track, b0, b1, song):
    a, b = S.bar_start(song, b0), S.bar_start(song, b1)
    return [n for n in track["notes"] if a - 1e-9 <= n["start"] < b - 1e-9]


def by_name(song):
    return {t["name"]: t for t in song["tracks"]}


class Understanding(unittest.TestCase):
    def test_plain_asks_map_to_what_a_musician_means(self):
        band = F.song(F.BAND)
        verse, chorus = [(4, 8)], [(8, 12)]
        # ask -> [(kind, args that must match)] in order
        table = [
            ("the bass is too loud", [("gain", {"names": ["bass"], "delta": -3.0})]),
            ("I can't hear the lead", [("gain", {"names": ["lead"], "delta": 3.0})]),
            ("swap the keys for a piano", [("revoice", {"names": ["keys"], "voice": "jazz_piano"})]),
            ("make the verses more minimal", [("density", {"factor": 0.5, "range": verse})]),
            ("make the chorus hit harder", [("energy", {"up": True, "range": chorus})]),
            ("make it hit harder", [("energy", {"up": True})]),
            ("make the kick hit harder", [("punch", {"names": ["kick"]})]),
            ("make the lead bigger", [("gain", {"names": ["lead"], "delta": 2.0})]),
            ("end on a big chord", [("end_chord", {})]),
            ("make it sadder", [("mood", {"mood": "sad"})]),
            ("half-time feel", [("halftime", {})]),
            ("make it sound like a live band", [("humanize", {"names": S.track_names(band)})]),
            ("add a counter melody", [("counter", {})]),
            ("give the bass more movement", [("movement", {"names": ["bass"]})]),
            ("more swing on the hats", [("swing_notes", {"names": ["hats"]})]),
            ("add a build-up before the chorus", [("buildup", {"target": "chorus"})]),
            ("add a breakdown in the middle", [("section", {"name": "breakdown", "at": "middle"})]),
            ("strip it back to just drums and bass for 8 bars", [("strip", {"keep": ["drums", "bass"], "bars": 8})]),
            ("make the hats quieter and pan them right",
             [("gain", {"names": ["hats"], "delta": -3.0}), ("pan", {"names": ["hats"], "value": 0.4})]),
            ("trap beat at 140 with heavy 808s", [("make_song", {"genre": "trap", "bpm": 140.0})]),
            ("jazz trio, swinging, 160", [("make_song", {"genre": "jazz", "bpm": 160.0, "swing": True})]),
            ("an ambient piece, no drums", [("make_song", {"genre": "ambient", "skip": ["drums"]})]),
            ("a bossa nova", [("make_song", {"genre": "bossa"})]),
            ("transpose up 200", [("refuse", {})]),
            ("make it 140", [("tempo", {"bpm": 140.0})]),
            ("speed it up to 132", [("tempo", {"bpm": 132.0})]),
            ("make it 48 bars", [("bars", {"bars": 48})]),
            ("make the strings louder", [("missing", {})]),
            # a named section's length is that section's, a change by some BPM is relative, intervals by name
            ("make the intro 8 bars", [("section_length", {"to": 8, "range": [(0, 4)]})]),
            ("make the chorus 8 bars long", [("section_length", {"to": 8, "range": chorus})]),
            ("drop the tempo by 10 bpm", [("tempo_by", {"delta": -10.0})]),
            ("slow it down by 10 bpm", [("tempo_by", {"delta": -10.0})]),
            ("speed up by 5 bpm", [("tempo_by", {"delta": 5.0})]),
            ("slow it down to 90 bpm", [("tempo", {"bpm": 90.0})]),
            ("make it 10% faster", [("tempo_rel", {"factor": 1.1})]),
            ("transpose down a fifth", [("transpose", {"semis": -7, "names": None})]),
            ("transpose up a fourth", [("transpose", {"semis": 5})]),
            ("transpose down a minor third", [("transpose", {"semis": -3})]),
            ("transpose up two octaves", [("transpose", {"semis": 24})]),
            ("transpose up 2", [("transpose", {"semis": 2})]),
            ("make the bass an octave lower", [("transpose", {"semis": -12, "names": ["bass"]})]),
            ("make the bass an octave higher", [("transpose", {"semis": 12, "names": ["bass"]})]),
            # "X and Y" with one verb is two asks when each half says what its part becomes
            ("make the bass louder and the keys quieter",
             [("gain", {"names": ["bass"], "delta": 3.0}), ("gain", {"names": ["keys"], "delta": -3.0})]),
            ("make the kick louder, the snare quieter",
             [("gain", {"names": ["kick"], "delta": 3.0}), ("gain", {"names": ["snare"], "delta": -3.0})]),
            ("pan the keys left and the lead right",
             [("pan", {"names": ["keys"], "value": -0.4}), ("pan", {"names": ["lead"], "value": 0.4})]),
            ("make it darker and slower", [("tone", {"up": False}), ("tempo_rel", {})]),
            ("make the intro thinner and the chorus bigger",
             [("density", {"factor": 0.5, "range": [(0, 4)]}), ("energy", {"up": True, "range": chorus})]),
            ("add drums and bass", [("add_drums", {}), ("add_part", {"role": "bass"})]),
            ("make the drums and bass louder", [("gain", {"names": ["kick", "snare", "hats", "bass"], "delta": 3.0})]),
            # a level or mute in some bars is played in those bars
            ("make the drums louder in the chorus",
             [("scoped_gain", {"names": ["kick", "snare", "hats"], "delta": 3.0, "range": chorus})]),
            ("bars 9-12 louder", [("scoped_gain", {"names": None, "delta": 3.0, "range": chorus})]),
            ("mute the keys in the intro", [("clear", {"names": ["keys"], "range": [(0, 4)]})]),
            ("no drums in the intro", [("clear", {"names": ["kick", "snare", "hats"], "range": [(0, 4)]})]),
            ("take the drums out of the intro", [("clear", {"names": ["kick", "snare", "hats"], "range": [(0, 4)]})]),
            ("mute the keys", [("mute", {"names": ["keys"], "on": True})]),
            ("add a fill before the chorus", [("fill", {"target": "chorus"})]),
            ("add a saxophone solo in the chorus", [("solo", {"voice": "sax_reed", "range": chorus})]),
            ("add a saxophone solo in the bridge", [("refuse", {})]),
            # plain words for what it can do
            ("make it minor", [("key", {"root": 0, "mode": "minor"})]),
            ("make it major", [("key", {"root": 0, "mode": "major"})]),
            ("make it shorter", [("bars", {"bars": 12})]),
            ("make it 2 minutes long", [("bars", {"bars": 48})]),
            ("it feels too busy", [("density", {"factor": 0.6})]),
            ("cut the keys", [("remove", {"names": ["keys"]})]),
            ("cut the pad", [("missing", {"what": "pad"})]),
            ("aggressive", [("energy", {"up": True}), ("fx", {"fx": "fx_saturate"})]),
            ("dreamy", [("fx", {"names": ["keys", "lead"], "fx": "fx_reverb"}), ("energy", {"up": False})]),
            ("make the outro fade", [("fade", {"which": "out", "bars": 4})]),
            ("make the snare hit on 2 and 4", [("backbeat", {"role": "snare"})]),
            # a feel is no tempo; amounts are obeyed; a double is a part beside the one it doubles
            ("double time", [("doubletime", {})]),
            ("double the tempo", [("tempo_rel", {"factor": 2.0})]),
            ("make it 25% busier", [("density", {"factor": 1.25})]),
            ("double the lead an octave up", [("double_part", {"names": ["lead"], "semis": 12})]),
        ]
        for text, want in table:
            with self.subTest(text=text):
                ops = U.parse(text, band)
                self.assertEqual([o.kind for o in ops], [k for k, _ in want], ops)
                for op, (_, args) in zip(ops, want):
                    for k, v in args.items():
                        self.assertEqual(op.args.get(k), v, (k, op))

    def test_asks_it_cannot_map_are_answered_by_name(self):
        band = F.song(F.BAND)
        for text in ("undo the last change", "go back"):
            self.assertTrue(U.asks_undo(text), text)
        self.assertIn("PASS", U.UNDO_TEXT)
        for text in ("haz la batería más fuerte", "mach das Schlagzeug lauter bitte", "让鼓声更大",
                     "rendi la batteria più forte", "aggiungi un basso per favore", "deixe a bateria mais alta",
                     "adicione um baixo"):
            self.assertTrue(U.foreign(text), text)
        for text in ("make the drums louder", "add a bass line", "une", "make it bigger", "make a piano ballad",
                     "add a bass", "a new bossa nova"):
            self.assertFalse(U.foreign(text), text)
        # (ask, words it did not understand, a word the first nearest ask names)
        table = [("sing me a sea shanty", {"sea", "shanty"}, "melody"),
                 ("make the lead glitter", {"glitter"}, "brighter"),
                 ("make the kick wobble", {"wobble"}, "movement")]
        for text, unknown, near_word in table:
            with self.subTest(text=text):
                self.assertEqual(U.parse(text, band), [])
                got, near = U.explain_unknown(text, band)
                self.assertTrue(unknown <= set(got), got)
                self.assertTrue(1 <= len(near) <= 3, near)
                self.assertIn(near_word, near[0])
                # only things near the ask: never a stock list
                self.assertFalse({"make the chorus hit harder", "the bass is too loud", "end on a big chord"} & set(near), near)
                # every offer is an ask the producer does understand
                for n in near:
                    self.assertTrue(U.parse(n, band), n)


class Scope(unittest.TestCase):
    def test_a_named_section_or_part_bounds_the_edit(self):
        band = F.song(F.BAND)
        # (ask, tracks allowed to change, bars allowed to change)
        table = [("make the intro thinner", None, (0, 4)),
                 ("make the chorus hit harder", None, (8, 12)),
                 ("more swing on the hats", {"hats"}, (0, 16)),
                 ("humanize the lead in bars 5-8", {"lead"}, (4, 8)),
                 ("make the drums louder in the chorus", {"kick", "snare", "hats"}, (8, 12)),
                 ("bars 9-12 quieter", None, (8, 12)),
                 ("mute the keys in the intro", {"keys"}, (0, 4)),
                 ("no drums in the intro", {"kick", "snare", "hats"}, (0, 4)),
                 ("make the second chorus bigger", None, (12, 16)),
                 ("make the first chorus quieter", None, (4, 8))]
        two = F.song(band)
        two["sections"] = [{"name": n, "startBar": b} for n, b in (("intro", 0), ("chorus", 4), ("verse", 8), ("chorus", 12))]
        for text, tracks, (b0, b1) in table:
            with self.subTest(text=text):
                song = two if "chorus" in text and re.search(r"first|second", text) else band
                take = take_of(song, text)
                self.assertEqual(S.length_bars(take.song), 16, "a section ask added bars")
                changed = False
                for name, t in by_name(take.song).items():
                    old = by_name(song).get(name)
                    if old is None:
                        continue
                    for a, b in ((0, b0), (b1, 16)):
                        self.assertEqual(json.dumps(notes_in(t, a, b, band)), json.dumps(notes_in(old, a, b, band)),
                                         f"{name} changed outside bars {b0 + 1}-{b1}")
                    if tracks is not None and name not in tracks:
                        self.assertEqual(t, old, f"{name} is not named")
                    changed |= t["notes"] != old["notes"]
                    # a level lane the take wrote holds the track's own level outside those bars
                    for lane in t.get("automation") or []:
                        for p in lane["points"]:
                            if not S.bar_start(song, b0) - 0.1 < p["beat"] < S.bar_start(song, b1):
                                self.assertAlmostEqual(p["v"], t["gainDb"], 2, (name, p))
                    self.assertEqual(t.get("gainDb"), old.get("gainDb"), f"{name}'s level moved for the whole song")
                    self.assertEqual(t.get("muted"), old.get("muted"))
                self.assertTrue(changed, "nothing changed")
                self.assertEqual(take.song["masterGainDb"], band["masterGainDb"])

    def test_swing_on_one_part_moves_its_off_beats_later(self):
        hats = by_name(take_of(F.BAND, "more swing on the hats").song)["hats"]["notes"]
        offs = [n["start"] % 1 for n in hats if n["start"] % 1 > 0.1]
        self.assertTrue(offs and all(o > 0.5 for o in offs))
        self.assertTrue(all(n["start"] % 1 == 0 for n in hats if n["start"] % 1 < 0.1))

    def test_strip_back_and_a_breakdown_in_the_middle(self):
        take = take_of(F.BAND, "strip it back to just drums and bass for 8 bars")
        song = take.song
        (b0, b1), = take.ranges()
        self.assertEqual(b1 - b0, 8)
        for t in song["tracks"]:
            inside = notes_in(t, b0, b1, song)
            if S.is_drum_track(t) or S.track_role(t) == "bass":
                self.assertTrue(inside, t["name"])
            else:
                self.assertEqual(inside, [], t["name"])
        house = take_of(F.BAND, "a new house track", "house").song
        for base in (F.BAND, house):
            with self.subTest(bars=S.length_bars(base)):
                song = take_of(base, "add a breakdown in the middle").song
                secs = P.sections(song)
                # the breakdowns that were there may have moved on by the bars put in
                grown = S.length_bars(song) - S.length_bars(base)
                old = [b for m, b, _ in P.sections(base) if m == "breakdown"]
                new = [i for i, (n, b0, _) in enumerate(secs) if n == "breakdown"
                       and b0 not in old and b0 - grown not in old]
                self.assertEqual(len(new), 1, secs)
                i = new[0]
                n = S.length_bars(song)
                self.assertTrue(n / 3 <= secs[i][1] <= 2 * n / 3, (secs[i], n))
                self.assertNotIn("breakdown", (secs[i - 1][0], secs[i + 1][0]), secs)
                self.assertNotEqual(secs[i + 1][0], "outro")
                self.assertNotEqual(secs[i - 1][0], "build", "a build leads into the section after it")

    def test_a_fill_plays_in_the_bar_before_the_chorus_and_adds_no_bars(self):
        band = F.song(F.BAND)
        song = take_of(band, "add a fill before the chorus").song
        self.assertEqual(S.length_bars(song), 16)
        new, old = by_name(song), by_name(band)
        run = [n for n in new["snare"]["notes"] if 30 <= n["start"] < 32]
        self.assertEqual([n["start"] for n in run], [30 + i * 0.25 for i in range(8)])
        self.assertLess(run[0]["vel"], run[-1]["vel"])
        self.assertEqual(notes_in(new["hats"], 7, 8, song), [n for n in notes_in(old["hats"], 7, 8, band) if n["start"] < 30])
        self.assertEqual([n["start"] for n in new["crash"]["notes"]], [32.0])
        for name in ("snare", "hats"):
            self.assertEqual(notes_in(new[name], 0, 7, song), notes_in(old[name], 0, 7, band))
            self.assertEqual(notes_in(new[name], 8, 16, song), notes_in(old[name], 8, 16, band))
        self.assertEqual(new["kick"], old["kick"])

    def test_the_snare_on_two_and_four_and_a_part_that_is_not_there(self):
        busy = F.song(F.BAND)
        by_name(busy)["snare"]["notes"] = [{"start": b * 0.5, "len": 0.25, "pitch": 38, "vel": 0.85} for b in range(128)]
        song = take_of(busy, "make the snare hit on 2 and 4").song
        starts = [n["start"] % 4 for n in by_name(song)["snare"]["notes"]]
        self.assertEqual(sorted(set(starts)), [1.0, 3.0])
        self.assertEqual(len(starts), 32)
        self.assertEqual(by_name(song)["kick"], by_name(F.BAND)["kick"])
        no_lead = F.song(F.BAND)
        no_lead["tracks"] = [t for t in no_lead["tracks"] if t["name"] != "lead"]
        take = take_of(no_lead, "make the lead glitter")
        self.assertEqual(take.song, no_lead)
        self.assertIn("no lead", take.lines[0])

    def test_double_time_amounts_and_doubles(self):
        band = F.song(F.BAND)
        song = take_of(band, "double time").song
        self.assertEqual(song["bpm"], band["bpm"])
        for name in ("kick", "snare"):
            old, new = by_name(band)[name]["notes"], by_name(song)[name]["notes"]
            self.assertEqual(len(new), 2 * len(old), name)
            self.assertEqual(sorted({n["start"] % 2 for n in new}), sorted({(n["start"] % 4) / 2 for n in old}), name)
        self.assertEqual(by_name(song)["keys"], by_name(band)["keys"])
        added = lambda text: sum(len(t["notes"]) for t in take_of(band, text).song["tracks"]) - \
            sum(len(t["notes"]) for t in band["tracks"])
        self.assertEqual(added("make it 25% busier") * 2, added("make it busier"))
        self.assertGreater(added("make it 25% busier"), 0)
        song = take_of(band, "double the lead an octave up").song
        lead, double = by_name(song)["lead"], song["tracks"][-1]
        self.assertEqual(lead, by_name(band)["lead"])
        self.assertEqual([(n["start"], n["pitch"] - 12) for n in double["notes"]], [(n["start"], n["pitch"]) for n in lead["notes"]])
        self.assertEqual(double["source"], lead["source"])
        self.assertLess(double["gainDb"], lead["gainDb"])

    def test_a_solo_is_a_new_part_in_its_section(self):
        band = F.song(F.BAND)
        song = take_of(band, "add a saxophone solo in the chorus").song
        self.assertEqual(S.length_bars(song), 16)
        solo = next(t for t in song["tracks"] if t["name"] not in by_name(band))
        self.assertEqual(solo["source"]["id"], "sax_reed")
        self.assertGreater(len(solo["notes"]), 8)
        self.assertTrue(all(32 <= n["start"] < 48 for n in solo["notes"]))
        lead, old = by_name(song)["lead"], by_name(band)["lead"]
        self.assertEqual(notes_in(lead, 8, 12, song), [], "the lead plays over the solo")
        self.assertEqual([n for n in lead["notes"] if not 32 <= n["start"] < 48],
                         [n for n in old["notes"] if not 32 <= n["start"] < 48])
        take = take_of(band, "add a saxophone solo in the bridge")
        self.assertEqual(take.song, band)
        self.assertIn("no bridge", take.lines[0])


class Harmony(unittest.TestCase):
    def test_a_key_change_keeps_each_chord_s_family_and_spells_it_in_the_key(self):
        minor = {"bpm": 100, "lengthBars": 4, "key": "D minor",
                 "chords": [{"bar": b + 1, "chord": c} for b, c in enumerate(["Dm", "C", "Bb", "A"])],
                 "tracks": [{"name": "keys", "source": {"kind": "faust", "id": "rhodes"}, "notes": [
                     {"start": b * 4.0, "len": 3.5, "pitch": p, "vel": 0.7}
                     for b, ch in enumerate([(62, 65, 69), (60, 64, 67), (58, 62, 65), (57, 61, 64)]) for p in ch]}]}
        # (ask, chords after, key after)
        table = [("change the key to E major", ["E", "D", "C#m", "B"], "E major"),
                 ("change the key to Bb major", ["Bb", "Ab", "Gm", "F"], "Bb major"),
                 ("change the key to G minor", ["Gm", "F", "Eb", "D"], "G minor")]
        for text, chords, key in table:
            with self.subTest(text=text):
                song = take_of(minor, text).song
                self.assertEqual([c["chord"] for c in song["chords"]], chords)
                self.assertEqual(song["key"], key)
                notes = song["tracks"][0]["notes"]
                for b, sym in enumerate(chords):
                    pcs = sorted({n["pitch"] % 12 for n in notes if b * 4 <= n["start"] < b * 4 + 4})
                    self.assertEqual(pcs, T.chord_pcs(T.parse_chord(sym)), f"bar {b + 1} is not {sym}")

    def test_absurd_transposes_are_refused(self):
        take = take_of(F.BAND, "transpose up 200")
        self.assertEqual(take.song, F.BAND)
        self.assertIn("semitones", take.lines[0])


class Arrangement(unittest.TestCase):
    def test_a_section_ask_changes_that_section_in_place(self):
        band = F.song(F.BAND)
        song = take_of(band, "make the chorus hit harder").song
        old, new = by_name(band), by_name(song)
        louder = [n["vel"] for n in notes_in(new["keys"], 8, 12, song)]
        self.assertGreater(sum(louder) / len(louder), 0.6 * 1.05)
        self.assertGreater(len(notes_in(new["hats"], 8, 12, song)), len(notes_in(old["hats"], 8, 12, band)))
        self.assertGreater(max(n["pitch"] for n in notes_in(new["keys"], 8, 12, song)), 69, "no layer an octave up")

    def test_a_build_up_rises_into_its_section(self):
        band = F.song(F.BAND)
        song = take_of(band, "add a build-up before the chorus").song
        self.assertEqual(S.length_bars(song), 16)
        snare = by_name(song)["snare"]
        per_bar = [len(notes_in(snare, b, b + 1, song)) for b in (6, 7)]
        self.assertLess(per_bar[0], per_bar[1], "the roll does not speed up")
        vels = [n["vel"] for n in notes_in(snare, 6, 8, song)]
        self.assertLess(vels[0], vels[-1], "the roll does not swell")
        self.assertIn("riser", by_name(song))
        # a beat of air before the hit
        self.assertEqual([n for n in by_name(song)["kick"]["notes"] if 31 <= n["start"] < 32], [])

    def test_lengthening_keeps_the_form_and_shortening_keeps_the_fade(self):
        for base in (F.BAND, take_of(F.BAND, "a new house track", "house").song):
            with self.subTest(bars=S.length_bars(base)):
                n = S.length_bars(base)
                song = take_of(base, f"make it {n * 2} bars").song
                self.assertEqual(S.length_bars(song), n * 2)
                secs = P.sections(song)
                self.assertEqual(secs[-1][0], "outro")
                self.assertNotIn(secs[-2][0], ("breakdown", "build", "intro"))
                run = 0
                for (a, b0, b1), prev in zip(secs, [None] + secs[:-1]):
                    run = run + (b1 - b0) if prev and prev[0] == a else b1 - b0
                    self.assertLessEqual(run, 16, f"{a} runs {run} bars")
        song = take_of(take_of(F.BAND, "fade out").song, "make it 8 bars").song
        pts = song["automation"][0]["points"]
        self.assertEqual(pts[-1]["beat"], S.total_beats(song))
        self.assertLess(pts[-1]["v"], pts[-2]["v"] - 20)
        self.assertEqual(P.sections(song)[-1][0], "outro")
        # a shorter song keeps its outro, and the section before it is a peak
        for genre, text in (("house", "a new house track"), ("pop", "a new pop song")):
            with self.subTest(genre=genre):
                base = take_of(F.BAND, text, genre).song
                self.assertGreater(S.length_bars(base), 64)
                song = take_of(base, "make it 64 bars", genre).song
                secs = P.sections(song)
                self.assertEqual(S.length_bars(song), 64)
                self.assertEqual((secs[-1][0], secs[-1][2] - secs[-1][1]), ("outro", P.sections(base)[-1][2] - P.sections(base)[-1][1]))
                self.assertIn(secs[-2][0], ("drop", "chorus"), secs)
                self.assertEqual(len(song["sections"]), len({s["startBar"] for s in song["sections"]}))
                run = 0
                for (a, b0, b1), prev in zip(secs, [None] + secs[:-1]):
                    run = run + (b1 - b0) if prev and prev[0] == a else b1 - b0
                    self.assertLessEqual(run, 16, f"{a} runs {run} bars")

    def test_a_section_made_longer_or_shorter_keeps_the_rest(self):
        band = F.song(F.BAND)
        # (ask, bars after, the sections' starts after)
        for text, bars, starts in (("make the chorus longer", 20, [0, 4, 8, 16]),
                                   ("make the verse 2 bars shorter", 14, [0, 4, 6, 10]),
                                   ("make the intro 8 bars", 20, [0, 8, 12, 16]),
                                   ("make the chorus 12 bars long", 24, [0, 4, 8, 20]),
                                   ("make the verse 2 bars", 14, [0, 4, 6, 10])):
            with self.subTest(text=text):
                song = take_of(band, text).song
                self.assertEqual(S.length_bars(song), bars)
                self.assertEqual([s["name"] for s in song["sections"]], ["intro", "verse", "chorus", "outro"])
                self.assertEqual([s["startBar"] for s in song["sections"]], starts)
                # the outro plays as it did, only later or earlier
                shift = S.bar_start(song, starts[3]) - 48
                for t in song["tracks"]:
                    old = [n["start"] + shift for n in by_name(band)[t["name"]]["notes"] if n["start"] >= 48]
                    self.assertEqual([n["start"] for n in t["notes"] if n["start"] >= 48 + shift], old, t["name"])

    def test_end_on_a_big_chord(self):
        song = take_of(F.BAND, "end on a big chord").song
        last = {t["name"]: notes_in(t, 15, 16, song) for t in song["tracks"]}
        keys = {n["pitch"] % 12 for n in last["keys"]}
        self.assertEqual(keys, {0, 4, 7})
        self.assertTrue(all(n["start"] == 60 and n["len"] > 3 for n in last["keys"] + last["bass"] + last["lead"]))
        self.assertEqual({n["pitch"] % 12 for n in last["bass"]}, {0})
        self.assertEqual(last["hats"], [])
        self.assertEqual(song["chords"][-1]["chord"], "C")


class AddingBeside(unittest.TestCase):
    def test_a_counter_melody_sits_beside_the_lead(self):
        band = F.song(F.BAND)
        song = take_of(band, "add a counter melody").song
        tracks = by_name(song)
        self.assertEqual(tracks["lead"], by_name(band)["lead"])
        counter = tracks["counter"]["notes"]
        self.assertGreater(len(counter), 8)
        lead_on = {round(n["start"], 3) for n in tracks["lead"]["notes"]}
        apart = sum(1 for n in counter if round(n["start"], 3) not in lead_on)
        self.assertGreaterEqual(apart, len(counter) / 2)
        self.assertLess(max(n["pitch"] for n in counter), min(n["pitch"] for n in tracks["lead"]["notes"]) + 3)
        self.assertTrue(all(T.in_scale(n["pitch"], 0, "major") for n in counter))

    def test_a_replaced_part_keeps_its_register_and_a_voice_plays_the_part_named(self):
        low = F.song(F.BAND)
        for n in by_name(low)["bass"]["notes"]:
            n["pitch"] -= 5          # a sub bass around G1..C2
        bass = by_name(take_of(low, "add a bass line").song)["bass"]["notes"]
        mid = lambda ns: sorted(n["pitch"] for n in ns)[len(ns) // 2]
        self.assertLessEqual(abs(mid(bass) - mid(by_name(low)["bass"]["notes"])), 6)
        self.assertGreaterEqual(min(n["pitch"] for n in bass), 28)
        for text, role, voice in (("add a piano melody", "melody", "jazz_piano"), ("add a flute", "melody", "flute_lead"),
                                  ("add a piano", "chords", "jazz_piano")):
            with self.subTest(text=text):
                ops = U.parse(text, F.song(F.MINOR))
                self.assertEqual([(o.args["role"], o.args["voice"]) for o in ops], [(role, voice)])

    def test_movement_varies_the_part_and_a_swap_keeps_its_notes(self):
        band = F.song(F.BAND)
        bass = by_name(take_of(band, "give the bass more movement").song)["bass"]
        old = by_name(band)["bass"]
        self.assertGreater(len({n["pitch"] for n in bass["notes"]}), len({n["pitch"] for n in old["notes"]}))
        self.assertEqual(bass["source"], old["source"])
        self.assertTrue(all(n["pitch"] <= 55 for n in bass["notes"]), "the bass left its register")
        self.assertEqual({n["start"] // 4 for n in bass["notes"]}, {n["start"] // 4 for n in old["notes"]})
        keys = by_name(take_of(band, "swap the keys for a piano").song)["keys"]
        self.assertEqual(keys["source"]["id"], "jazz_piano")
        self.assertEqual(keys["notes"], by_name(band)["keys"]["notes"])


if __name__ == "__main__":
    unittest.main()
