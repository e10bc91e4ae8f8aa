"""The speech tool: a phrase spoken by espeak-ng, made 16 kHz mono by ffmpeg,
heard by the one-shot mode and by the server through the exchange files."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.join(HERE, "..", "voice_dictate.py")
PHRASES = os.path.join(HERE, "..", "voice_phrases.txt")


def speak(text, folder, name="phrase"):
    """Raw 16 kHz mono s16le of text spoken by espeak-ng."""
    wav = os.path.join(folder, name + ".wav")
    raw = os.path.join(folder, name + ".raw")
    subprocess.run(["espeak-ng", "-v", "en-us", "-s", "150", "-w", wav, text], check=True)
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", wav, "-af",
                    "adelay=300,apad=pad_dur=0.5", "-ac", "1", "-ar", "16000", "-f", "s16le", raw], check=True)
    return raw


def run_tool(*args, env=None):
    e = dict(os.environ)
    e.update(env or {})
    return subprocess.run([sys.executable, TOOL] + list(args), capture_output=True, text=True, timeout=120, env=e)


class OneShot(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="veskdaw-voice-")
        cls.raw = speak("make the drums louder", cls.tmp)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def test_a_spoken_phrase_is_recognised_exactly_with_the_phrase_list(self):
        r = run_tool("--raw", self.raw, "--phrases", PHRASES)
        self.assertEqual(r.returncode, 0, r.stderr)
        answer = json.loads(r.stdout.strip().splitlines()[-1])
        self.assertEqual(answer, {"gen": 0, "text": "make the drums louder"})

    def test_the_phrase_list_from_the_environment_and_by_default(self):
        r = run_tool("--raw", self.raw, env={"VESKDAW_STT_PHRASES": PHRASES})
        self.assertEqual(json.loads(r.stdout.strip().splitlines()[-1])["text"], "make the drums louder")
        # without a phrase file named, the producer's phrases still listen
        r = run_tool("--raw", self.raw, env={"VESKDAW_STT_PHRASES": ""})
        self.assertEqual(json.loads(r.stdout.strip().splitlines()[-1])["text"], "make the drums louder")

    def test_free_dictation_answers_with_some_text(self):
        r = run_tool("--raw", self.raw, "--free", env={"VESKDAW_STT_PHRASES": ""})
        answer = json.loads(r.stdout.strip().splitlines()[-1])
        self.assertIn("text", answer)
        self.assertNotIn("error", answer)

    def test_errors_are_answers_not_crashes(self):
        missing = os.path.join(self.tmp, "nope.raw")
        r = run_tool("--raw", missing)
        self.assertEqual(r.returncode, 1)
        self.assertIn("cannot read the slice", json.loads(r.stdout)["error"])
        r = run_tool("--raw", self.raw, env={"VESKDAW_STT_MODEL": os.path.join(self.tmp, "no-model")})
        self.assertIn("speech model missing", json.loads(r.stdout)["error"])
        silence = os.path.join(self.tmp, "silence.raw")
        with open(silence, "wb") as f:
            f.write(b"\0" * 32000)
        r = run_tool("--raw", silence, "--phrases", PHRASES)
        self.assertEqual(json.loads(r.stdout), {"gen": 0, "text": ""})


class Server(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="veskdaw-ear-")
        self.proc = None

    def tearDown(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        shutil.rmtree(self.dir, ignore_errors=True)

    def start(self, idle="60"):
        env = dict(os.environ, VESKDAW_STT_IDLE_S=idle, VESKDAW_STT_PHRASES=PHRASES)
        log = os.path.join(self.dir, "voice_ear.log")
        self.proc = subprocess.Popen([sys.executable, TOOL, "--serve", "--dir", self.dir, "--log", log], env=env)
        return log

    def request(self, obj):
        tmp = os.path.join(self.dir, "voice_req.json.tmp")
        with open(tmp, "w") as f:
            f.write(json.dumps(obj))
        os.replace(tmp, os.path.join(self.dir, "voice_req.json"))

    def answer(self, timeout=60):
        path = os.path.join(self.dir, "voice_res.json")
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if os.path.exists(path):
                with open(path) as f:
                    obj = json.load(f)
                os.unlink(path)
                return obj
            time.sleep(0.05)
        self.fail("no answer from the server")

    def test_requests_are_answered_under_their_generation(self):
        log = self.start()
        raw = speak("add a bass line", self.dir, "voice_utt_3")
        self.request({"raw": raw, "rate": 16000, "gen": 3, "beam": 5})
        self.assertEqual(self.answer(), {"gen": 3, "text": "add a bass line"})
        self.assertFalse(os.path.exists(os.path.join(self.dir, "voice_req.json")))
        self.request({"raw": os.path.join(self.dir, "gone.raw"), "rate": 16000, "gen": 4, "beam": 1})
        bad = self.answer()
        self.assertEqual(bad["gen"], 4)
        self.assertTrue(bad["error"])
        self.request({"raw": raw, "rate": 44100, "gen": 5, "beam": 1})
        self.assertIn("16000", self.answer()["error"])
        with open(log) as f:
            self.assertIn("gen 3", f.read())

    def test_leaves_after_its_idle_time(self):
        self.start(idle="1")
        self.assertEqual(self.proc.wait(timeout=30), 0)


if __name__ == "__main__":
    unittest.main()
