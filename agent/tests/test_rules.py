"""The producer's rules on small fixture songs: each take parses, its new notes
are in key, on the genre's grid and in their role's register, and the rest of
the song is untouched."""
import json
import random
import unittest

import fixtures as F
from producer import edits as E
from producer import genres as G
from producer import parts as P
from producer import runner as R
from producer import songdoc as S
from producer import theory as T
from producer import understand as U
from producer import verdict as V


def make_take(song, text, genre="pop", context=None, pin=None):
    ops = U.parse(text, song, context or {}, pin)
    take = E.Take(song, genre, random.Random(7), R.available_voices(F.SOURCE_ROOT))
    for op in ops:
        R.apply_op(take, op)
    return take, ops


def new_tracks(base, take):
    names = set(S.track_names(base))
    return [t for t in take.song["tracks"] if t["name"] not in names]


def unchanged_except(test, base, take, allowed):
    tb = {t["name"]: t for t in base["tracks"]}
    for t in take.song["tracks"]:
        if t["name"] in tb and t["name"] not in allowed:
            test.assertEqual(json.dumps(t, sort_keys=True), json.dumps(tb[t["name"]], sort_keys=True), t["name"])
    for k in base:
        if k != "tracks":
            test.assertIn(k, take.song)


class AddingParts(unittest.TestCase):
    REGISTER = {"bass": (28, 55), "chords": (52, 76), "pad": (45, 76), "melody": (62, 84)}

    def check_part(self, song, text, role, genre):
        take, _ = make_take(song, text, genre)
        added = new_tracks(song, take)
        # a role that already plays is rewritten in its own track, else a track is added
        before = {t["name"]: t for t in song["tracks"]}
        rewritten = [t for t in take.song["tracks"] if t["name"] in before and t["notes"] != before[t["name"]]["notes"]]
        self.assertEqual(len(added) + len(rewritten), 1, text)
        trk = (added + rewritten)[0]
        notes = trk["notes"]
        self.assertGreater(len(notes), 4, text)
        h = P.Harmony(song, genre)
        scale = set(T.scale_pcs(h.root, h.mode))
        lo, hi = self.REGISTER[role]
        total = S.total_beats(song)
        for n in notes:
            self.assertIn(n["pitch"] % 12, scale, f"{text}: {T.note_name(n['pitch'])} out of key")
            self.assertTrue(lo <= n["pitch"] <= hi, f"{text}: {T.note_name(n['pitch'])} outside the {role} register")
            self.assertGreaterEqual(n["start"], 0)
            self.assertLessEqual(n["start"] + n["len"], total + 1e-6)
        self.assertIn(trk["source"]["id"], R.available_voices(F.SOURCE_ROOT))
        unchanged_except(self, song, take, {trk["name"]})
        # the take file parses back to the same song
        back = S.load_song_text(S.song_text(take.song))
        self.assertEqual(next(t for t in back["tracks"] if t["name"] == trk["name"])["notes"], json.loads(json.dumps(notes)))
        return take, trk, h

    def test_each_role_in_each_genre(self):
        for genre in ("house", "pop", "hiphop", "trap", "lofi", "rock", "techno", "dnb", "funk", "ambient", "jazz", "disco"):
            for text, role in (("add a bassline", "bass"), ("add chords", "chords"), ("add a pad", "pad"),
                               ("add a melody", "melody")):
                with self.subTest(genre=genre, text=text):
                    self.check_part(F.song(F.MINOR), text, role, genre)

    def test_bass_plays_the_root_at_each_chord_change(self):
        for genre in ("pop", "rock", "hiphop", "trap", "lofi", "dnb", "ambient"):
            song = F.song(F.MINOR)
            _, trk, h = self.check_part(song, "add bass", "bass", genre)
            for start, ch in h.runs:
                on = [n for n in trk["notes"] if abs(n["start"] - start) < 1e-6]
                self.assertTrue(on, f"{genre}: no bass note at the chord change on beat {start}")
                self.assertEqual(on[0]["pitch"] % 12, ch[2], f"{genre}: beat {start}")

    def test_house_bass_stays_off_the_kick(self):
        _, trk, _ = self.check_part(F.song(F.MINOR), "add bass", "bass", "house")
        for n in trk["notes"]:
            self.assertNotAlmostEqual(n["start"] % 1.0, 0.0, msg="house bass on a kick beat")

    def test_chords_move_to_the_nearest_voicing(self):
        song = F.song(F.MINOR)
        _, trk, h = self.check_part(song, "add chords", "chords", "pop")
        voicings = []
        for start, ch in h.runs:
            v = sorted(n["pitch"] for n in trk["notes"] if abs(n["start"] - start) < 1e-6)
            self.assertEqual(sorted({p % 12 for p in v}), T.chord_pcs(ch))
            self.assertLessEqual(v[-1] - v[0], 14)
            voicings.append(v)
        for a, b in zip(voicings, voicings[1:]):
            if len(a) == len(b):
                self.assertLessEqual(sum(abs(x - y) for x, y in zip(a, b)), 7, f"{a} -> {b} jumps")

    def test_melody_phrases_and_chord_tones_on_strong_beats(self):
        song = F.song(F.MINOR)
        _, trk, h = self.check_part(song, "add a melody", "melody", "pop")
        pitches = [n["pitch"] for n in trk["notes"]]
        self.assertLessEqual(max(pitches) - min(pitches), 19)
        for n in trk["notes"]:
            if abs(n["start"] % 4.0) < 1e-6:
                self.assertIn(n["pitch"] % 12, h.chord_tones(h.chord_at(n["start"])))
        # rests between phrases: some gap of at least half a beat in every four bars
        for b in range(0, 8, 4):
            inside = sorted((n["start"], n["start"] + n["len"]) for n in trk["notes"] if b * 4 <= n["start"] < b * 4 + 16)
            gaps = [s2 - e1 for (_, e1), (s2, _) in zip(inside, inside[1:])]
            self.assertTrue(any(g >= 0.5 for g in gaps), f"no breath in bars {b + 1}-{b + 4}")

    def test_key_and_chords_from_notes_when_the_song_names_none(self):
        song = F.song(F.NO_KEY)
        h = P.Harmony(song, "pop")
        self.assertEqual((h.root, h.mode), (2, "major"))
        self.assertEqual(h.chord_at(0)[0], 2)
        self.check_part(song, "add bass", "bass", "pop")

    def test_three_four_bars(self):
        song = F.song(F.WALTZ)
        take, _ = make_take(song, "add drums", "pop")
        kick = next(t for t in new_tracks(song, take) if t["name"] == "kick")
        starts = [n["start"] for n in kick["notes"]]
        self.assertEqual([s for s in starts if s % 3 == 0], [b * 3.0 for b in range(6)])
        self.assertTrue(all(s < 18 for s in starts))
        self.check_part(song, "add bass", "bass", "pop")


