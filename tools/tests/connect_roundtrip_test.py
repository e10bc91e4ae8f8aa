"""Round trips of the connector tools: export a song, import the file, and
every note keeps its pitch, start and length to the tick, with tempo and
meter maps intact. Also the refusals of damaged input."""

import json
import os
import subprocess
import sys
import tempfile
import unittest
import zipfile

TOOLS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PY = sys.executable


def song(meter_map=None, tempo_map=None, bpm=120):
    s = {
        "version": 2, "bpm": bpm, "lengthBars": 6,
        "tracks": [
            {"name": "keys", "source": {"kind": "faust", "id": "rhodes"}, "notes": [
                {"start": 0, "len": 1, "pitch": 60, "vel": 0.8},
                {"start": 0, "len": 1, "pitch": 64, "vel": 0.5},          # chord
                {"start": 0.5, "len": 2, "pitch": 67, "vel": 0.7},        # overlaps
                {"start": 3.5, "len": 1.5, "pitch": 72, "vel": 0.9},      # crosses a bar line
                {"start": 7.25, "len": 37 / 960, "pitch": 61, "vel": 0.4},  # odd tick length
                {"start": 10 + 1 / 960, "len": 5.5, "pitch": 59, "vel": 0.6},
            ]},
            {"name": "kick", "source": {"kind": "faust", "id": "kick_808"}, "notes": [
                {"start": b * 1.5, "len": 0.25, "pitch": 36, "vel": 1.0} for b in range(10)
            ]},
        ],
    }
    if meter_map:
        s["meterMap"] = meter_map
    if tempo_map:
        s["tempoMap"] = tempo_map
    return s


FIXTURES = {
    "plain 4/4": song(),
    "6/8 throughout": song(meter_map=[{"bar": 0, "num": 6, "den": 8}], bpm=96),
    "6/8 then 4/4 with a tempo change": song(
        meter_map=[{"bar": 0, "num": 6, "den": 8}, {"bar": 2, "num": 4, "den": 4}],
        tempo_map=[{"bar": 0, "bpm": 100}, {"bar": 3, "bpm": 132.5}], bpm=100),
}

FORMATS = [
    ("MIDI", ".mid", ["midi_bridge.py", "export"], ["midi_bridge.py", "import"]),
    ("DAWproject", ".dawproject", ["dawproject_export.py"], ["dawproject_import.py"]),
    ("REAPER", ".rpp", ["reaper_bridge.py", "export"], ["reaper_bridge.py", "import"]),
    ("Ableton Live set", ".als", ["als_export.py"], ["als_import.py"]),
]

# The set format keeps only the first time signature.
ONE_METER = {"Ableton Live set"}


def run(args):
    tool = os.path.join(TOOLS, args[0])
    return subprocess.run([PY, tool] + args[1:], capture_output=True, text=True, timeout=60)


def note_set(s):
    out = set()
    for t in s["tracks"]:
        for n in t["notes"]:
            out.add((round(n["start"] * 960), round(n["len"] * 960), n["pitch"]))
    return out


def meters_in_beats(s):
    sys.path.insert(0, os.path.join(os.path.dirname(TOOLS), "python"))
    from vesk import connect
    return connect.meter_ticks(s), connect.tempo_ticks(s)


def in_process(fname):
    """The export and import functions of a format, called without a child
    process (the command lines are covered once per format below)."""
    sys.path.insert(0, TOOLS)
    import als_io
    import dawproject_io
    import midi_bridge
    import reaper_bridge

    def midi_out(song, path):
        midi_bridge.export_midi(song)[0].save(path)

    def rpp_out(song, path):
        with open(path, "w") as f:
            f.write(reaper_bridge.export_rpp(song)[0])

    return {
        "MIDI": (midi_out, lambda p: midi_bridge.import_midi(p)[0]),
        "DAWproject": (dawproject_io.write_dawproject, lambda p: dawproject_io.read_dawproject(p)[0]),
        "REAPER": (rpp_out, lambda p: reaper_bridge.import_rpp(p)[0]),
        "Ableton Live set": (als_io.write_als, lambda p: als_io.read_als(p)[0]),
    }[fname]


