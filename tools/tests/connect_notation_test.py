"""The MusicXML export as notation: read back with a reader of its own (not
the project's importer), every note is typed, each voice fills each
measure, ties, triplets, voices, key, clefs by range, drums as unpitched
instruments, chord symbols, lyrics and the title are there, and the
written notes sound as the song. Where the notation programs are installed
they serve as checkers: MuseScore's MIDI of the export plays the song's
notes, and musicxml2ly converts every exported file."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

TOOLS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PY = sys.executable
sys.path.insert(0, TOOLS)

STEP_PC = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}
T = 1 / 3


def note(start, length, pitch, vel=0.7):
    return {"start": start, "len": length, "pitch": pitch, "vel": vel}


# No name: the title is the file's stem. Everything on the grid and every
# length a written value, so that the score writes the song exactly.
SONG = {
    "version": 2, "bpm": 100, "key": "F major", "lengthBars": 4,
    "chords": [{"bar": 1, "chord": "F"}, {"bar": 1.5, "chord": "Bb"}, {"bar": 2, "chord": "C7"},
               {"bar": 3, "chord": "Dm"}],
    "lyrics": [{"beat": 0, "text": "sing"}, {"beat": 2, "text": "on"}],
    "tracks": [
        {"name": "keys", "source": {"kind": "faust", "id": "rhodes"}, "notes": [
            note(0, 1, 72), note(1, 1.5, 70), note(2.5, 0.5, 69),
            note(3, T, 67), note(3 + T, T, 69), note(3 + 2 * T, T, 70),   # a triplet
            note(4, 2, 72), note(6, 4, 65),                                 # tied over the bar line
            note(10, 2, 67),
            note(12, 4, 65), note(13, 1, 74), note(14, 1, 76), note(15, 1, 77),  # two voices
        ]},
        {"name": "bass", "source": {"kind": "faust", "id": "bass_warm"}, "notes": [
            note(0, 2, 41), note(2, 2, 48), note(4, 4, 38), note(8, 2, 46), note(10, 2, 41), note(12, 4, 48),
        ]},
        {"name": "vocal", "source": {"kind": "faust", "id": "formant_vox"}, "notes": [
            note(0, 2, 69), note(2, 2, 72),
        ]},
        {"name": "drums kick", "source": {"kind": "faust", "id": "kick_808"},
         "notes": [note(b, 0.25, 36, 0.9) for b in range(0, 16, 2)]},
        {"name": "drums snare", "source": {"kind": "faust", "id": "snare"},
         "notes": [note(b, 0.25, 38, 0.8) for b in range(1, 16, 2)]},
        {"name": "drums hat", "source": {"kind": "faust", "id": "hat"},
         "notes": [note(b / 2, 0.25, 42, 0.5) for b in range(32)]},
    ],
}


def have_score_builder():
    sys.path.insert(0, os.path.join(os.path.dirname(TOOLS), "python"))
    from vesk import paths
    tq = paths.find_tq()
    if not tq:
        return False
    r = subprocess.run([tq], capture_output=True, text=True)
    return "score-json" in r.stderr


def export(song, d, stem="groove", ext=".musicxml"):
    src = os.path.join(d, stem + ".json")
    out = os.path.join(d, stem + ext)
    with open(src, "w") as f:
        json.dump(song, f)
    r = subprocess.run([PY, os.path.join(TOOLS, "musicxml_export.py"), src, out], capture_output=True, text=True,
                       timeout=300)
    return r, out


class Reader:
    """An independent reading of a partwise score: per part its clef, key,
    measures (length in divisions, per-voice durations, notes) and the
    sounding notes (ties joined) in quarter-note beats."""

    def __init__(self, path):
        self.root = ET.parse(path).getroot()
        self.names = {sp.get("id"): sp.findtext("part-name") for sp in self.root.iter("score-part")}
        self.instruments = {}
        for sp in self.root.iter("score-part"):
            for mi in sp.findall("midi-instrument"):
                self.instruments[mi.get("id")] = int(mi.findtext("midi-unpitched")) - 1
        self.parts = {}
        for part in self.root.findall("part"):
            self.parts[self.names[part.get("id")]] = self.read_part(part)

    def read_part(self, part):
        div = None
        beats = beat_type = None
        out = {"measures": [], "clef": None, "fifths": None, "untyped": 0, "notes": [], "ties": 0,
               "tuplets": 0, "voices": set(), "harmony": [], "lyrics": [], "unpitched": 0}
        start = 0.0
        open_ties = {}
        for m in part.findall("measure"):
            at = m.find("attributes")
            if at is not None:
                if at.findtext("divisions"):
                    div = int(at.findtext("divisions"))
                if at.find("time") is not None:
                    beats, beat_type = int(at.findtext("time/beats")), int(at.findtext("time/beat-type"))
                if at.find("clef") is not None:
                    out["clef"] = at.findtext("clef/sign") + (at.findtext("clef/line") or "")
                if at.find("key") is not None:
                    out["fifths"] = int(at.findtext("key/fifths"))
            length = div * 4 * beats // beat_type
            if m.get("implicit") == "yes":
                # a pickup lasts what its notes and rests fill
                length = sum(int(n.findtext("duration")) for n in m.findall("note")
                             if n.find("chord") is None and (n.findtext("voice") or "1") == "1")
            fill = {}
            pos = 0
            for el in m:
                if el.tag == "backup":
                    pos -= int(el.findtext("duration"))
                elif el.tag == "forward":
                    pos += int(el.findtext("duration"))
                    v = el.findtext("voice") or "1"
                    fill[v] = fill.get(v, 0) + int(el.findtext("duration"))
                elif el.tag == "harmony":
                    out["harmony"].append((start + (pos + int(el.findtext("offset") or 0)) / div,
                                           el.findtext("root/root-step")
                                           + {"1": "#", "-1": "b"}.get(el.findtext("root/root-alter"), ""),
                                           el.find("kind").get("text")))
                elif el.tag == "note":
                    dur = int(el.findtext("duration"))
                    voice = el.findtext("voice")
                    out["voices"].add(voice)
                    chord = el.find("chord") is not None
                    if chord:
                        pos -= dur
                    rest = el.find("rest") is not None
                    if el.find("type") is None and not (rest and el.find("rest").get("measure") == "yes"):
                        out["untyped"] += 1
                    if el.find("time-modification") is not None:
                        out["tuplets"] += 1
                    if not chord:
                        fill[voice] = fill.get(voice, 0) + dur
                    if not rest:
                        onset = start + pos / div
                        if el.find("pitch") is not None:
                            p = el.find("pitch")
                            pitch = (12 * (int(p.findtext("octave")) + 1) + STEP_PC[p.findtext("step")]
                                     + int(p.findtext("alter") or 0))
                        else:
                            out["unpitched"] += 1
                            pitch = self.instruments[el.find("instrument").get("id")]
                        ties = {t.get("type") for t in el.findall("tie")}
                        out["ties"] += "start" in ties
                        key = (voice, pitch)
                        if "stop" in ties and key in open_ties:
                            i = open_ties.pop(key)
                            s, _, pp = out["notes"][i]
                            out["notes"][i] = (s, onset + dur / div - s, pp)
                        else:
                            out["notes"].append((onset, dur / div, pitch))
                            i = len(out["notes"]) - 1
                        if "start" in ties:
                            open_ties[key] = i
                        if el.find("lyric") is not None:
                            out["lyrics"].append((onset, el.findtext("lyric/text")))
                    pos += dur
            out["measures"].append((length, fill))
            start += length / div
        return out


SOURCE = os.path.dirname(TOOLS)
# The songs that ship with the program: what the producer writes.
DEMO_SONGS = {name: os.path.join(SOURCE, "songs", name + ".json") for name in ("demo_track", "v1_test")}


def load(path):
    with open(path) as f:
        return json.load(f)


def is_drum(track):
    """A lane the score writes on the drum staff: a kit voice of the program."""
    sys.path.insert(0, os.path.join(SOURCE, "python"))
    from vesk import drums
    return (track.get("source") or {}).get("id") in {v for _, v, _ in drums.KIT_VOICES}


def musescore_notes(score_path, mid):
    """The notes of MuseScore's MIDI of a score in beats: {"pitched", "drums"}
    lists of (onset, length, pitch)."""
    import mido
    r = subprocess.run(["xvfb-run", "-a", "mscore3", "-o", mid, score_path], capture_output=True, text=True,
                       timeout=300, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    assert os.path.exists(mid), r.stdout + r.stderr
    mf = mido.MidiFile(mid)
    got = {"pitched": [], "drums": []}
    for track in mf.tracks:
        now = 0
        held = {}
        for msg in track:
            now += msg.time
            if msg.type == "note_on" and msg.velocity > 0:
                held.setdefault((msg.channel, msg.note), []).append(now)
            elif msg.type in ("note_off", "note_on"):
                stack = held.get((msg.channel, msg.note))
                if stack:
                    s = stack.pop(0)
                    kind = "drums" if msg.channel == 9 else "pitched"
                    got[kind].append((s / mf.ticks_per_beat, (now - s) / mf.ticks_per_beat, msg.note))
    return got


def song_notes(song, name):
    for t in song["tracks"]:
        if t["name"] == name:
            return sorted((round(n["start"], 4), round(n["len"], 4), n["pitch"]) for n in t["notes"])


def rounded(notes):
    return sorted((round(s, 4), round(ln, 4), p) for (s, ln, p) in notes)


@unittest.skipUnless(have_score_builder(), "the score builder tq is not built")
class NotationExport(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.result, cls.path = export(SONG, cls.dir.name)
        cls.score = Reader(cls.path) if cls.result.returncode == 0 else None

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def setUp(self):
        self.assertEqual(self.result.returncode, 0, self.result.stdout + self.result.stderr)

    def test_title_parts_key_and_clefs_by_range(self):
        self.assertEqual(self.score.root.findtext("work/work-title"), "groove")
        parts = self.score.parts
        self.assertEqual(sorted(parts), ["DRUMS", "bass", "keys", "vocal"])
        self.assertEqual({n: p["clef"] for n, p in parts.items()},
                         {"keys": "G2", "bass": "F4", "vocal": "G2", "DRUMS": "percussion"})
        self.assertEqual(parts["keys"]["fifths"], -1)
        self.assertEqual(parts["bass"]["fifths"], -1)

    def test_every_note_typed_and_every_voice_fills_every_measure(self):
        for name, p in self.score.parts.items():
            self.assertEqual(p["untyped"], 0, name)
            self.assertEqual(len(p["measures"]), 4, name)
            for i, (length, fill) in enumerate(p["measures"]):
                for voice, total in fill.items():
                    self.assertEqual(total, length, f"{name} measure {i + 1} voice {voice}")

    def test_written_notes_are_the_songs_notes(self):
        for name in ("keys", "bass", "vocal"):
            with self.subTest(name):
                self.assertEqual(rounded(self.score.parts[name]["notes"]), song_notes(SONG, name))
        drums = self.score.parts["DRUMS"]
        want = sorted((round(n["start"], 4), n["pitch"]) for t in SONG["tracks"] if t["name"].startswith("drums")
                      for n in t["notes"])
        self.assertEqual(sorted((round(s, 4), p) for (s, _, p) in drums["notes"]), want)
        self.assertEqual(drums["unpitched"], len(want))

    def test_ties_triplets_voices_chords_and_lyrics(self):
        keys = self.score.parts["keys"]
        self.assertGreaterEqual(keys["ties"], 1)
        self.assertEqual(keys["tuplets"], 3)
        self.assertEqual(keys["voices"], {"1", "2"})
        self.assertEqual(self.score.parts["keys"]["harmony"],
                         [(0.0, "F", ""), (2.0, "Bb", ""), (4.0, "C", "7"), (8.0, "D", "m")])
        self.assertEqual(self.score.parts["vocal"]["lyrics"], [(0.0, "sing"), (2.0, "on")])

    def test_named_song_is_the_title_and_compressed_export_reads(self):
        with tempfile.TemporaryDirectory() as d:
            r, out = export(dict(SONG, name="Night Walk"), d, ext=".mxl")
            self.assertEqual(r.returncode, 0, r.stdout)
            import zipfile
            with zipfile.ZipFile(out) as z:
                root = ET.fromstring(z.read("score.musicxml"))
            self.assertEqual(root.findtext("work/work-title"), "Night Walk")

    def test_changes_are_named(self):
        cases = {
            "off the grid": ([note(0.1, 1, 60)], "1 notes written on the nearest grid step"),
            # 0.75 beats before a note on the next beat: written as a quarter
            "rounded length": ([note(0, 0.75, 60), note(1, 1, 62)], "1 note lengths written as the nearest plain"),
        }
        for label, (notes, words) in cases.items():
            with self.subTest(label), tempfile.TemporaryDirectory() as d:
                r, _ = export({"bpm": 120, "lengthBars": 1, "tracks": [{"name": "keys", "notes": notes}]}, d)
                self.assertEqual(r.returncode, 0, r.stdout)
                self.assertIn(words, r.stdout)
        with tempfile.TemporaryDirectory() as d:
            r, _ = export({"bpm": 120, "lengthBars": 1, "tracks": [{"name": "keys", "notes": [note(0, 2, 60)]}]}, d)
            self.assertNotIn(";", r.stdout.strip().splitlines()[-1])

    def test_pickup_is_an_implicit_measure_under_the_next_meter(self):
        song = {"bpm": 100, "lengthBars": 3, "meterMap": [{"bar": 0, "num": 3, "den": 8},
                                                          {"bar": 1, "num": 4, "den": 4}],
                "tracks": [{"name": "flute", "notes": [note(0, 1.5, 67), note(1.5, 4, 72), note(5.5, 2, 74)]}]}
        with tempfile.TemporaryDirectory() as d:
            r, out = export(song, d)
            self.assertEqual(r.returncode, 0, r.stdout)
            root = ET.parse(out).getroot()
            first = root.find("part/measure")
            self.assertEqual((first.get("number"), first.get("implicit")), ("0", "yes"))
            self.assertEqual((first.findtext("attributes/time/beats"), first.findtext("attributes/time/beat-type")),
                             ("4", "4"))
            self.assertEqual(len(root.findall("part/measure/attributes/time")), 1)
            flute = Reader(out).parts["flute"]
            self.assertEqual(flute["measures"][0][0], 1.5 * 480)
            for length, fill in flute["measures"]:
                self.assertEqual(set(fill.values()), {length})
            self.assertEqual(rounded(flute["notes"]), song_notes(song, "flute"))

    def test_demo_songs_export_their_chords(self):
        for name, path in DEMO_SONGS.items():
            with self.subTest(name), tempfile.TemporaryDirectory() as d:
                song = load(path)
                r, out = export(song, d, stem=name)
                self.assertEqual(r.returncode, 0, r.stdout)
                harmony = [h for p in Reader(out).parts.values() for h in p["harmony"]]
                self.assertEqual([(beat, root + text) for (beat, root, text) in harmony],
                                 [(4.0 * (c["bar"] - 1), c["chord"]) for c in song["chords"]])

    @unittest.skipUnless(shutil.which("mscore3") and shutil.which("xvfb-run"), "MuseScore is not installed")
    def test_musescore_plays_the_songs_notes(self):
        # the groove is written exactly, lengths too; the demo songs' lengths
        # are rounded by the score (and named), their onsets and pitches kept
        cases = {"groove": (SONG, self.path, True)}
        for name, path in DEMO_SONGS.items():
            r, out = export(load(path), self.dir.name, stem=name)
            self.assertEqual(r.returncode, 0, r.stdout)
            cases[name] = (load(path), out, False)
        for label, (song, path, exact) in cases.items():
            with self.subTest(label):
                got = musescore_notes(path, os.path.join(self.dir.name, label + ".mid"))
                want = sorted(((round(n["start"], 4), n["pitch"], round(n["len"], 4)) for t in song["tracks"]
                               if not is_drum(t) for n in t["notes"]))
                pitched = sorted((round(s, 4), p, ln) for (s, ln, p) in got["pitched"])
                self.assertEqual([(round(s, 2), p) for (s, p, _) in pitched],
                                 [(round(s, 2), p) for (s, p, _) in want])
                if exact:
                    # MuseScore may shorten a note a little for articulation
                    for (s, p, ln), (_, _, wl) in zip(pitched, want):
                        self.assertAlmostEqual(ln, wl, delta=0.1 * wl + 0.02, msg=f"pitch {p} at beat {s}")
                drums = sorted((round(s, 2), p) for (s, _, p) in got["drums"])
                self.assertEqual(drums, sorted((round(n["start"], 2), n["pitch"]) for t in song["tracks"]
                                               if is_drum(t) for n in t["notes"]))

    @unittest.skipUnless(shutil.which("musicxml2ly"), "LilyPond is not installed")
    def test_musicxml2ly_converts_every_export(self):
        songs = {"full": SONG, "6-8 with a meter change": {
            "bpm": 90, "lengthBars": 3, "meterMap": [{"bar": 0, "num": 6, "den": 8}, {"bar": 2, "num": 4, "den": 4}],
            "tracks": [{"name": "lead", "notes": [note(0, 1.5, 67), note(1.5, 0.5, 69), note(2, 1, 71),
                                                  note(3, 3.5, 72), note(7, 0.25, 60)]}]}}
        songs.update((name, load(path)) for name, path in DEMO_SONGS.items())
        for label, song in songs.items():
            with self.subTest(label), tempfile.TemporaryDirectory() as d:
                r, out = export(song, d)
                self.assertEqual(r.returncode, 0, r.stdout)
                ly = os.path.join(d, "out.ly")
                c = subprocess.run(["musicxml2ly", "-o", ly, out], capture_output=True, text=True, timeout=300)
                self.assertEqual(c.returncode, 0, c.stderr[-2000:])
                self.assertTrue(os.path.getsize(ly) > 0)


if __name__ == "__main__":
    unittest.main()