class DrumGrids(unittest.TestCase):
    def drums(self, genre, song=None):
        song = song or {"bpm": 120, "lengthBars": 8, "sections": [{"name": "verse", "startBar": 0}],
                        "tracks": [{"name": "keys", "source": {"kind": "faust", "id": "rhodes"}, "notes": []}]}
        take, _ = make_take(song, "add drums", genre)
        return {t["name"]: t["notes"] for t in new_tracks(song, take)}, take

    def test_house_four_on_the_floor_with_offbeat_open_hats(self):
        d, _ = self.drums("house")
        self.assertEqual([n["start"] for n in d["kick"]], [float(b) for b in range(32)])
        self.assertTrue(all(abs(n["start"] % 1 - 0.5) < 1e-6 for n in d["open hat"]))
        self.assertTrue(all(abs(n["start"] % 2 - 1) < 1e-6 for n in d["clap"] if n["start"] < 31))

    def test_backbeat_for_rock_and_pop(self):
        for genre in ("rock", "pop"):
            d, _ = self.drums(genre)
            loud = [n["start"] for n in d["snare"] if n["vel"] >= 0.85 and n["start"] % 4 < 3]
            self.assertTrue(all(s % 2 == 1 for s in loud), genre)
            hats = sorted(n["start"] for n in d["hat"])
            self.assertTrue(all(abs(s * 2 - round(s * 2)) < 1e-6 for s in hats), f"{genre} hats off the eighths")

    def test_hiphop_swings_its_sixteenths_and_ghosts_the_snare(self):
        d, _ = self.drums("hiphop")
        odd = [n["start"] for n in d["hat"] if abs((n["start"] * 4) % 2 - 1) < 0.5]
        self.assertTrue(odd and all(abs(s * 4 - round(s * 4)) > 0.1 for s in odd), "sixteenths not swung")
        self.assertTrue(any(n["vel"] < 0.4 for n in d["snare"]), "no ghost notes")

    def test_a_song_that_swings_already_gets_straight_sixteenths(self):
        song = {"bpm": 90, "lengthBars": 4, "swing": {"grid": "16th", "amount": 0.6},
                "tracks": [{"name": "keys", "source": {"kind": "faust", "id": "rhodes"}, "notes": []}]}
        d, _ = self.drums("hiphop", song)
        self.assertTrue(all(abs(n["start"] * 4 - round(n["start"] * 4)) < 1e-6 for n in d["hat"]))

    def test_trap_half_time_snare_and_rolling_hats(self):
        d, _ = self.drums("trap")
        main = [n["start"] % 4 for n in d["snare"] if n["vel"] >= 0.9]
        self.assertTrue(main and all(abs(s - 2) < 1e-6 for s in main))
        lens = {round(n["len"], 3) for n in d["hat"]}
        self.assertTrue(lens & {0.167, 0.125}, "no triplet or 32nd hat roll")

    def test_a_fill_in_the_last_bar_of_each_section(self):
        song = {"bpm": 120, "lengthBars": 8, "sections": [{"name": "verse", "startBar": 0}, {"name": "chorus", "startBar": 4}],
                "tracks": [{"name": "keys", "source": {"kind": "faust", "id": "rhodes"}, "notes": []}]}
        d, _ = self.drums("rock", song)
        for bar in (3, 7):
            last_beat = [n for n in d["snare"] if bar * 4 + 3 <= n["start"] < bar * 4 + 4]
            self.assertEqual(len(last_beat), 4, f"bar {bar + 1}")
        self.assertEqual(len([n for n in d["snare"] if 5 * 4 + 3 <= n["start"] < 5 * 4 + 4]), 1)

    def test_only_missing_drum_roles_are_added(self):
        d, take = self.drums("pop", F.song(F.MINOR))
        self.assertNotIn("kick", d)
        self.assertIn("snare", d)
        self.assertEqual(take.song["tracks"][0], F.MINOR["tracks"][0])


