"""Foreign files through the importers: what other programs write (a
transposing part, a pickup, key and chord symbols, repeats with voltas and
jumps, cue and grace notes, DAWproject alias clips and seconds, drum kits,
a Rekordbox collection) becomes the expected song, and hostile input ends
in one error line, exit 2, no song and no temporary."""

import io
import json
import os
import resource
import signal
import subprocess
import sys
import tempfile
import unittest
import zipfile

TOOLS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")
PY = sys.executable


def run(args, **kw):
    return subprocess.run([PY, os.path.join(TOOLS, args[0])] + args[1:], capture_output=True, text=True,
                          timeout=120, **kw)


def notes_of(song):
    """{track name: {(start tick, length tick, pitch)}}"""
    return {t["name"]: {(round(n["start"] * 960), round(n["len"] * 960), n["pitch"]) for n in t["notes"]}
            for t in song["tracks"]}


def score(parts, part_list=None):
    pl = part_list or "".join(f'<score-part id="P{i + 1}"><part-name>{name}</part-name></score-part>'
                              for i, (name, _) in enumerate(parts))
    body = "".join(f'<part id="P{i + 1}">{measures}</part>' for i, (_, measures) in enumerate(parts))
    return f'<?xml version="1.0"?><score-partwise version="4.0"><part-list>{pl}</part-list>{body}</score-partwise>'


def n(step, octave, dur, alter=0, extra=""):
    a = f"<alter>{alter}</alter>" if alter else ""
    return f"<note>{extra}<pitch><step>{step}</step>{a}<octave>{octave}</octave></pitch><duration>{dur}</duration></note>"


def score_json(song_path):
    """The score the window engraves for a song file, or None without tq."""
    sys.path.insert(0, os.path.join(os.path.dirname(TOOLS), "python"))
    from vesk import paths
    tq = paths.find_tq()
    if not tq:
        return None
    r = subprocess.run([tq, "score-json", song_path], capture_output=True, text=True, timeout=120)
    return json.loads(r.stdout) if r.returncode == 0 else None


ATTR = "<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time></attributes>"


