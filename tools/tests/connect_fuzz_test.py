"""A bounded mutation run over every importer: seeds made by the exporters
(and small foreign files), mutated byte-wise, XML-wise and number-wise, are
read in-process; each must give a song that passes the check, or a
ConnectError with its message, never another exception. VESKDAW_FUZZ_RUNS
sets the mutations per seed (the test run keeps it short)."""

import gzip
import io
import json
import os
import random
import re
import sys
import tempfile
import unittest
import zipfile

TOOLS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, TOOLS)

import als_io  # noqa: E402
from vesk import connect_common  # noqa: E402
import dawproject_io  # noqa: E402
import midi_bridge  # noqa: E402
import musicxml_io  # noqa: E402
import reaper_bridge  # noqa: E402
from vesk.connect_common import ConnectError  # noqa: E402

RUNS = int(os.environ.get("VESKDAW_FUZZ_RUNS", "40"))

SONG = {"bpm": 110, "meterMap": [{"bar": 0, "num": 3, "den": 4}, {"bar": 2, "num": 4, "den": 4}],
        "tempoMap": [{"bar": 0, "bpm": 110}, {"bar": 1, "bpm": 90}],
        "tracks": [{"name": "keys", "notes": [{"start": b * 0.75, "len": 0.5 + (b % 3) * 0.25, "pitch": 60 + b % 12,
                                               "vel": 0.7} for b in range(12)]},
                   {"name": "kick", "source": {"id": "kick_808"},
                    "notes": [{"start": b, "len": 0.25, "pitch": 36 + (b % 3) * 2, "vel": 1.0} for b in range(8)]}]}

MUSICXML = """<score-partwise><part-list><score-part id="P1"><part-name>A</part-name></score-part></part-list>
<part id="P1"><measure number="0" implicit="yes"><attributes><divisions>2</divisions><key><fifths>2</fifths></key>
<time><beats>4</beats><beat-type>4</beat-type></time><transpose><chromatic>-2</chromatic></transpose></attributes>
<note><pitch><step>D</step><octave>5</octave></pitch><duration>2</duration></note></measure>
<measure number="1"><barline><repeat direction="forward"/></barline>
<harmony><root><root-step>G</root-step></root><kind>dominant</kind></harmony>
<note><pitch><step>E</step><octave>5</octave></pitch><duration>4</duration><tie type="start"/></note>
<note><pitch><step>E</step><octave>5</octave></pitch><duration>4</duration><tie type="stop"/></note>
<barline><ending number="1" type="start"/><repeat direction="backward" times="2"/></barline></measure>
<measure number="2"><direction><sound tempo="96" dacapo="yes"/></direction>
<note><pitch><step>F</step><alter>1</alter><octave>4</octave></pitch><duration>8</duration></note></measure>
</part></score-partwise>"""


def seeds(d):
    out = []

    def put(name, data):
        p = os.path.join(d, name)
        with open(p, "wb") as f:
            f.write(data)
        out.append((p, name))

    mf, _ = midi_bridge.export_midi(SONG)
    buf = io.BytesIO()
    mf.save(file=buf)
    put("seed.mid", buf.getvalue())
    put("seed.rpp", reaper_bridge.export_rpp(SONG)[0].encode())
    dawproject_io.write_dawproject(SONG, os.path.join(d, "seed.dawproject"))
    out.append((os.path.join(d, "seed.dawproject"), "seed.dawproject"))
    als_io.write_als(SONG, os.path.join(d, "seed.als"))
    out.append((os.path.join(d, "seed.als"), "seed.als"))
    put("seed.musicxml", MUSICXML.encode())
    z = io.BytesIO()
    with zipfile.ZipFile(z, "w") as zf:
        zf.writestr("META-INF/container.xml", '<container><rootfiles><rootfile full-path="s.xml"/></rootfiles></container>')
        zf.writestr("s.xml", MUSICXML)
    put("seed.mxl", z.getvalue())
    return out


READERS = {
    ".mid": lambda p: midi_bridge.import_midi(p)[0],
    ".rpp": lambda p: reaper_bridge.import_rpp(p)[0],
    ".dawproject": lambda p: dawproject_io.read_dawproject(p)[0],
    ".als": lambda p: als_io.read_als(p)[0],
    ".musicxml": lambda p: musicxml_io.read_musicxml(p)[0],
    ".mxl": lambda p: musicxml_io.read_musicxml(p)[0],
}

NUMBERS = [b"1e400", b"-1e300", b"nan", b"0", b"-1", b"999999999999", b"1e-320", b"200", b"+inf"]


def mutate_text(rng, text):
    """Numbers replaced by planted ones, elements doubled or cut."""
    kind = rng.randrange(4)
    if kind == 0:
        nums = [m.span() for m in re.finditer(rb"-?\d+(\.\d+)?", text)]
        for _ in range(rng.randint(1, 3)):
            if nums:
                s, e = rng.choice(nums)
                text = text[:s] + rng.choice(NUMBERS) + text[e:]
                nums = [m.span() for m in re.finditer(rb"-?\d+(\.\d+)?", text)]
    elif kind == 1:
        s = rng.randrange(len(text))
        e = min(len(text), s + rng.randint(1, 200))
        text = text[:s] + text[s:e] * rng.randint(2, 5) + text[e:]
    elif kind == 2:
        text = text[:rng.randrange(len(text))]
    else:
        s = rng.randrange(len(text))
        text = text[:s] + bytes(rng.randrange(256) for _ in range(rng.randint(1, 8))) + text[s + 1:]
    return text


def mutate(rng, path, data):
    ext = os.path.splitext(path)[1]
    if ext in (".dawproject", ".mxl") and rng.random() < 0.7:
        src = zipfile.ZipFile(io.BytesIO(data))
        buf = io.BytesIO()
        with zipfile.ZipFile(buf, "w") as z:
            for info in src.infolist():
                body = src.read(info)
                if rng.random() < 0.7:
                    body = mutate_text(rng, body)
                z.writestr(info.filename, body)
        return buf.getvalue()
    if ext == ".als" and rng.random() < 0.7:
        return gzip.compress(mutate_text(rng, gzip.decompress(data)))
    if ext in (".rpp", ".musicxml") or rng.random() < 0.5:
        return mutate_text(rng, data)
    data = bytearray(data)
    for _ in range(rng.randint(1, 6)):
        data[rng.randrange(len(data))] = rng.randrange(256)
    return bytes(data)


class Mutations(unittest.TestCase):
    def test_every_mutant_reads_or_is_refused_with_a_message(self):
        rng = random.Random(int(os.environ.get("VESKDAW_FUZZ_SEED", "7")))
        findings = []
        with tempfile.TemporaryDirectory() as d:
            for path, name in seeds(d):
                read = READERS[os.path.splitext(path)[1]]
                with open(path, "rb") as f:
                    seed = f.read()
                connect_common.check_song(read(path))  # the seeds themselves read
                for i in range(RUNS):
                    data = mutate(rng, path, seed)
                    m = os.path.join(d, "m" + os.path.splitext(path)[1])
                    with open(m, "wb") as f:
                        f.write(data)
                    try:
                        connect_common.check_song(read(m))
                    except ConnectError as e:
                        self.assertTrue(str(e).strip())
                    except Exception as e:  # a finding
                        findings.append(f"{name} #{i}: {type(e).__name__}: {e}"[:300])
        self.assertEqual(findings, [])


if __name__ == "__main__":
    unittest.main()