class Edits(unittest.TestCase):
    CASES = [
        # text, touched tracks, song keys that change
        ("tempo 128", [], ["bpm"]),
        ("make the keys louder by 4 dB", ["keys"], []),
        ("turn the kick down a bit", ["kick"], []),
        ("pan the keys hard right", ["keys"], []),
        ("mute the kick", ["kick"], []),
        ("remove the kick", ["kick"], []),
        ("add reverb to the keys", ["keys"], []),
        ("send the keys to the delay", ["keys"], ["buses"]),
        ("fade out", [], ["automation"]),
        ("fade in over 2 bars", [], ["automation"]),
        ("swing 60%", [], ["swing"]),
        ("humanize the keys", ["keys"], []),
        ("make it 12 bars", ["kick", "keys"], ["lengthBars", "sections"]),
        ("make it 4 bars", ["kick", "keys"], ["lengthBars", "sections"]),
        ("transpose the keys up 3", ["keys"], []),
        ("transpose down an octave", ["keys"], []),
        ("transpose down 2 semitones", ["keys"], ["key", "chords"]),
        ("key of D minor", ["keys"], ["key", "chords"]),
        ("make the kick busier", ["kick"], []),
        ("quieter", [], ["masterGainDb"]),
        ("slower", [], ["bpm"]),
    ]

    def test_each_edit_touches_only_what_it_names(self):
        for text, tracks, keys in self.CASES:
            with self.subTest(text=text):
                base = F.song(F.MINOR)
                take, ops = make_take(base, text)
                self.assertTrue(ops, text)
                changes, touched, changed_keys = V.diff(base, take.song)
                self.assertEqual(sorted(touched), sorted(tracks))
                self.assertEqual(sorted(changed_keys), sorted(keys))
                v = V.verdict(base, take.song, take.scope_tracks, take.scope_song, take.receipts)
                self.assertTrue(v["clean"], v)
                self.assertEqual(len(v["receipts"]), len(take.receipts))
                S.load_song_text(S.song_text(take.song))

    def test_values(self):
        base = F.song(F.MINOR)
        self.assertEqual(make_take(base, "make the keys louder by 4 dB")[0].track("keys")["gainDb"], -6)
        self.assertEqual(make_take(base, "pan the keys hard right")[0].track("keys")["pan"], 1.0)
        self.assertEqual(make_take(base, "pan the keys 30% left")[0].track("keys")["pan"], -0.3)
        self.assertEqual(make_take(base, "tempo 128")[0].song["bpm"], 128)
        t = make_take(base, "transpose the keys up 3")[0]
        self.assertEqual([n["pitch"] for n in t.track("keys")["notes"][:3]], [60, 63, 67])
        t = make_take(base, "key of D minor")[0]
        self.assertEqual(t.song["key"], "D minor")
        self.assertEqual([c["chord"] for c in t.song["chords"]], ["Dm", "Bb", "F", "C"])
        self.assertTrue(all(n["pitch"] % 12 in T.scale_pcs(2, "minor") for n in t.track("keys")["notes"]))
        t = make_take(base, "make it 12 bars")[0]
        self.assertEqual(t.song["lengthBars"], 12)
        self.assertEqual(max(n["start"] for n in t.track("kick")["notes"]), 46.0)
        t = make_take(base, "make the keys sparser")[0]
        self.assertLess(len(t.track("keys")["notes"]), 1 + len(base["tracks"][1]["notes"]))
        fade = make_take(base, "fade out")[0].song["automation"][0]
        self.assertEqual(fade["target"], "masterGainDb")
        self.assertEqual(fade["points"][-1], {"beat": 32.0, "v": -40})

    def test_humanize_moves_a_little_and_quantize_puts_it_back(self):
        base = F.song(F.MINOR)
        t = make_take(base, "humanize the keys")[0]
        for a, b in zip(base["tracks"][1]["notes"], t.track("keys")["notes"]):
            self.assertLessEqual(abs(a["start"] - b["start"]), 0.02)
            self.assertLessEqual(abs(a["vel"] - b["vel"]), 0.061)
        q = make_take(t.song, "quantize the keys")[0]
        self.assertEqual([n["start"] for n in q.track("keys")["notes"]], [n["start"] for n in base["tracks"][1]["notes"]])

    def test_several_requests_in_one_sentence_run_in_order(self):
        base = F.song(F.MINOR)
        take, ops = make_take(base, "add a bassline, then make it faster and pan the keys left")
        self.assertEqual([o.kind for o in ops], ["add_part", "tempo_rel", "pan"])
        self.assertGreater(take.song["bpm"], 120)

    def test_same_song_and_words_give_the_same_take(self):
        for text in ("add drums and bass", "add a melody", "humanize the keys"):
            a = make_take(F.song(F.MINOR), text)[0]
            b = make_take(F.song(F.MINOR), text)[0]
            self.assertEqual(S.song_text(a.song), S.song_text(b.song), text)

    def test_a_whole_new_song(self):
        base = F.song(F.MINOR)
        take, ops = make_take(base, "make a new house track")
        self.assertEqual(ops[0].kind, "make_song")
        self.assertEqual(take.song["bpm"], G.GENRES["house"]["bpm"])
        self.assertGreaterEqual(len(take.song["tracks"]), 6)
        v = V.verdict(base, take.song, take.scope_tracks, take.scope_song, take.receipts, take.full_write)
        self.assertTrue(v["full_write"] and v["clean"])
        self.assertEqual(take.song["customKey"], {"kept": True})
        key = T.parse_key(take.song["key"])
        for t in take.song["tracks"]:
            if not S.is_drum_track(t):
                self.assertTrue(all(T.in_scale(n["pitch"], *key) for n in t["notes"]), t["name"])