class MusicXmlImport(unittest.TestCase):
    CASES = {
        # a B-flat trumpet: written D5 sounds C5
        "transposing part": (
            score([("Trumpet", '<measure number="1"><attributes><divisions>1</divisions><time><beats>4</beats>'
                               '<beat-type>4</beat-type></time><transpose><diatonic>-1</diatonic>'
                               '<chromatic>-2</chromatic></transpose></attributes>' + n("D", 5, 4) + '</measure>')]),
            {"Trumpet": {(0, 3840, 72)}}, None, []),
        # a 1.5-beat pickup: the meter map gets a 3/8 bar, then 4/4; notes keep their bars
        "pickup": (
            score([("Flute", '<measure number="0" implicit="yes"><attributes><divisions>2</divisions><time>'
                             '<beats>4</beats><beat-type>4</beat-type></time></attributes>' + n("G", 4, 3)
                   + '</measure><measure number="1">' + n("C", 5, 8) + '</measure>')]),
            {"Flute": {(0, 1440, 67), (1440, 3840, 72)}},
            [{"bar": 0.0, "num": 3, "den": 8}, {"bar": 1.0, "num": 4, "den": 4}], []),
        # cue and grace notes are left out, and named
        "cue and grace": (
            score([("Oboe", '<measure number="1">' + ATTR + n("C", 5, 1, extra="<cue/>")
                   + '<note><grace/><pitch><step>E</step><octave>5</octave></pitch></note>' + n("D", 5, 3)
                   + '</measure>')]),
            {"Oboe": {(960, 2880, 74)}}, None, ["cue notes", "grace notes"]),
        # |: A |1. B :|2. C | played A B A C
        "repeat with voltas": (
            score([("Viola", '<measure number="1">' + ATTR + '<barline location="left"><repeat direction="forward"/>'
                             '</barline>' + n("A", 4, 4) + '</measure>'
                   '<measure number="2"><barline location="left"><ending number="1" type="start"/></barline>'
                   + n("B", 4, 4) + '<barline location="right"><ending number="1" type="stop"/>'
                   '<repeat direction="backward"/></barline></measure>'
                   '<measure number="3"><barline location="left"><ending number="2" type="start"/></barline>'
                   + n("C", 5, 4) + '<barline location="right"><ending number="2" type="discontinue"/></barline>'
                   '</measure>')]),
            {"Viola": {(0, 3840, 69), (3840, 3840, 71), (7680, 3840, 69), (11520, 3840, 72)}}, None,
            ["repeats and jumps (played out in full)"]),
        # A (fine) B (D.C. al fine): A B A
        "da capo al fine": (
            score([("Cello", '<measure number="1">' + ATTR + n("A", 3, 4)
                   + '<direction><direction-type><words>Fine</words></direction-type><sound fine="yes"/>'
                     '</direction></measure><measure number="2">' + n("E", 3, 4)
                   + '<direction><direction-type><words>D.C. al Fine</words></direction-type>'
                     '<sound dacapo="yes"/></direction></measure>')]),
            {"Cello": {(0, 3840, 57), (3840, 3840, 52), (7680, 3840, 57)}}, None,
            ["repeats and jumps (played out in full)"]),
        # A |segno B | C (to coda) | D (D.S. al coda) | coda E: A B C D B C E
        "dal segno al coda": (
            score([("Horn", '<measure number="1">' + ATTR + n("A", 4, 4) + '</measure>'
                   '<measure number="2"><direction><direction-type><segno/></direction-type><sound segno="s"/>'
                   '</direction>' + n("B", 4, 4) + '</measure>'
                   '<measure number="3">' + n("C", 5, 4) + '<direction><direction-type><words>To Coda</words>'
                   '</direction-type><sound tocoda="c"/></direction></measure>'
                   '<measure number="4">' + n("D", 5, 4) + '<direction><direction-type><words>D.S. al Coda</words>'
                   '</direction-type><sound dalsegno="s"/></direction></measure>'
                   '<measure number="5"><direction><direction-type><coda/></direction-type><sound coda="c"/>'
                   '</direction>' + n("E", 5, 4) + '</measure>')]),
            {"Horn": {(0, 3840, 69), (3840, 3840, 71), (7680, 3840, 72), (11520, 3840, 74), (15360, 3840, 71),
                      (19200, 3840, 72), (23040, 3840, 76)}}, None, ["repeats and jumps (played out in full)"]),
    }

    def test_foreign_scores(self):
        for label, (xml, want, meters, named) in self.CASES.items():
            with self.subTest(label), tempfile.TemporaryDirectory() as d:
                src, dst = os.path.join(d, "in.musicxml"), os.path.join(d, "out.json")
                with open(src, "w") as f:
                    f.write(xml)
                r = run(["musicxml_import.py", src, dst])
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                with open(dst) as f:
                    got = json.load(f)
                self.assertEqual(notes_of(got), want)
                if meters is not None:
                    self.assertEqual(got["meterMap"], meters)
                for word in named:
                    self.assertIn(word, r.stdout)

    def test_key_and_chord_symbols(self):
        def key(fifths, mode="major", transpose=""):
            return (f'<attributes><divisions>1</divisions><key><fifths>{fifths}</fifths><mode>{mode}</mode></key>'
                    f'<time><beats>4</beats><beat-type>4</beat-type></time>{transpose}</attributes>')
        cm = '<harmony><root><root-step>C</root-step></root><kind text="m">minor</kind></harmony>'
        ab = ('<harmony><root><root-step>A</root-step><root-alter>-1</root-alter></root>'
              '<kind>major-seventh</kind><bass><bass-step>C</bass-step></bass></harmony>')
        bb_trumpet = "<transpose><diatonic>-1</diatonic><chromatic>-2</chromatic></transpose>"
        one = '<measure number="1">{}</measure>'
        cases = {
            # chord symbols and lyrics of the only part
            "one part": ([("Piano", one.format(key(-3, "minor") + cm + n("C", 4, 2) + ab
                                               + n("A", 3, 2, alter=-1).replace(
                                                   "</note>", "<lyric><text>home</text></lyric></note>")))],
                         "C minor", [(1.0, "Cm"), (1.5, "Abmaj7/C")], []),
            # a B-flat trumpet written in D major sounds in C major; the chords
            # sit in the second part
            "transposing first, chords below": (
                [("Trumpet", one.format(key(2, transpose=bb_trumpet) + n("E", 5, 4))),
                 ("Guitar", one.format(key(0) + cm + n("C", 4, 4)))],
                "C major", [(1.0, "Cm")], []),
            # the song holds one key: the change in bar 2 is named
            "key change": (
                [("Piano", one.format(key(0) + n("C", 4, 4)) + '<measure number="2"><attributes><key>'
                  '<fifths>1</fifths></key></attributes>' + n("G", 4, 4) + '</measure>')],
                "C major", [], ["key changes (the song keeps C major; later G major)"]),
        }
        for label, (parts, want_key, want_chords, named) in cases.items():
            with self.subTest(label), tempfile.TemporaryDirectory() as d:
                src, dst = os.path.join(d, "in.xml"), os.path.join(d, "out.json")
                with open(src, "w") as f:
                    f.write(score(parts))
                r = run(["musicxml_import.py", src, dst])
                self.assertEqual(r.returncode, 0, r.stdout)
                with open(dst) as f:
                    got = json.load(f)
                self.assertEqual(got["key"], want_key)
                # the song file's own chord form, which the window reads
                self.assertEqual([(c["bar"], c["chord"]) for c in got.get("chords", [])], want_chords)
                for word in named:
                    self.assertIn(word, r.stdout)
                if label == "one part":
                    self.assertEqual(got["lyrics"], [{"beat": 2.0, "text": "home"}])
                    model = score_json(dst)
                    if model is not None:
                        self.assertEqual([c["symbol"] for c in model["chords"]], ["Cm", "Abmaj7/C"])

    def test_unpitched_percussion_becomes_a_kit(self):
        pl = ('<score-part id="P1"><part-name>Drums</part-name>'
              '<score-instrument id="P1-I36"><instrument-name>Kick</instrument-name></score-instrument>'
              '<score-instrument id="P1-I39"><instrument-name>Snare</instrument-name></score-instrument>'
              '<midi-instrument id="P1-I36"><midi-channel>10</midi-channel><midi-unpitched>37</midi-unpitched>'
              '</midi-instrument><midi-instrument id="P1-I39"><midi-channel>10</midi-channel>'
              '<midi-unpitched>39</midi-unpitched></midi-instrument></score-part>')

        def hit(inst, step, octave):
            return (f'<note><unpitched><display-step>{step}</display-step><display-octave>{octave}</display-octave>'
                    f'</unpitched><duration>1</duration><instrument id="{inst}"/></note>')
        m = ('<measure number="1">' + ATTR + hit("P1-I36", "F", 4) + hit("P1-I39", "C", 5) + hit("P1-I36", "F", 4)
             + hit("P1-I39", "C", 5) + '</measure>')
        with tempfile.TemporaryDirectory() as d:
            src, dst = os.path.join(d, "in.musicxml"), os.path.join(d, "out.json")
            with open(src, "w") as f:
                f.write(score([("Drums", m)], pl))
            r = run(["musicxml_import.py", src, dst])
            self.assertEqual(r.returncode, 0, r.stdout)
            with open(dst) as f:
                got = json.load(f)
            lanes = {t["name"]: (t["source"]["id"], sorted(n["pitch"] for n in t["notes"])) for t in got["tracks"]}
            self.assertEqual(lanes, {"Drums kick": ("kick_808", [36, 36]), "Drums snare": ("snare", [38, 38])})


