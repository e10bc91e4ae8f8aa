"""One song file contract for every reader: the program's own (through the
renderer tq, when it is built) and each Python one (the shared reader, the
producer's song module, an ask to the producer, a chord vote and a connector
export run as the window runs them). Each file of the table is taken by all
of them or refused by all of them, and a refusal is a message, never a
traceback."""

import codecs
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

TOOLS = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
SRC = os.path.dirname(TOOLS)
sys.path.insert(0, os.path.join(SRC, "python"))
sys.path.insert(0, os.path.join(SRC, "agent"))

from producer import protocol, runner, songdoc  # noqa: E402
from vesk import paths, song as vsong  # noqa: E402

SONG = {"version": 2, "bpm": 120, "lengthBars": 1,
        "tracks": [{"name": "keys", "source": {"kind": "faust", "id": "rhodes"},
                    "notes": [{"start": 0, "len": 1, "pitch": 60, "vel": 0.8}]}]}
TEXT = json.dumps(SONG)


def with_member(raw_value):
    """The song with one more top-level member whose value is raw JSON text."""
    return ('{"extra": %s, ' % raw_value + TEXT[1:]).encode("utf-8")


def nested(levels):
    """The song whose extra member nests arrays so that the deepest value
    sits `levels` levels down, the song object itself being level 1."""
    return with_member("[" * (levels - 1) + "1" + "]" * (levels - 1))


def padded(size):
    body = TEXT.encode("utf-8")
    return body + b" " * (size - len(body))


# name, file bytes, taken by every reader
CASES = [
    ("plain UTF-8", TEXT.encode("utf-8"), True),
    ("UTF-8 byte-order mark", codecs.BOM_UTF8 + TEXT.encode("utf-8"), True),
    ("UTF-16 LE with its mark", codecs.BOM_UTF16_LE + TEXT.encode("utf-16-le"), True),
    ("UTF-16 BE with its mark", codecs.BOM_UTF16_BE + TEXT.encode("utf-16-be"), True),
    ("UTF-32 LE with its mark", codecs.BOM_UTF32_LE + TEXT.encode("utf-32-le"), False),
    ("invalid UTF-8 in a name", TEXT.replace("keys", "k\udcffeys").encode("utf-8", "surrogateescape"), True),
    ("text after the object", TEXT.encode("utf-8") + b" trailing", True),
    ("empty file", b"", False),
    ("top level an array", ("[" + TEXT + "]").encode("utf-8"), False),
    ("top level a string", b'"song"', False),
    ("NaN", with_member("NaN"), False),
    ("Infinity", with_member("Infinity"), False),
    ("-Infinity", with_member("-Infinity"), False),
    ("1e400 and -1e400", TEXT.replace('"bpm": 120', '"bpm": 1e400, "masterGainDb": -1e400').encode("utf-8"), True),
    ("an integer of 500 digits", with_member("9" * 500), True),
    ("64 levels deep", nested(64), True),
    ("65 levels deep", nested(65), False),
    ("100000 levels deep", nested(100000), False),
    ("exactly the size limit", None, True),
    ("one byte over the size limit", None, False),
]
SIZED = {"exactly the size limit": vsong.MAX_SONG_BYTES, "one byte over the size limit": vsong.MAX_SONG_BYTES + 1}


def no_traceback(test, name, reader, out):
    test.assertNotIn("Traceback", out, f"{name}: {reader} answered with a traceback")