class Understanding(unittest.TestCase):
    def test_nothing_understood_gives_no_operation(self):
        self.assertEqual(U.parse("what a lovely day", F.song(F.MINOR)), [])

    def test_an_ambiguous_name_asks_which_one(self):
        with self.assertRaises(U.Ambiguous) as cm:
            U.parse("make the pad louder", F.song(F.NO_KEY))
        self.assertEqual(sorted(o[0] for o in cm.exception.options), ["pad a", "pad b"])
        ops = U.parse("make the pad louder", F.song(F.NO_KEY), pin="pad b")
        self.assertEqual(ops[0].args["names"], ["pad b"])

    def test_the_selection_stands_for_it(self):
        ctx = {"selections": [{"type": "tracks", "names": ["kick"]}]}
        ops = U.parse("make it quieter", F.song(F.MINOR), ctx)
        self.assertEqual((ops[0].kind, ops[0].args["names"]), ("gain", ["kick"]))

    def test_a_time_range_limits_new_parts(self):
        ctx = {"selections": [{"type": "timeRange", "startBeat": 16.0, "endBeat": 24.0}]}
        take, _ = make_take(F.song(F.MINOR), "add bass", "pop", ctx)
        notes = new_tracks(F.MINOR, take)[0]["notes"]
        self.assertTrue(all(16 <= n["start"] < 24 for n in notes))
        self.assertTrue(any(n["start"] == 16 for n in notes))

    def test_a_named_section_limits_new_parts_and_is_no_effect(self):
        song = F.song(F.MINOR)
        song["sections"].append({"name": "verse", "startBar": 6})
        take, ops = make_take(song, "add a melody in the verse", "pop")
        self.assertEqual([o.kind for o in ops], ["add_part"])
        notes = new_tracks(song, take)[0]["notes"]
        self.assertTrue(all(n["start"] < 16 or n["start"] >= 24 for n in notes))
        self.assertTrue(any(n["start"] >= 24 for n in notes) and any(n["start"] < 16 for n in notes))
        take, ops = make_take(F.song(F.MINOR), "add a pad in the chorus", "pop")
        self.assertEqual(ops[0].args["range"], [(4, 8)])

    def test_phrases(self):
        song = F.song(F.MINOR)
        table = [
            ("add a rhodes", ("add_part", {"role": "chords", "voice": "rhodes"})),
            ("add some hats", ("add_drums", {"roles": ["hat"]})),
            ("give me a marimba melody", ("add_part", {"role": "melody", "voice": "marimba"})),
            ("140 bpm", ("tempo", {"bpm": 140.0})),
            ("unmute the kick", ("mute", {"on": False})),
            ("no swing", ("swing", {"amount": 0.5})),
            ("add chorus to the keys", ("fx", {"fx": "fx_chorus"})),
            ("add 4 bars", ("bars_rel", {"delta": 4})),
            ("double the tempo", ("tempo_rel", {"factor": 2.0})),
            ("center the keys", ("pan", {"value": 0.0})),
            ("make the keys brighter", ("fx", {"fx": "fx_hipass"})),
            ("add an 808", ("add_part", {"role": "bass", "voice": "sub_808_slide"})),
        ]
        for text, (kind, args) in table:
            with self.subTest(text=text):
                ops = U.parse(text, song)
                self.assertEqual(ops[0].kind, kind)
                for k, v in args.items():
                    self.assertEqual(ops[0].args[k], v)