class RoundTrip(unittest.TestCase):
    def check(self, got, fixture):
        self.assertEqual(note_set(got), note_set(fixture))
        self.assertEqual([t["name"] for t in got["tracks"]], ["keys", "kick"])
        self.assertEqual(meters_in_beats(got), meters_in_beats(fixture))

    def test_export_then_import_keeps_notes_tempo_and_meter(self):
        for fname, ext, exp, imp in FORMATS:
            write, read = in_process(fname)
            for label, fixture in FIXTURES.items():
                if fname in ONE_METER and len(fixture.get("meterMap", [])) > 1:
                    continue
                with self.subTest(format=fname, song=label), tempfile.TemporaryDirectory() as d:
                    out = os.path.join(d, "out" + ext)
                    write(json.loads(json.dumps(fixture)), out)
                    self.check(read(out), fixture)

    def test_command_lines_round_trip(self):
        fixture = FIXTURES["6/8 throughout"]
        for fname, ext, exp, imp in FORMATS:
            with self.subTest(format=fname), tempfile.TemporaryDirectory() as d:
                src = os.path.join(d, "song.json")
                out = os.path.join(d, "out" + ext)
                back = os.path.join(d, "back.json")
                with open(src, "w") as f:
                    json.dump(fixture, f)
                r = run(exp + ["--", src, out])
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                r = run(imp + ["--", out, back])
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                self.assertTrue(r.stdout.strip().splitlines()[-1].startswith("imported"))
                with open(back) as f:
                    self.check(json.load(f), fixture)

    def test_set_export_says_it_left_out_meter_changes(self):
        with tempfile.TemporaryDirectory() as d:
            src, out = os.path.join(d, "s.json"), os.path.join(d, "s.als")
            with open(src, "w") as f:
                json.dump(FIXTURES["6/8 then 4/4 with a tempo change"], f)
            r = run(["als_export.py", src, out])
            self.assertEqual(r.returncode, 0, r.stdout)
            self.assertIn("meter changes after the first left out", r.stdout)


class MidiReader(unittest.TestCase):
    def test_format0_running_status_channels_and_unreleased_notes(self):
        # 96 ticks per quarter; running status; note-on velocity 0 as note-off;
        # channel 1 and channel 10 in one track; a note never released.
        trk = bytes([
            0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,       # 120 bpm
            0x00, 0xFF, 0x58, 0x04, 0x06, 0x03, 0x18, 0x08,  # 6/8
            0x00, 0x90, 60, 100,
            0x30, 64, 80,                                   # running status: E4 at 48
            0x30, 60, 0,                                    # C4 off at 96
            0x00, 0x99, 36, 127,
            0x18, 0x89, 36, 0,                              # kick off at 120
            0x00, 0xB0, 7, 100,                             # a controller, left out
            0x81, 0x00, 0x80, 64, 0,                        # E4 off at 248
            0x00, 0x90, 67, 90,                             # G4 never released
            0x60, 0xFF, 0x2F, 0x00])                        # end at 344
        data = b"MThd" + (6).to_bytes(4, "big") + bytes([0, 0, 0, 1, 0, 96]) + b"MTrk" + len(trk).to_bytes(4, "big") + trk
        with tempfile.TemporaryDirectory() as d:
            src, dst = os.path.join(d, "f0.mid"), os.path.join(d, "f0.json")
            with open(src, "wb") as f:
                f.write(data)
            r = run(["midi_bridge.py", "import", "--", src, dst])
            self.assertEqual(r.returncode, 0, r.stdout)
            self.assertIn("left out: 1 controller/program events", r.stdout)
            with open(dst) as f:
                got = json.load(f)
            lanes = {t["name"]: note_set({"tracks": [t]}) for t in got["tracks"]}
            self.assertEqual(lanes, {
                "track 1 ch1": {(0, 960, 60), (480, 2000, 64), (2480, 960, 67)},
                "track 1 ch10": {(960, 240, 36)},
            })
            self.assertEqual(got["meterMap"], [{"bar": 0.0, "num": 6, "den": 8}])
            self.assertEqual(got["bpm"], 120.0)