def midi_file(tracks, ntracks=None, division=480):
    head = b"MThd" + (6).to_bytes(4, "big") + (1).to_bytes(2, "big") + \
        (ntracks if ntracks is not None else len(tracks)).to_bytes(2, "big") + division.to_bytes(2, "big")
    body = b""
    for t in tracks:
        body += b"MTrk" + len(t).to_bytes(4, "big") + t
    return head + body


EOT = b"\x00\xff\x2f\x00"


class MidiImport(unittest.TestCase):
    def test_drum_channels_become_kit_voices(self):
        cases = {
            "a kit": ((36, 38, 42, 36, 38, 42), {"Beat kick": "kick_808", "Beat snare": "snare", "Beat hat": "hat"},
                      ["split into kit lanes: Beat"]),
            "snare only": ((38, 38, 38), {"Beat": "snare"}, ["given their drum's voice: Beat (snare)"]),
            "a single note": ((40,), {"Beat": "snare"}, ["Beat (snare)"]),
            # 81 is off the table: played by the nearest drum (82, the shaker), and named
            "a note off the table": ((36, 38, 81), {"Beat kick": "kick_808", "Beat snare": "snare",
                                                   "Beat shaker": "shaker"},
                                     ["split into kit lanes: Beat", "81 Open Triangle as shaker"]),
        }
        for label, (pitches, lanes, named) in cases.items():
            ev = b""
            for pitch in pitches:
                ev += b"\x00\x99" + bytes([pitch, 100]) + b"\x83\x60\x89" + bytes([pitch, 0])
            with self.subTest(label), tempfile.TemporaryDirectory() as d:
                src, dst = os.path.join(d, "kit.mid"), os.path.join(d, "out.json")
                with open(src, "wb") as f:
                    f.write(midi_file([b"\x00\xff\x03\x04Beat" + ev + EOT]))
                r = run(["midi_bridge.py", "import", src, dst])
                self.assertEqual(r.returncode, 0, r.stdout)
                with open(dst) as f:
                    got = json.load(f)
                self.assertEqual({t["name"]: t["source"]["id"] for t in got["tracks"]}, lanes)
                self.assertEqual(sorted(n["pitch"] for t in got["tracks"] for n in t["notes"]), sorted(pitches))
                for word in named:
                    self.assertIn(word, r.stdout)

    def test_what_the_song_cannot_hold_is_named(self):
        def meta(delta, kind, data):
            return bytes([delta, 0xFF, kind, len(data)]) + data
        conductor = (meta(0, 0x59, b"\x00\x00") + meta(0, 0x06, "Verse".encode()) + meta(0, 0x01, b"made by hand")
                     + b"\x00\xf0\x03\x7e\x7f\xf7" + b"\x83\x60\xff\x58\x04\x07\x05\x18\x08"
                     + b"\x00\xff\x59\x02\x01\x00" + meta(0, 0x06, "Chorus".encode()) + EOT)
        keys = (b"\x00\xff\x03\x06" + "鍵盤".encode() + b"\x00\x90\x3c\x40" + meta(0, 0x05, b"la")
                + b"\x83\x60\x80\x3c\x00" + EOT)
        with tempfile.TemporaryDirectory() as d:
            src, dst = os.path.join(d, "named.mid"), os.path.join(d, "out.json")
            with open(src, "wb") as f:
                f.write(midi_file([conductor, keys]))
            r = run(["midi_bridge.py", "import", src, dst])
            self.assertEqual(r.returncode, 0, r.stdout)
            with open(dst) as f:
                got = json.load(f)
            self.assertEqual(got["key"], "C major")
            self.assertEqual([t["name"] for t in got["tracks"]], ["鍵盤"])
            self.assertEqual(got["lyrics"], [{"beat": 0.0, "text": "la"}])
            self.assertEqual([(s["name"], s["startBar"]) for s in got["sections"]], [("Verse", 0.0), ("Chorus", 0.25)])
            for words in ("key changes (the song keeps C major; later G major)", "1 text events",
                          "1 system-exclusive messages", "time signatures the song cannot hold (7/32"):
                self.assertIn(words, r.stdout)

    def test_names_outside_latin1_export_as_utf8(self):
        song = {"name": "夜\ufffd", "bpm": 120, "tracks": [
            {"name": "鍵盤", "notes": [{"start": 0, "len": 1, "pitch": 60, "vel": 0.5}]},
            {"name": "bass \ud800", "notes": [{"start": 0, "len": 1, "pitch": 40, "vel": 0.5}]}]}
        with tempfile.TemporaryDirectory() as d:
            src, mid, back = os.path.join(d, "s.json"), os.path.join(d, "s.mid"), os.path.join(d, "back.json")
            with open(src, "w") as f:
                json.dump(song, f)
            r = run(["midi_bridge.py", "export", src, mid])
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
            r = run(["midi_bridge.py", "import", mid, back])
            self.assertEqual(r.returncode, 0, r.stdout)
            with open(back) as f:
                self.assertEqual([t["name"] for t in json.load(f)["tracks"]], ["鍵盤", "bass ?"])

    def test_overlapping_note_ons_of_one_pitch_pair_first_in_first_out(self):
        # three note-ons of one pitch, then three note-offs: the first on
        # ends at the first off
        ev = b"\x00\x90\x3c\x40" + b"\x60\x90\x3c\x41" + b"\x60\x90\x3c\x42"
        ev += b"\x60\x80\x3c\x00" + b"\x60\x80\x3c\x00" + b"\x60\x80\x3c\x00"
        with tempfile.TemporaryDirectory() as d:
            src, dst = os.path.join(d, "o.mid"), os.path.join(d, "out.json")
            with open(src, "wb") as f:
                f.write(midi_file([ev + EOT]))
            r = run(["midi_bridge.py", "import", src, dst])
            self.assertEqual(r.returncode, 0, r.stdout)
            with open(dst) as f:
                got = json.load(f)
            self.assertEqual(notes_of(got)["track 1"], {(0, 576, 60), (192, 576, 60), (384, 576, 60)})