class Theory(unittest.TestCase):
    def test_keys_and_chords(self):
        self.assertEqual(T.parse_key("A minor"), (9, "minor"))
        self.assertEqual(T.parse_key("F# dorian"), (6, "dorian"))
        self.assertEqual(T.parse_key("Bbm"), (10, "minor"))
        self.assertEqual(T.parse_key("C"), (0, "major"))
        self.assertIsNone(T.parse_key("H major"))
        self.assertEqual(T.chord_pcs(T.parse_chord("Am7")), [0, 4, 7, 9])
        self.assertEqual(T.parse_chord("C/E")[2], 4)
        self.assertIsNone(T.parse_chord("Xq"))
        g_major = [(1 if p in T.scale_pcs(7, "major") else 0) + (1 if p in (7, 11, 2) else 0) for p in range(12)]
        self.assertEqual(T.detect_key(g_major), (7, "major"))


if __name__ == "__main__":
    unittest.main()


class Feel(unittest.TestCase):
    def test_velocity_follows_the_beat_and_grid_genres_stay_exact(self):
        song = {"bpm": 120, "lengthBars": 8, "tracks": [{"name": "keys", "source": {"kind": "faust", "id": "rhodes"}, "notes": []}]}
        house, _ = make_take(song, "add drums", "house")
        hats = next(t for t in new_tracks(song, house) if t["name"] == "open hat")["notes"]
        for pos in (0.5, 1.5, 2.5, 3.5):
            self.assertEqual(len({n["vel"] for n in hats if abs(n["start"] % 4 - pos) < 1e-6}), 1,
                             "house hats should be machine-exact")
        pop, _ = make_take(song, "add drums", "pop")
        snare = next(t for t in new_tracks(song, pop) if t["name"] == "snare")["notes"]
        self.assertGreater(len({n["vel"] for n in snare}), 3, "pop drums played without touch")
        kick = next(t for t in new_tracks(song, pop) if t["name"] == "kick")["notes"]
        down = [n["vel"] for n in kick if n["start"] % 4 == 0]
        off = [n["vel"] for n in kick if n["start"] % 1 != 0]
        self.assertGreater(min(down), max(off))
