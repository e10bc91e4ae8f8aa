"""A bounded mutation run over every importer: seeds made by the exporters,
small foreign files, and the files of the test fixtures (tools/tests/fixtures
and the drop fuzzer's seeds, each by its reader), mutated byte-wise,
XML-wise and number-wise, are read each in a forked copy of this process;
each must give a song that passes the check (a collection for the Rekordbox
reader), or a ConnectError with its message, never another exception, a
crash or more than its time. VESKDAW_FUZZ_RUNS sets the mutations per seed
(the test run keeps it short), VESKDAW_FUZZ_LIMIT the seconds a mutant may
take (a mutant past it is killed and is a finding), VESKDAW_FUZZ_SEED the
random seed."""

import gzip
import io
import json
import os
import random
import re
import select
import signal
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
import rekordbox_import  # noqa: E402
from vesk.connect_common import ConnectError  # noqa: E402

RUNS = int(os.environ.get("VESKDAW_FUZZ_RUNS", "40"))
LIMIT = float(os.environ.get("VESKDAW_FUZZ_LIMIT", "20"))
HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE_FOLDERS = [os.path.join(HERE, "fixtures"),
                   os.path.join(os.path.dirname(TOOLS), "app", "media", "fuzz", "seeds")]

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
    # The fixtures, each kept under its own name for the reader of its kind.
    for folder in FIXTURE_FOLDERS:
        for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
            path = os.path.join(folder, name)
            if os.path.isfile(path) and reader_for(name, path) is not None:
                with open(path, "rb") as f:
                    put("fixture-" + name, f.read())
    return out


READERS = {
    ".mid": lambda p: midi_bridge.import_midi(p)[0],
    ".rpp": lambda p: reaper_bridge.import_rpp(p)[0],
    ".dawproject": lambda p: dawproject_io.read_dawproject(p)[0],
    ".als": lambda p: als_io.read_als(p)[0],
    ".musicxml": lambda p: musicxml_io.read_musicxml(p)[0],
    ".mxl": lambda p: musicxml_io.read_musicxml(p)[0],
}

def read_collection(path):
    tracks = rekordbox_import.read_collection(path)
    return None if tracks is None else {"collection": tracks}


def reader_for(name, path=None):
    """The reader of a file by its extension; an ".xml" file by its root
    element (a Rekordbox collection, else a score); None for other kinds."""
    ext = os.path.splitext(name)[1].lower()
    if ext == ".xml":
        head = b""
        if path is not None:
            with open(path, "rb") as f:
                head = f.read(4096)
        return read_collection if b"DJ_PLAYLISTS" in head else READERS[".musicxml"]
    return READERS.get(ext)


def checked(result):
    """A song passes the song check; what another reader gives, its own way."""
    if isinstance(result, dict) and "collection" in result:
        return
    connect_common.check_song(result)


def in_child(read, path, limit):
    """read(path) and its check in a forked copy of this process, killed
    after limit seconds. None when it read or was refused with a message;
    else the finding's text."""
    r, w = os.pipe()
    pid = os.fork()
    if pid == 0:  # the child: one line on the pipe, then out without cleanup
        os.close(r)
        connect_common.limit_memory()  # as the tools run: a runaway ends in a MemoryError
        try:
            checked(read(path))
            msg = ""
        except ConnectError as e:
            msg = "" if str(e).strip() else "ConnectError without a message"
        except MemoryError:  # the tools' one line for it: "needs more memory than a connector may take"
            msg = "memory"
        except BaseException as e:  # noqa: BLE001 - every other end is a finding
            msg = f"{type(e).__name__}: {e}"
        try:
            os.write(w, msg.encode("utf-8", "replace")[:2000] or b"-")
        finally:
            os._exit(0)
    os.close(w)
    try:
        ready, _, _ = select.select([r], [], [], limit)
        if not ready:
            os.kill(pid, signal.SIGKILL)
            return f"no answer within {limit:g} s"
        got = b""
        while True:
            chunk = os.read(r, 4096)
            if not chunk:
                break
            got += chunk
    finally:
        os.close(r)
        _, status = os.waitpid(pid, 0)
    if os.WIFSIGNALED(status) and not got:
        return f"ended by signal {os.WTERMSIG(status)}"
    if not got:
        return "ended without an answer"
    if got == b"memory":
        MEMORY_REFUSALS[0] += 1
        return None
    return None if got == b"-" else got.decode("utf-8", "replace")


MEMORY_REFUSALS = [0]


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
    ext = os.path.splitext(path)[1].lower()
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
    if ext in (".rpp", ".musicxml", ".xml") or rng.random() < 0.5:
        return mutate_text(rng, data)
    data = bytearray(data)
    for _ in range(rng.randint(1, 6)):
        data[rng.randrange(len(data))] = rng.randrange(256)
    return bytes(data)


class Mutations(unittest.TestCase):
    def test_the_fixtures_are_seeds(self):
        with tempfile.TemporaryDirectory() as d:
            names = [name for _, name in seeds(d)]
        for wanted in ("fixture-rekordbox_collection.xml", "fixture-riff.mid", "fixture-score.xml"):
            self.assertIn(wanted, names)

    def test_a_mutant_past_its_time_is_a_finding(self):
        # The harness itself: a reader that never ends, one that crashes, one
        # that raises, one that refuses with a message.
        def spins(_path):
            while True:
                pass

        cases = [
            (spins, "no answer within"),
            (lambda _p: os.kill(os.getpid(), signal.SIGSEGV), "ended by signal 11"),
            (lambda _p: {}["missing"], "KeyError"),
            (lambda _p: (_ for _ in ()).throw(ConnectError("refused")), None),
        ]
        for read, says in cases:
            with self.subTest(says=says):
                got = in_child(read, "/dev/null", 0.5)
                if says is None:
                    self.assertIsNone(got)
                else:
                    self.assertIn(says, got or "")

    def test_every_mutant_reads_or_is_refused_with_a_message(self):
        rng = random.Random(int(os.environ.get("VESKDAW_FUZZ_SEED", "7")))
        findings = []
        executed = 0
        with tempfile.TemporaryDirectory() as d:
            for path, name in seeds(d):
                read = reader_for(name, path)
                with open(path, "rb") as f:
                    seed = f.read()
                if not name.startswith("fixture-"):
                    checked(read(path))  # the made seeds themselves read
                ext = os.path.splitext(path)[1].lower()
                for i in range(RUNS):
                    data = mutate(rng, path, seed)
                    m = os.path.join(d, "m" + ext)
                    with open(m, "wb") as f:
                        f.write(data)
                    finding = in_child(read, m, LIMIT)
                    executed += 1
                    if finding is not None:
                        kept = os.path.join(tempfile.gettempdir(), f"veskdaw-connect-finding-{name}-{i}{ext}")
                        with open(kept, "wb") as f:
                            f.write(data)
                        findings.append(f"{name} #{i}: {finding} (kept as {kept})"[:400])
        print(f"\n[connect-fuzz] {executed} mutants, {len(findings)} findings, "
              f"{MEMORY_REFUSALS[0]} refused at the memory limit", file=sys.stderr)
        self.assertEqual(findings, [])

if __name__ == "__main__":
    unittest.main()