def zip_bytes(members):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in members.items():
            z.writestr(name, data)
    return buf.getvalue()


def dawproject(project_xml):
    return zip_bytes({"project.xml": project_xml, "metadata.xml": "<MetaData/>"})


class DawprojectImport(unittest.TestCase):
    def test_alias_clips_and_inherited_seconds(self):
        # 120 bpm: 1 s = 2 beats. The second lane inherits seconds from its
        # parent; the alias clip plays the first clip's notes again at beat 8.
        xml = """<Project version="1.0"><Transport><Tempo value="120"/>
          <TimeSignature numerator="4" denominator="4"/></Transport>
          <Structure><Track id="t1" name="Keys"/><Track id="t2" name="Bass"/></Structure>
          <Arrangement><Lanes timeUnit="beats">
            <Lanes track="t1"><Clips>
              <Clip time="0" duration="4" playStart="0"><Notes id="riff">
                <Note time="0" duration="1" key="60" vel="0.5"/><Note time="2" duration="2" key="64" vel="0.5"/>
              </Notes></Clip>
              <Clip time="8" duration="4" playStart="0" reference="riff"/>
            </Clips></Lanes>
            <Lanes timeUnit="seconds"><Lanes track="t2"><Clips>
              <Clip time="1" duration="2"><Notes><Note time="0.5" duration="0.5" key="36" vel="0.7"/></Notes></Clip>
            </Clips></Lanes></Lanes>
          </Lanes></Arrangement></Project>"""
        with tempfile.TemporaryDirectory() as d:
            src, dst = os.path.join(d, "p.dawproject"), os.path.join(d, "out.json")
            with open(src, "wb") as f:
                f.write(dawproject(xml))
            r = run(["dawproject_import.py", src, dst])
            self.assertEqual(r.returncode, 0, r.stdout)
            with open(dst) as f:
                got = json.load(f)
            self.assertEqual(notes_of(got), {
                "Keys": {(0, 960, 60), (1920, 1920, 64), (7680, 960, 60), (9600, 1920, 64)},
                "Bass": {(2880, 960, 36)},
            })


    def test_markers_and_meters_timed_in_seconds(self):
        # 120 bpm: the 3/4 point at 2 s is beat 4 (bar 1), the marker at 4 s beat 8
        xml = """<Project version="1.0"><Transport><Tempo value="120"/>
          <TimeSignature numerator="4" denominator="4"/></Transport>
          <Structure><Track id="t1" name="Keys"/></Structure>
          <Arrangement>
            <TimeSignatureAutomation timeUnit="seconds"><TimeSignaturePoint time="2" numerator="3"
              denominator="4"/></TimeSignatureAutomation>
            <Markers timeUnit="seconds"><Marker time="0" name="Intro"/><Marker time="4" name="Drop"/></Markers>
            <Lanes timeUnit="beats"><Lanes track="t1"><Clips><Clip time="0" duration="4"><Notes>
              <Note time="0" duration="1" key="60" vel="0.5"/></Notes></Clip></Clips></Lanes></Lanes>
          </Arrangement></Project>"""
        with tempfile.TemporaryDirectory() as d:
            src, dst = os.path.join(d, "p.dawproject"), os.path.join(d, "out.json")
            with open(src, "wb") as f:
                f.write(dawproject(xml))
            r = run(["dawproject_import.py", src, dst])
            self.assertEqual(r.returncode, 0, r.stdout)
            with open(dst) as f:
                got = json.load(f)
            self.assertEqual(got["meterMap"], [{"bar": 0.0, "num": 4, "den": 4}, {"bar": 1.0, "num": 3, "den": 4}])
            # beat 8: bar 1 (4 beats) and 4 beats of 3/4
            self.assertEqual([(s["name"], round(s["startBar"], 6)) for s in got["sections"]],
                             [("Intro", 0.0), ("Drop", round(1 + 4 / 3, 6))])