class Refusals(unittest.TestCase):
    def test_damaged_input_fails_without_writing_a_song(self):
        with tempfile.TemporaryDirectory() as d:
            junk = os.path.join(d, "junk.bin")
            with open(junk, "wb") as f:
                f.write(b"MThd\x00\x00\x00\x06garbage")
            noproj = os.path.join(d, "empty.dawproject")
            with zipfile.ZipFile(noproj, "w") as z:
                z.writestr("metadata.xml", "<MetaData/>")
            timewise = os.path.join(d, "tw.musicxml")
            with open(timewise, "w") as f:
                f.write("<score-timewise/>")
            cases = [
                (["midi_bridge.py", "import", junk], "MIDI"),
                (["dawproject_import.py", noproj], "project.xml"),
                (["dawproject_import.py", junk], "zip"),
                (["musicxml_import.py", timewise], "timewise"),
                (["musicxml_import.py", junk], "XML"),
                (["reaper_bridge.py", "import", junk], "REAPER"),
                (["als_import.py", junk], "gzip"),
            ]
            for args, word in cases:
                with self.subTest(args=args[0]):
                    dst = os.path.join(d, "song.json")
                    r = run(args + [dst])
                    self.assertNotEqual(r.returncode, 0)
                    self.assertIn(word, r.stdout)
                    self.assertTrue(r.stdout.strip().splitlines()[-1].startswith("error:"))
                    self.assertFalse(os.path.exists(dst))

    def test_a_fifo_is_refused_at_once(self):
        # Opening a named pipe waits for a writer: no importer may open one.
        with tempfile.TemporaryDirectory() as d:
            cases = [
                (["midi_bridge.py", "import"], ".mid"),
                (["dawproject_import.py"], ".dawproject"),
                (["musicxml_import.py"], ".musicxml"),
                (["musicxml_import.py"], ".mxl"),
                (["reaper_bridge.py", "import"], ".rpp"),
                (["als_import.py"], ".als"),
            ]
            for args, ext in cases:
                with self.subTest(tool=args[0], ext=ext):
                    fifo = os.path.join(d, "pipe" + ext)
                    if not os.path.exists(fifo):
                        os.mkfifo(fifo)
                    dst = os.path.join(d, "song.json")
                    tool = os.path.join(TOOLS, args[0])
                    r = subprocess.run([PY, tool] + args[1:] + [fifo, dst], capture_output=True, text=True,
                                       timeout=20)
                    self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
                    self.assertIn("not a regular file", r.stdout)
                    self.assertFalse(os.path.exists(dst))

    def test_musicxml_import_names_what_it_left_out(self):
        xml = """<score-partwise><part-list><score-part id="P1"><part-name>Lead</part-name></score-part></part-list>
        <part id="P1"><measure number="1"><attributes><divisions>2</divisions><time><beats>3</beats><beat-type>4</beat-type></time></attributes>
        <note><grace/><pitch><step>D</step><octave>4</octave></pitch></note>
        <note><pitch><step>C</step><octave>4</octave></pitch><duration>2</duration><tie type="start"/></note>
        <note><rest/><duration>4</duration></note></measure>
        <measure number="2"><barline><repeat direction="backward"/></barline>
        <note><pitch><step>B</step><alter>-1</alter><octave>3</octave></pitch><duration>6</duration></note></measure></part></score-partwise>"""
        with tempfile.TemporaryDirectory() as d:
            src, dst = os.path.join(d, "a.musicxml"), os.path.join(d, "a.json")
            with open(src, "w") as f:
                f.write(xml)
            r = run(["musicxml_import.py", src, dst])
            self.assertEqual(r.returncode, 0, r.stdout)
            self.assertIn("grace notes", r.stdout)
            self.assertIn("repeats", r.stdout)
            with open(dst) as f:
                got = json.load(f)
            # a tie start without its stop keeps the written length; 3/4
            # bars; the end repeat plays both bars twice
            self.assertEqual(note_set(got), {(0, 960, 60), (2880, 2880, 58), (5760, 960, 60), (8640, 2880, 58)})
            self.assertEqual(got["meterMap"], [{"bar": 0.0, "num": 3, "den": 4}])


if __name__ == "__main__":
    unittest.main()
