"""The song tools on hostile songs and names, run as the window runs them: a
song as long as the program allows, positions of 1e300 and values of 1e400
end in an answer or a one-line refusal, never a traceback or a run without
end; a stems import or master export never makes a file whose name holds a
control character."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

TOOLS = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
MAX_BARS = 262144


def track(name, notes):
    return {"name": name, "source": {"kind": "faust", "id": "rhodes"}, "notes": notes}


def note(start, length, pitch=60, vel=0.8):
    return {"start": start, "len": length, "pitch": pitch, "vel": vel}


class HostileSongs(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="veskdaw-hostile-")
        os.makedirs(os.path.join(self.root, "songs"))
        self.env = dict(os.environ, VESKDAW_ROOT=self.root, VESKDAW_IPC=os.path.join(self.root, "ipc"),
                        VESKDAW_TQ="/nonexistent")

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def put(self, name, text):
        with open(os.path.join(self.root, "songs", name + ".json"), "w") as f:
            f.write(text)

    def run_tool(self, *args):
        # the timeout only stops a run that would never end
        r = subprocess.run([sys.executable] + [os.path.join(TOOLS, args[0])] + list(args[1:]), capture_output=True,
                           text=True, timeout=300, env=self.env, stdin=subprocess.DEVNULL)
        out = r.stdout + r.stderr
        self.assertNotIn("Traceback", out)
        return r.returncode, json.loads(r.stdout[r.stdout.index("{"):])

    def test_a_song_of_huge_length_and_positions_is_measured_over_the_programs_bars(self):
        # lengthBars 1e300 reads as the program's longest song; notes at 1e300
        # and -1e300 land outside it, the one spanning it all is counted once a bar
        text = json.dumps({"bpm": 1e400, "lengthBars": 1e300, "tracks": [track("keys", [
            note(1e300, 1e300), note(-1e300, 4), note(0, 1e300, 64), note(0, 4, 60), note(0, 4, 67)])]})
        self.put("long", text.replace("Infinity", "1e400"))
        code, answer = self.run_tool("chordvote.py", "--all", "--", "long")
        self.assertEqual(code, 0, answer)
        self.assertEqual(len(answer["chords"]), MAX_BARS)
        self.assertEqual(answer["chords"][0]["chord"], "C")
        code, answer = self.run_tool("energy_curve.py", "--notes", "--", "long")
        self.assertEqual((code, len(answer["curve"])), (0, MAX_BARS), answer.get("error"))
        self.assertEqual(answer["curve"][0], 1.0)

    def test_notes_that_would_take_hours_are_refused_with_a_message(self):
        self.put("dense", json.dumps({"lengthBars": MAX_BARS, "tracks": [
            track("keys", [note(0, 1e300, 40 + i) for i in range(100)])]}))
        for tool, key in (("chordvote.py", "chords"), ("energy_curve.py", "curve")):
            with self.subTest(tool):
                code, answer = self.run_tool(tool, "--notes", "--", "dense") if tool == "energy_curve.py" \
                    else self.run_tool(tool, "--", "dense")
                self.assertEqual((code, answer[key]), (1, []))
                self.assertIn("too many bars", answer["error"])

    def test_values_no_song_may_hold_are_refused_with_a_message(self):
        cases = {"nan": '{"bpm": NaN, "tracks": []}', "inf": '{"tracks": [], "lengthBars": Infinity}',
                 "latin": '{"tracks": [{"name": "caf\xe9"}]}'.encode("latin-1").decode("utf-8", "replace"),
                 "array": "[1, 2]", "deep": '{"a": ' + "[" * 5000 + "]" * 5000 + "}"}
        for name, text in cases.items():
            self.put(name, text)
        for name in cases:
            for tool, key in (("chordvote.py", "chords"), ("energy_curve.py", "curve")):
                with self.subTest(song=name, tool=tool):
                    args = [tool, "--notes", "--", name] if tool == "energy_curve.py" else [tool, "--", name]
                    code, answer = self.run_tool(*args)
                    if name == "latin":
                        self.assertEqual(code, 0, answer)
                    else:
                        self.assertEqual((code, answer[key]), (1, []))
                        self.assertEqual(len(answer["error"].splitlines()), 1)


class PlainNames(unittest.TestCase):
    def test_a_name_with_a_control_character_or_a_separator_is_refused_before_any_file(self):
        root = tempfile.mkdtemp(prefix="veskdaw-names-")
        try:
            audio = os.path.join(root, "in.wav")
            open(audio, "wb").close()
            env = dict(os.environ, VESKDAW_ROOT=root, VESKDAW_IPC=os.path.join(root, "ipc"))
            for name in ("two\nlines", "bell\x07", "esc\x1b[1m", "tab\there", "del\x7f", "a/b", "..", ".hidden", ""):
                for tool, args in (("stems_import.py", [audio, name]),
                                   ("export_master.py", [name, os.path.join(root, "out.wav")])):
                    with self.subTest(tool=tool, name=repr(name)):
                        r = subprocess.run([sys.executable, os.path.join(TOOLS, tool), "--"] + args,
                                           capture_output=True, text=True, timeout=60, env=env)
                        self.assertEqual((r.returncode, r.stdout, r.stderr),
                                         (2, "error: the song name is not a plain file name\n", ""))
            self.assertEqual(os.listdir(root), ["in.wav"])
        finally:
            shutil.rmtree(root, ignore_errors=True)

if __name__ == "__main__":
    unittest.main()