BOMB_XML = ('<?xml version="1.0"?><!DOCTYPE lolz [<!ENTITY lol "lol"><!ENTITY lol2 "&lol;&lol;&lol;&lol;">]>'
            '<score-partwise><part-list/></score-partwise>')


def mxl(members):
    return zip_bytes(members)


class HostileInput(unittest.TestCase):
    """Every importer and exporter on hostile input: one "error:" line, exit
    2, no traceback, no song and no temporary left beside it."""

    def cases(self, d):
        def put(name, data):
            p = os.path.join(d, name)
            with open(p, "wb" if isinstance(data, bytes) else "w") as f:
                f.write(data)
            return p
        huge_delta = b"\x00\x90\x3c\x40" + b"\xff" * 200 + b"\x00\x80\x3c\x00" + EOT
        fifo = os.path.join(d, "pipe.mid")
        os.mkfifo(fifo)
        deep = '{"tracks": ' + "[" * 100000 + "]" * 100000 + "}"
        return [
            (["midi_bridge.py", "import", put("trunc.mid", midi_file([b"\x00\x90\x3c\x40" + EOT])[:-6])],
             "truncated"),
            (["midi_bridge.py", "import", put("short.mid", midi_file([b"\x00\x90\x3c\x40\x60\x80\x3c\x00" + EOT],
                                                                     ntracks=3))], "1 of its 3 tracks"),
            (["midi_bridge.py", "import", put("delta.mid", midi_file([huge_delta]))], "four bytes"),
            (["midi_bridge.py", "import", put("byte.mid", midi_file([b"\x00\x90\xc8\x40" + EOT]))], "data byte"),
            (["midi_bridge.py", "import", fifo], "not a regular file"),
            (["musicxml_import.py", put("bomb.musicxml", BOMB_XML)], "entities"),
            (["musicxml_import.py", put("enc.musicxml", '<?xml version="1.0" encoding="x-nothing"?><a/>')],
             "XML"),
            (["musicxml_import.py", put("missing.mxl", mxl({"META-INF/container.xml":
                                                            '<container><rootfiles><rootfile full-path="gone.xml"/>'
                                                            '</rootfiles></container>'}))], "gone.xml"),
            (["musicxml_import.py", put("ent.mxl", mxl({"META-INF/container.xml": BOMB_XML}))], "entities"),
            (["musicxml_import.py", put("spaces.mxl", mxl({"META-INF/container.xml": " " * (2 << 20)}))],
             "too large"),
            (["musicxml_import.py", put("wide.musicxml", "<score-partwise>" + "<a/>" * 2_100_000
                                        + "</score-partwise>")], "XML elements"),
            (["dawproject_import.py", put("inf.dawproject", dawproject(
                '<Project><Transport><Tempo value="1e400"/></Transport><Structure><Track id="t" name="x"/>'
                '</Structure><Arrangement><Lanes timeUnit="beats"><Lanes track="t"><Clips>'
                '<Clip time="1e300"><Notes><Note time="0" duration="1" key="60"/></Notes></Clip>'
                '</Clips></Lanes></Lanes></Arrangement></Project>'))], "outside"),
            (["dawproject_import.py", put("bomb.dawproject", zip_bytes({"project.xml": b" " * (130 << 20)}))],
             "too large"),
            (["reaper_bridge.py", "import", put("zero.rpp", '<REAPER_PROJECT 0.1 "6.0" 0\n  TEMPO 0 4 4\n>\n')],
             "tempo"),
            (["reaper_bridge.py", "import", put("inf.rpp", '<REAPER_PROJECT 0.1 "6.0" 0\n  TEMPO 1e400 4 4\n>\n')],
             "tempo"),
            (["als_import.py", put("junk.als", b"\x1f\x8b\x08\x00" + b"\x00" * 20)], "gzip"),
            (["midi_bridge.py", "export", put("deep.json", deep), os.path.join(d, "x.mid")], "error"),
        ]

    def test_one_line_exit_2_nothing_left(self):
        with tempfile.TemporaryDirectory() as d:
            for i, (args, word) in enumerate(self.cases(d)):
                with self.subTest(os.path.basename(args[-1])):
                    before = set(os.listdir(d))
                    out = os.path.join(d, f"song{i}.json")
                    r = run(args if args[1] == "export" else args + [out])
                    self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
                    self.assertNotIn("Traceback", r.stdout + r.stderr)
                    lines = r.stdout.strip().splitlines()
                    self.assertTrue(lines and lines[-1].startswith("error:"), r.stdout)
                    self.assertIn(word, lines[-1])
                    self.assertFalse(os.path.exists(out))
                    self.assertEqual(set(os.listdir(d)), before)

    def test_exports_of_planted_numbers_stay_in_range(self):
        song = {"bpm": 1e300, "tempoMap": [{"bar": 1e300, "bpm": 1e300}], "meterMap": [{"bar": 1e300, "num": 3,
                                                                                        "den": 4}],
                "lengthBars": 1e300,
                "tracks": [{"name": "keys", "notes": [{"start": 1e300, "len": 1e300, "pitch": 60, "vel": 0.5},
                                                      {"start": 0, "len": 1, "pitch": 62, "vel": 0.5}]}]}
        with tempfile.TemporaryDirectory() as d:
            src = os.path.join(d, "song.json")
            with open(src, "w") as f:
                json.dump(song, f)
            for args in (["midi_bridge.py", "export"], ["reaper_bridge.py", "export"], ["dawproject_export.py"],
                         ["als_export.py"], ["musicxml_export.py"]):
                with self.subTest(args[0]):
                    out = os.path.join(d, "out" + {"midi_bridge.py": ".mid", "reaper_bridge.py": ".rpp",
                                                   "dawproject_export.py": ".dawproject", "als_export.py": ".als",
                                                   "musicxml_export.py": ".musicxml"}[args[0]])
                    r = run(args + [src, out])
                    self.assertNotIn("Traceback", r.stdout + r.stderr)
                    self.assertEqual(r.returncode, 0, r.stdout)
                    self.assertLess(os.path.getsize(out), 1 << 20)

    def test_failed_writes_leave_no_temporary(self):
        song = {"bpm": 120, "tracks": [{"name": "keys", "notes": [{"start": b, "len": 1, "pitch": 60 + b % 12,
                                                                   "vel": 0.5} for b in range(4000)]}]}

        def small_files():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))

        with tempfile.TemporaryDirectory() as d:
            src = os.path.join(d, "song.json")
            with open(src, "w") as f:
                json.dump(song, f)
            os.mkdir(os.path.join(d, "taken.mid"))
            for label, args, kw in (
                ("a folder as the target", ["midi_bridge.py", "export", src, os.path.join(d, "taken.mid")], {}),
                ("a full disk", ["midi_bridge.py", "export", src, os.path.join(d, "full.mid")],
                 {"preexec_fn": small_files}),
                ("a full disk, project text", ["reaper_bridge.py", "export", src, os.path.join(d, "full.rpp")],
                 {"preexec_fn": small_files}),
            ):
                with self.subTest(label):
                    r = run(args, **kw)
                    self.assertEqual(r.returncode, 2, r.stdout)
                    self.assertTrue(r.stdout.strip().startswith("error:"), r.stdout)
                    left = [x for x in os.listdir(d) if x.startswith(".") or x.endswith(".part")]
                    self.assertEqual(left, [])
                    self.assertFalse(os.path.isfile(args[-1]))

    def test_outputs_follow_the_umask(self):
        song = {"bpm": 120, "tracks": [{"name": "keys", "notes": [{"start": 0, "len": 1, "pitch": 60}]}]}
        with tempfile.TemporaryDirectory() as d:
            src = os.path.join(d, "song.json")
            with open(src, "w") as f:
                json.dump(song, f)
            # new files (a file written over keeps its mode)
            for mask, mode in ((0o022, 0o644), (0o027, 0o640)):
                for args, out in ((["midi_bridge.py", "export", src], f"{mask}.mid"),
                                  (["dawproject_export.py", src], f"{mask}.dawproject"),
                                  (["midi_bridge.py", "import", os.path.join(d, f"{mask}.mid")], f"{mask}.json")):
                    with self.subTest(mask=oct(mask), tool=out):
                        r = run(args + [os.path.join(d, out)], preexec_fn=lambda m=mask: os.umask(m))
                        self.assertEqual(r.returncode, 0, r.stdout)
                        self.assertEqual(os.stat(os.path.join(d, out)).st_mode & 0o777, mode)


