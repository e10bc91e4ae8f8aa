"""The shared package: the gate every written song passes, the atomic write,
the sweep of a killed writer's temporaries, the one number rule and the one
rule for song names (and the tools and producer code that follow them), and
the connectors' mains on faults they did not expect."""

import io
import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest
from contextlib import redirect_stdout

TOOLS = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
SRC = os.path.dirname(TOOLS)
sys.path.insert(0, os.path.join(SRC, "python"))
sys.path.insert(0, os.path.join(SRC, "agent"))

from producer import picks, songdoc, verdict  # noqa: E402
from vesk import connect, connect_common, numbers, song as vsong  # noqa: E402


def song(**changes):
    s = {"version": 2, "bpm": 120, "lengthBars": 4,
         "tracks": [{"name": "keys", "notes": [{"start": 0, "len": 1, "pitch": 60, "vel": 0.8}]}]}
    for path, value in changes.items():
        obj, keys = s, path.split("__")
        for k in keys[:-1]:
            obj = obj[int(k)] if isinstance(obj, list) else obj[k]
        obj[int(keys[-1]) if isinstance(obj, list) else keys[-1]] = value
    return s


class Scratch(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="veskdaw-pkg-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def leftovers(self):
        return sorted(n for n in os.listdir(self.dir) if ".tmp-" in n)


class Gate(Scratch):
    REFUSED = [
        # what, the song, a word of the message
        ("NaN tempo", song(bpm=float("nan")), "bpm"),
        ("infinite note start", song(tracks__0__notes__0__start=float("inf")), "tracks[0].notes[0].start"),
        ("no tempo", song(bpm=0), "song.bpm"),
        ("tempo point of 0", song(tempoMap=[{"bar": 2, "bpm": 0}]), "tempoMap[0].bpm"),
        ("tempo over the range", song(bpm=1000), "song.bpm"),
        ("length of 2.5e29 bars", song(lengthBars=2.5e29), "lengthBars"),
        ("note start of 1e300 beats", song(tracks__0__notes__0__start=1e300), "start"),
        ("pitch 200", song(tracks__0__notes__0__pitch=200), "pitch"),
        ("pitch as text", song(tracks__0__notes__0__pitch="60"), "pitch"),
        ("a 10 MB track name", song(tracks__0__name="x" * 10_000_000), "tracks[0].name"),
        ("tracks not a list", song(tracks={"a": 1}), "tracks"),
        ("a text over the size limit",
         song(tracks__0__notes=[{"start": i, "len": 1, "pitch": 60, "vel": 0.8, "pad": "x" * 1000}
                                for i in range(70_000)]), "bytes"),
    ]

    def test_a_song_outside_the_models_limits_is_refused_and_nothing_written(self):
        target = os.path.join(self.dir, "tune.json")
        with open(target, "w") as f:
            f.write("old")
        for what, s, word in self.REFUSED:
            with self.subTest(what):
                with self.assertRaises(vsong.SongError) as cm:
                    vsong.write_song(target, s)
                self.assertIn(word, str(cm.exception))
                self.assertEqual(len(str(cm.exception).splitlines()), 1)
                with open(target) as f:
                    self.assertEqual(f.read(), "old")
                self.assertEqual(self.leftovers(), [])

    def test_a_song_inside_the_limits_reads_back_as_written_in_either_layout(self):
        s = song(tempoMap=[{"bar": 0, "bpm": 120}, {"bar": 2, "bpm": 999}], lengthBars=vsong.MAX_BARS)
        s["tracks"][0]["name"] = "ü" * vsong.MAX_NAME_CHARS
        for pretty in (False, True):
            path = os.path.join(self.dir, "ok%d.json" % pretty)
            vsong.write_song(path, s, pretty=pretty)
            self.assertEqual(vsong.read_song(path), s)
        with open(os.path.join(self.dir, "ok1.json"), "rb") as f:
            self.assertIn(b'{\r\n  "version": 2,', f.read())


class Reader(Scratch):
    def test_numbers_outside_the_model_are_brought_inside_and_others_left_exact(self):
        text = ('{"bpm": 0.5, "lengthBars": 1e300, "tempoMap": [{"bar": -1e300, "bpm": 1e400}],'
                ' "tracks": [{"gainDb": 99, "pan": -3, "notes": ['
                '{"start": 1e300, "len": -1, "pitch": 300, "vel": 2},'
                '{"start": 1.1, "len": 0.3333, "pitch": 61, "vel": 0.71}]}]}')
        s = vsong.parse_song(text.encode())
        self.assertEqual((s["bpm"], s["lengthBars"]), (0.5, vsong.MAX_BARS))
        self.assertEqual(s["tempoMap"], [{"bar": -vsong.MAX_BARS, "bpm": vsong.MAX_BPM}])
        t = s["tracks"][0]
        self.assertEqual((t["gainDb"], t["pan"]), (vsong.MAX_GAIN_DB, -1.0))
        self.assertEqual(t["notes"], [{"start": vsong.MAX_BEATS, "len": 0.0, "pitch": 127, "vel": 1.0},
                                      {"start": 1.1, "len": 0.3333, "pitch": 61, "vel": 0.71}])

    def test_a_fifo_or_folder_is_refused_without_blocking(self):
        fifo = os.path.join(self.dir, "pipe.json")
        os.mkfifo(fifo)
        for path in (fifo, self.dir, os.path.join(self.dir, "missing.json")):
            with self.subTest(path=os.path.basename(path)):
                with self.assertRaises(vsong.SongError):
                    vsong.read_song(path)


class AtomicWrite(Scratch):
    def test_the_file_keeps_its_mode_and_a_new_one_follows_the_umask(self):
        kept = os.path.join(self.dir, "kept.json")
        with open(kept, "w") as f:
            f.write("old")
        os.chmod(kept, 0o640)
        vsong.write_atomic(kept, "new")
        self.assertEqual(stat.S_IMODE(os.stat(kept).st_mode), 0o640)
        old = os.umask(0o027)
        try:
            vsong.write_atomic(os.path.join(self.dir, "new.json"), b"x")
        finally:
            os.umask(old)
        self.assertEqual(stat.S_IMODE(os.stat(os.path.join(self.dir, "new.json")).st_mode), 0o640)
        with open(kept) as f:
            self.assertEqual(f.read(), "new")
        self.assertEqual(self.leftovers(), [])

    def test_a_failed_rename_leaves_no_temporary(self):
        target = os.path.join(self.dir, "folder.json")
        os.mkdir(target)
        with self.assertRaises(OSError):
            vsong.write_atomic(target, b"x")
        self.assertEqual(self.leftovers(), [])

    def test_the_sweep_removes_only_the_temporaries_of_writers_that_are_gone(self):
        dead = subprocess.Popen(["true"])
        dead.wait()
        gone = ".tune.json.tmp-%d-1-0a1b2c3d" % dead.pid
        mine = ".tune.json.tmp-%d-1-0a1b2c3d" % os.getpid()
        other = ".tune.json.tmp-short"
        for name in (gone, mine, other):
            open(os.path.join(self.dir, name), "w").close()
        self.assertEqual(vsong.sweep_temporaries(self.dir), [gone])
        self.assertEqual(sorted(os.listdir(self.dir)), sorted([mine, other]))


class Numbers(unittest.TestCase):
    def test_only_finite_numbers_count(self):
        cases = [(2, 2.0), (-1.5, -1.5), ("0.25", 0.25), ("nan", "d"), ("inf", "d"), ("-Infinity", "d"),
                 (float("nan"), "d"), (float("-inf"), "d"), (10 ** 400, "d"), ("1e400", "d"), (True, "d"),
                 (None, "d"), ("abc", "d"), ([1], "d")]
        for value, want in cases:
            with self.subTest(value=repr(value)[:20]):
                self.assertEqual(numbers.finite(value, "d"), want)

    def test_the_producers_note_keys_take_a_value_that_is_not_finite_as_the_default(self):
        plain = {"pitch": 60, "len": 1, "vel": 0.8}
        for value in ("nan", "inf", "-Infinity", float("nan"), float("inf"), "1e400", None, "x"):
            with self.subTest(start=repr(value)):
                odd = dict(plain, start=value)
                # counted as the same note as one without a start (beat 0)
                self.assertEqual(verdict.diff({"tracks": [{"name": "k", "notes": [plain]}]},
                                              {"tracks": [{"name": "k", "notes": [odd]}]})[0], 0)
                take = {"tracks": [{"name": "k", "notes": [dict(plain), dict(plain, start=2)]}]}
                _, held = picks.apply_picks(take, {"tracks": []}, [], [dict(odd, take_track="k")])
                self.assertEqual((held, take["tracks"][0]["notes"]), (1, [dict(plain, start=2)]))


class ConnectorMains(Scratch):
    def run_main(self, fn, argv, usage, read):
        """A connector's import main as the tools run it (faults end as one line)."""
        out = io.StringIO()
        with redirect_stdout(out):
            code = connect_common.one_line(lambda a: fn(a, usage, read), argv)
        return code, out.getvalue()

    def test_any_fault_of_a_reader_is_one_line_and_exit_2(self):
        target = os.path.join(self.dir, "out.json")

        def raising(e):
            def read(path):
                raise e
            return read
        faults = [KeyError("META-INF/container.xml"), RecursionError("maximum recursion depth exceeded"),
                  OverflowError("int too large to convert to float"), LookupError("unknown encoding: x-bogus"),
                  ZeroDivisionError(), ValueError("line one\nline two")]
        for e in faults:
            with self.subTest(type(e).__name__):
                code, out = self.run_main(connect_common.run_import, ["--", "in.mid", target], "usage", raising(e))
                self.assertEqual(code, 2)
                self.assertEqual(len(out.splitlines()), 1, out)
                self.assertTrue(out.startswith("error: "), out)
        self.assertFalse(os.path.exists(target))

    def test_an_imported_song_the_program_cannot_use_is_refused(self):
        target = os.path.join(self.dir, "out.json")
        bad = [connect.build_song([{"name": "p", "notes": [(0, 960, 200, 0.8)]}], [(0, 120.0)], []),
               connect.build_song([{"name": "p", "notes": []}], [(0, float("inf"))], []),
               connect.build_song([{"name": "p", "notes": []}], [(0, 0.0)], [])]
        for s in bad:
            with self.subTest(json.dumps(s, default=str)[:60]):
                code, out = self.run_main(connect_common.run_import, ["in", target], "usage", lambda p, s=s: (s, []))
                self.assertEqual(code, 2, out)
                self.assertFalse(os.path.exists(target))

    def test_an_imported_part_name_is_cut_to_the_names_limit(self):
        s = connect.build_song([{"name": "x" * 100_000, "notes": [(0, 960, 60, 0.8)]}], [(0, 120.0)], [])
        self.assertEqual(len(s["tracks"][0]["name"]), vsong.MAX_NAME_CHARS)
        vsong.check_song(s)


class SongNames(Scratch):
    UNSAFE = ["a/b", "..", ".hidden", "bell\x07", "tab\tname", "esc\x1b[31m", "line\nbreak", "x" * 121]

    def test_a_name_the_package_refuses_is_refused_by_the_producer_and_the_tools(self):
        for folder in ("tools", "python", os.path.join("agent", "producer")):
            shutil.copytree(os.path.join(SRC, folder), os.path.join(self.dir, folder),
                            ignore=shutil.ignore_patterns("__pycache__", "tests"))
        songs = os.path.join(self.dir, "songs")
        os.makedirs(songs)
        vsong.write_song(os.path.join(songs, "tune.json"), song())
        for name in self.UNSAFE:
            if "/" not in name and name != "..":
                # the song is there: only the name keeps the tools from it
                vsong.write_song(os.path.join(songs, name + ".json"), song())
        before = sorted(os.listdir(songs))
        tools = os.path.join(self.dir, "tools")
        runs = {
            "jam": lambda n: [os.path.join(tools, "jam_live.py"), "--phrases", "1", "--name", n, "--", "house", "build"],
            "history": lambda n: [os.path.join(tools, "song_history.py"), "--root", self.dir, "--", n],
            "ghost stages": lambda n: [os.path.join(tools, "ghost_fixtures.py"), songs, n],
        }
        for name in self.UNSAFE:
            self.assertIsNone(songdoc.safe_stem(name), repr(name))
            for tool, argv in runs.items():
                with self.subTest(tool=tool, name=repr(name)):
                    r = subprocess.run([sys.executable] + argv(name), capture_output=True, text=True, timeout=60,
                                       env=dict(os.environ, VESKDAW_JAM_PACE="0"), stdin=subprocess.DEVNULL)
                    self.assertEqual(r.returncode, 2, r.stderr)
                    self.assertNotIn("Traceback", r.stderr)
                    self.assertEqual(sorted(os.listdir(songs)), before)
        self.assertEqual(songdoc.safe_stem("tune 2 (live)"), "tune 2 (live)")

    def test_the_jam_song_and_phrases_are_replaced_whole_and_the_song_keeps_its_mode(self):
        for folder in ("tools", "python", os.path.join("agent", "producer")):
            shutil.copytree(os.path.join(SRC, folder), os.path.join(self.dir, folder),
                            ignore=shutil.ignore_patterns("__pycache__", "tests"))
        songs = os.path.join(self.dir, "songs")
        os.makedirs(songs)
        target = os.path.join(songs, "_jamlive.json")
        with open(target, "w") as f:
            f.write("{}")
        os.chmod(target, 0o640)
        r = subprocess.run([sys.executable, os.path.join(self.dir, "tools", "jam_live.py"), "--phrases", "2",
                            "--bars", "1", "--", "house", "build"], capture_output=True, text=True, timeout=120,
                           env=dict(os.environ, VESKDAW_JAM_PACE="0"), stdin=subprocess.DEVNULL)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(stat.S_IMODE(os.stat(target).st_mode), 0o640)
        jam = vsong.read_song(target)
        self.assertEqual(jam["lengthBars"], 2)
        vsong.check_song(jam)
        ipc = os.path.join(songs, ".jamlive_ipc")
        self.assertEqual(sorted(n for n in os.listdir(ipc) if n.endswith(".wav")), ["phrase_0.wav", "phrase_1.wav"])
        for folder in (songs, ipc):
            self.assertEqual([n for n in os.listdir(folder) if ".tmp" in n], [], folder)


class PayloadCopy(Scratch):
    def test_a_tool_of_a_payload_copy_uses_the_copys_package_under_either_interpreter(self):
        for folder in ("tools", "python"):
            shutil.copytree(os.path.join(os.path.dirname(TOOLS), folder), os.path.join(self.dir, folder),
                            ignore=shutil.ignore_patterns("__pycache__", "tests"))
        os.makedirs(os.path.join(self.dir, "songs"))
        vsong.write_song(os.path.join(self.dir, "songs", "copy_only.json"), song())
        # no root given: the copy's package finds the copy's songs
        env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "VESKDAW_ROOT")}
        for py in sorted({sys.executable, "/usr/bin/python3"}):
            with self.subTest(py):
                r = subprocess.run([py, os.path.join(self.dir, "tools", "chordvote.py"), "--", "copy_only"],
                                   capture_output=True, text=True, timeout=60, env=env, cwd="/")
                self.assertEqual((r.returncode, r.stdout), (0, 'CHORDS_JSON {"chords": []}\n'), r.stderr)

if __name__ == "__main__":
    unittest.main()