class SongContract(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="veskdaw-contract-")
        cls.songs = os.path.join(cls.root, "songs")
        os.makedirs(cls.songs)
        cls.files = {}
        for i, (name, data, _) in enumerate(CASES):
            path = os.path.join(cls.songs, "case%02d.json" % i)
            with open(path, "wb") as f:
                f.write(padded(SIZED[name]) if data is None else data)
            cls.files[name] = path
        cls.env = dict(os.environ, VESKDAW_ROOT=cls.root, VESKDAW_IPC=os.path.join(cls.root, "ipc"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def run_tool(self, args, timeout=120):
        r = subprocess.run([sys.executable] + args, capture_output=True, text=True, timeout=timeout,
                           env=self.env, stdin=subprocess.DEVNULL)
        return r.returncode, r.stdout + r.stderr

    def test_the_shared_reader_and_the_producers_take_or_refuse_alike(self):
        for name, _, taken in CASES:
            path = self.files[name]
            for reader, read in (("the shared reader", vsong.read_song), ("the producer", songdoc.load_song)):
                with self.subTest(case=name, reader=reader):
                    if taken:
                        song = read(path)
                        self.assertEqual(song["tracks"][0]["notes"][0]["pitch"], 60)
                    else:
                        with self.assertRaises(ValueError) as cm:
                            read(path)
                        said = str(cm.exception)
                        self.assertEqual(len(said.splitlines()), 1)
                        self.assertLessEqual(said.count("not a song file"), 1, said)

    def test_an_ask_to_the_producer_works_on_the_song_or_answers_why_not(self):
        os.symlink(os.path.join(SRC, "instruments"), os.path.join(self.root, "instruments"))
        x = protocol.Exchange(self.root, os.path.join(self.root, "ipc"))
        crash_log = os.path.join(x.root_ipc, "sidecar_crash.log")
        events = x.path("events.jsonl")
        for name, _, taken in CASES:
            stem = os.path.splitext(os.path.basename(self.files[name]))[0]
            with self.subTest(case=name):
                for stale in (events, crash_log):
                    if os.path.exists(stale):
                        os.unlink(stale)
                with open(x.path("request.json"), "w") as f:
                    json.dump({"id": 1, "type": "prompt", "conv": "main", "song": stem, "text": "make it 140"}, f)
                runner.Producer(x, mock=True).handle(x.claim())
                with open(events, encoding="utf-8") as f:
                    ev = [json.loads(line) for line in f]
                kinds = [e["kind"] for e in ev]
                self.assertFalse(os.path.exists(crash_log), name)
                self.assertNotIn("error", kinds, ev)
                self.assertEqual(kinds[-1], "done")
                if taken:
                    self.assertIn("proposal", kinds, ev)
                    self.assertEqual(songdoc.load_song(os.path.join(self.songs, "_prop_" + stem + ".json"))["bpm"], 140)
                else:
                    self.assertNotIn("proposal", kinds, ev)
                    answer = [e["text"] for e in ev if e["kind"] == "activity" and "can't read" in e["text"]]
                    self.assertEqual(len(answer), 1, ev)
                    self.assertEqual(len(answer[0].splitlines()), 1)
                    self.assertFalse(os.path.exists(os.path.join(self.songs, "_prop_" + stem + ".json")))

    def test_a_taken_song_is_inside_the_models_ranges(self):
        song = vsong.read_song(self.files["1e400 and -1e400"])
        self.assertEqual((song["bpm"], song["masterGainDb"]), (vsong.MAX_BPM, vsong.MIN_GAIN_DB))

    def test_the_tools_take_or_refuse_alike_with_one_line(self):
        for name, _, taken in CASES:
            stem = os.path.splitext(os.path.basename(self.files[name]))[0]
            with self.subTest(case=name, reader="chord vote"):
                code, out = self.run_tool([os.path.join(TOOLS, "chordvote.py"), "--", stem])
                no_traceback(self, name, "the chord vote", out)
                answer = json.loads(out[out.index("{"):])
                self.assertEqual((code, "error" in answer), (0, False) if taken else (1, True), out)
            with self.subTest(case=name, reader="MusicXML export"):
                target = os.path.join(self.root, stem + ".musicxml")
                code, out = self.run_tool([os.path.join(TOOLS, "musicxml_export.py"), "--", self.files[name], target])
                no_traceback(self, name, "the export", out)
                if taken:
                    self.assertEqual(code, 0, out)
                else:
                    self.assertEqual((code, len(out.strip().splitlines())), (2, 1), out)
                    self.assertTrue(out.startswith("error: "), out)
                    self.assertFalse(os.path.exists(target))

    def test_the_programs_reader_takes_or_refuses_alike(self):
        tq = paths.find_tq(SRC)
        if not tq:
            self.skipTest("the renderer tq is not built")
        for name, _, taken in CASES:
            with self.subTest(case=name):
                wav = os.path.join(self.root, "out.wav")
                r = subprocess.run([tq, "render", "--rate", "8000", "--tail", "0", "--", self.files[name], wav],
                                   capture_output=True, text=True, timeout=300, env=self.env, stdin=subprocess.DEVNULL)
                out = r.stdout + r.stderr
                if taken:
                    self.assertEqual(r.returncode, 0, out)
                else:
                    self.assertEqual(r.returncode, 2, out)
                    self.assertIn("not a song file", out)


if __name__ == "__main__":
    unittest.main()