class ParentDeath(unittest.TestCase):
    def test_an_import_ends_with_the_program_that_started_it(self):
        # a long import (400,000 notes) whose parent is killed at once: the
        # tool ends too and writes no song
        ev = b"".join(b"\x00\x90" + bytes([40 + i % 40, 64]) + b"\x01\x80" + bytes([40 + i % 40, 0])
                      for i in range(400_000))
        with tempfile.TemporaryDirectory() as d:
            src, dst, pidfile = os.path.join(d, "big.mid"), os.path.join(d, "out.json"), os.path.join(d, "pid")
            with open(src, "wb") as f:
                f.write(midi_file([ev + EOT]))
            parent = subprocess.Popen(["sh", "-c", f'"{PY}" "{os.path.join(TOOLS, "midi_bridge.py")}" import '
                                       f'"{src}" "{dst}" & echo $! > "{pidfile}"; wait'])
            for _ in range(200):
                if os.path.exists(pidfile) and open(pidfile).read().strip():
                    break
                subprocess.run(["sleep", "0.05"])
            child = int(open(pidfile).read())
            # until the tool has set itself up (its SIGTERM handler is in place)
            for _ in range(400):
                with open(f"/proc/{child}/status") as f:
                    caught = [ln for ln in f if ln.startswith("SigCgt:")]
                if caught and int(caught[0].split()[1], 16) & (1 << (signal.SIGTERM - 1)):
                    break
                subprocess.run(["sleep", "0.05"])
            parent.kill()
            parent.wait()
            for _ in range(600):
                if not os.path.exists(f"/proc/{child}"):
                    break
                with open(f"/proc/{child}/stat") as f:
                    if f.read().split()[2] == "Z":
                        break
                subprocess.run(["sleep", "0.05"])
            self.assertFalse(os.path.exists(dst))
            self.assertEqual([x for x in os.listdir(d) if x.startswith(".")], [])


class Rekordbox(unittest.TestCase):
    def plan(self, *extra):
        with tempfile.TemporaryDirectory() as d:
            out = os.path.join(d, "plan.json")
            r = run(["rekordbox_import.py", os.path.join(FIXTURES, "rekordbox_collection.xml"), "--out", out]
                    + list(extra))
            if r.returncode != 0:
                return r, None
            with open(out) as f:
                return r, json.load(f)

    def test_tracks_keys_grid_and_set_order(self):
        r, plan = self.plan()
        self.assertEqual(r.returncode, 0, r.stdout)
        by_title = {s["track"]["title"]: s["track"] for s in plan["set"]}
        self.assertEqual({t: (v["bpm"], v["camelot"]) for t, v in by_title.items()}, {
            "Night Drive": (124.0, "8A"), "Glass Steps": (122.0, "9A"), "Tide Line": (126.0, "8B"),
            "Brass Weather": (63.5, "11A"), "Untagged": (0.0, "")})
        # the grid's first beat is the third of its bar: the downbeat comes two beats later
        self.assertAlmostEqual(by_title["Glass Steps"]["firstBeat"], 0.5)
        self.assertAlmostEqual(by_title["Glass Steps"]["firstDownbeat"], 0.5 + 2 * 60 / 122, places=3)
        self.assertEqual(by_title["Night Drive"]["file"], "/Music/Amber Coil/Night Drive.mp3")
        self.assertEqual(by_title["Night Drive"]["hotCues"], [61.997])
        order = [s["track"]["title"] for s in plan["set"]]
        # slowest first (63.5 is half of 127), then neighbours on the wheel
        self.assertEqual(order, ["Brass Weather", "Tide Line", "Night Drive", "Glass Steps", "Untagged"])
        steps = [s.get("next") for s in plan["set"]]
        self.assertEqual([s["keys"] for s in steps[:3]], ["clash", "relative", "one step"])
        self.assertTrue(steps[0]["halfOrDoubleTime"])
        self.assertAlmostEqual(steps[0]["tempoChangePct"], 100 * (126 / 127 - 1), places=2)
        # mixing out of Tide Line 32 bars (60.95 s at 126) before its end, on the grid
        self.assertAlmostEqual(steps[1]["mixOut"], 420 - 32 * 4 * 60 / 126, delta=4 * 60 / 126)
        self.assertIn("tracks without a beat grid", r.stdout)

    def test_playlist_and_its_refusals(self):
        r, plan = self.plan("--playlist", "Friday")
        self.assertEqual(r.returncode, 0, r.stdout)
        self.assertEqual(sorted(s["track"]["title"] for s in plan["set"]), ["Glass Steps", "Night Drive", "Tide Line"])
        r, _ = self.plan("--playlist", "Sunday")
        self.assertEqual(r.returncode, 2)
        self.assertIn("no playlist named 'Sunday'", r.stdout)

    def test_camelot_spellings(self):
        sys.path.insert(0, TOOLS)
        import rekordbox_import
        for text, code in (("Am", "8A"), ("C", "8B"), ("F#m", "11A"), ("Gbm", "11A"), ("Eb", "5B"),
                           ("Bbmin", "3A"), ("8A", "8A"), ("12b", "12B"), ("1m", "8A"), ("12d", "7B"), ("H", "")):
            with self.subTest(text):
                self.assertEqual(rekordbox_import.camelot(text), code)


if __name__ == "__main__":
    unittest.main()
