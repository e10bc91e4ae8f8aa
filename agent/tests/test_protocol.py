"""The sidecar end to end over a scratch exchange folder: claim, events,
receipts, ghosts, the take, accept and reject, cancel, one producer per payload."""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import fixtures as F
from producer import songdoc as S

SIDECAR = os.path.join(F.AGENT, "sidecar.py")


def read(path, mode="rb"):
    with open(path, mode) as f:
        return f.read()


class Payload:
    def __init__(self, song=None, name="tune"):
        self.dir = tempfile.mkdtemp(prefix="vesk-producer-test-")
        self.root = os.path.join(self.dir, "payload")
        self.ipc = os.path.join(self.dir, "ipc")
        os.makedirs(os.path.join(self.root, "songs"))
        os.makedirs(os.path.join(self.root, "agent"))
        os.symlink(os.path.join(F.SOURCE_ROOT, "instruments"), os.path.join(self.root, "instruments"))
        self.name = name
        S.save_song(song or F.song(F.MINOR), self.song_path())
        self.offset = 0
        self.proc = None

    def song_path(self, stem=None):
        return os.path.join(self.root, "songs", (stem or self.name) + ".json")

    def start(self, *args, pace=None):
        env = dict(os.environ, VESKDAW_ROOT=self.root, VESKDAW_IPC=self.ipc)
        env.pop("VESKDAW_MOCK", None)
        if pace is not None:
            env["VESKDAW_PRODUCER_PACE"] = str(pace)
        self.err = os.path.join(self.dir, "sidecar.err")
        with open(self.err, "wb") as err:
            self.proc = subprocess.Popen([sys.executable, SIDECAR, "--mock", *args], env=env,
                                         stdout=subprocess.DEVNULL, stderr=err)
        deadline = time.time() + 20
        while not os.path.exists(os.path.join(self.ipc, "alive")):
            if time.time() > deadline or self.proc.poll() is not None:
                raise AssertionError("the sidecar did not come up: " + read(self.err, "r"))
            time.sleep(0.05)
        return self.proc

    def request(self, type_, extra=""):
        text = '{"id": 1, "type": "%s", "conv": "main", %s "song": "%s"}' % (type_, extra, self.name)
        tmp = os.path.join(self.ipc, ".request.tmp")
        with open(tmp, "w") as f:
            f.write(text.replace("\n", "\r\n"))
        os.replace(tmp, os.path.join(self.ipc, "request.json"))

    def prompt(self, text):
        self.request("prompt", '"context": {"transport": {"playheadBeats": 0.000, "isPlaying": false}, "selections": []}, '
                               '"text": %s,' % json.dumps(text))

    def events_until_done(self, timeout=30):
        path = os.path.join(self.ipc, "events.jsonl")
        deadline = time.time() + timeout
        got = []
        while time.time() < deadline:
            if os.path.exists(path):
                with open(path, "rb") as f:
                    f.seek(self.offset)
                    data = f.read()
                end = data.rfind(b"\n")
                if end >= 0:
                    self.offset += end + 1
                    for line in data[:end].decode().splitlines():
                        got.append(json.loads(line))
                    if any(e["kind"] == "done" for e in got):
                        return got
            time.sleep(0.05)
        raise AssertionError("no done event; got " + repr([e["kind"] for e in got]))

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            self.proc.wait(10)
        elif self.proc:
            self.proc.wait(10)
        shutil.rmtree(self.dir, ignore_errors=True)


class RoundTrip(unittest.TestCase):
    """One sidecar serves every test of this class; each test starts from the fixture song."""

    @classmethod
    def setUpClass(cls):
        cls.p = Payload()
        cls.p.start()

    @classmethod
    def tearDownClass(cls):
        cls.p.stop()

    def setUp(self):
        p = self.p
        p.name = "tune"
        for f in os.listdir(os.path.join(p.root, "songs")):
            path = os.path.join(p.root, "songs", f)
            shutil.rmtree(path) if os.path.isdir(path) else os.unlink(path)
        S.save_song(F.song(F.MINOR), p.song_path())
        path = os.path.join(p.ipc, "events.jsonl")
        p.offset = os.path.getsize(path) if os.path.exists(path) else 0
        receipts = os.path.join(p.ipc, "receipts.jsonl")
        if os.path.exists(receipts):
            os.unlink(receipts)

    def test_prompt_streams_ghosts_then_proposes_and_accept_writes_the_song(self):
        p = self.p
        pid_file = os.path.join(p.root, "agent", "ipc", "sidecar.pid")
        with open(pid_file) as f:
            self.assertEqual(int(f.read().strip()), p.proc.pid)
        before = read(p.song_path())
        p.prompt("add a bassline and pan the keys left")
        ev = p.events_until_done()
        kinds = [e["kind"] for e in ev]
        self.assertFalse(os.path.exists(os.path.join(p.ipc, "request.json")))
        self.assertFalse(os.path.exists(os.path.join(p.ipc, "request.json.working")))
        self.assertTrue(all(e["song"] == "tune" and "t" in e for e in ev))
        self.assertEqual(kinds.count("proposal_progress"), 2)
        self.assertLess(kinds.index("proposal_progress"), kinds.index("proposal"))
        self.assertEqual(kinds[-1], "done")
        ghost = next(e for e in ev if e["kind"] == "proposal_progress")["ghost"]
        self.assertTrue(ghost.startswith("_prop_tune."))
        prop = next(e for e in ev if e["kind"] == "proposal")
        self.assertEqual(prop["proposal"], "_prop_tune")
        self.assertTrue(prop["surgical"]["clean"])
        self.assertEqual(sorted(prop["surgical"]["touched_tracks"]), ["bass", "keys"])
        self.assertEqual([e["tool"] for e in ev if e["kind"] == "action"], ["add_track", "set_pan"])
        self.assertFalse(os.path.exists(p.song_path(ghost)), "the ghost outlived the run")
        take = S.load_song(p.song_path("_prop_tune"))
        self.assertEqual(read(p.song_path()), before, "the song moved before KEEP")
        with open(os.path.join(p.ipc, "receipts.jsonl")) as f:
            receipts = [json.loads(x) for x in f]
        self.assertEqual([r["tool"] for r in receipts], ["add_track", "set_pan"])
        self.assertIn("track:bass:notes", receipts[0]["fields"])
        self.assertEqual(ev[-1]["stats"]["actions"], 2)

        p.request("accept")
        ev = p.events_until_done()
        self.assertEqual([e["kind"] for e in ev][0], "accepted")
        self.assertEqual(S.load_song(p.song_path()), take)
        self.assertFalse(os.path.exists(p.song_path("_prop_tune")))

        # The conversation is kept for the window to replay: the ask, the
        # answer, the run's close with its action count and the verdict, in order.
        with open(os.path.join(p.root, "songs", ".chat", "tune.jsonl"), encoding="utf-8") as f:
            lines = [json.loads(x) for x in f]
        self.assertEqual([x["role"] for x in lines], ["user", "agent", "run", "verdict"])
        self.assertEqual(lines[0]["text"], "add a bassline and pan the keys left")
        self.assertGreater(lines[2]["actions"], 0)
        self.assertEqual(lines[3]["verdict"], "accept")

    def test_a_revision_builds_on_the_pending_take(self):
        p = self.p
        p.prompt("add a bassline")
        p.events_until_done()
        p.request("prompt", '"context": {}, "revise": true, "text": "pan the keys left",')
        ev = p.events_until_done()
        verdict = next(e for e in ev if e["kind"] == "proposal")["surgical"]
        self.assertTrue(verdict["clean"], verdict)
        self.assertEqual(sorted(verdict["touched_tracks"]), ["bass", "keys"])
        take = S.load_song(p.song_path("_prop_tune"))
        self.assertEqual(S.track_names(take), ["kick", "keys", "bass"])

    def test_reject_removes_the_take_and_the_song_stays(self):
        p = self.p
        before = read(p.song_path())
        p.prompt("tempo 100")
        p.events_until_done()
        p.request("reject", '"reason": "too slow",')
        ev = p.events_until_done()
        self.assertIn("rejected", [e["kind"] for e in ev])
        self.assertFalse(os.path.exists(p.song_path("_prop_tune")))
        self.assertEqual(read(p.song_path()), before)

    def test_unknown_words_get_a_reply_and_no_take(self):
        p = self.p
        p.prompt("sing me a sea shanty")
        ev = p.events_until_done()
        self.assertEqual([e["kind"] for e in ev], ["activity", "done"])
        self.assertIn("add drums", ev[0]["text"])
        self.assertFalse(os.path.exists(p.song_path("_prop_tune")))

    def test_an_ambiguous_track_writes_candidates_and_the_answer_continues(self):
        p = self.p
        S.save_song(F.song(F.NO_KEY), p.song_path())
        p.prompt("make the pad louder")
        p.events_until_done()
        cand = json.loads(read(os.path.join(p.root, "agent", "ipc", "candidates.json")))
        self.assertEqual((cand["song"], cand["query"]), ("tune", "pad"))
        self.assertEqual([o["track"] for o in cand["options"]], ["pad a", "pad b"])
        p.prompt("the 'pad b' lane is the one I mean \u2014 continue.")
        ev = p.events_until_done()
        prop = next(e for e in ev if e["kind"] == "proposal")
        self.assertEqual(prop["surgical"]["touched_tracks"], ["pad b"])

    def test_broken_requests_and_other_songs_end_with_an_error_and_done(self):
        p = self.p
        with open(os.path.join(p.ipc, "request.json"), "w") as f:
            f.write('{"id": 3, "type": "prompt", "te')
        ev = p.events_until_done()
        self.assertEqual([e["kind"] for e in ev], ["error", "done"])
        p.request("accept")
        ev = p.events_until_done()
        self.assertEqual([e["kind"] for e in ev], ["error", "done"])
        self.assertIn("no pending take", ev[0]["text"])
        p.name = "../escape"
        p.prompt("add bass")
        ev = p.events_until_done()
        self.assertEqual([e["kind"] for e in ev], ["error", "done"])

    def test_make_track_verbs_and_loops(self):
        p = self.p
        p.request("make_track", '"genre": "house", ')
        ev = p.events_until_done()
        prop = next(e for e in ev if e["kind"] == "proposal")
        self.assertTrue(prop["surgical"]["full_write"])
        self.assertEqual(S.load_song(p.song_path("_prop_tune"))["bpm"], 124)
        p.request("reject", "")
        p.events_until_done()
        p.request("verb", '"verb": "humanize", "args": {},')
        ev = p.events_until_done()
        self.assertTrue(next(e for e in ev if e["kind"] == "proposal")["surgical"]["clean"])
        p.request("verb", '"verb": "doctor", "args": {},')
        ev = p.events_until_done()
        self.assertEqual([e["kind"] for e in ev], ["verb_report", "done"])
        p.request("loops", '"context": {}, "text": "moody", "bars": 2, "count": 4,')
        ev = p.events_until_done()
        loops = next(e for e in ev if e["kind"] == "loops")["items"]
        self.assertEqual(len(loops), 4)
        for name in loops:
            self.assertEqual(S.load_song(p.song_path(name))["lengthBars"], 2)

    def test_a_second_producer_on_the_same_payload_steps_aside(self):
        env = dict(os.environ, VESKDAW_ROOT=self.p.root, VESKDAW_IPC=self.p.ipc)
        r = subprocess.run([sys.executable, SIDECAR, "--mock"], env=env, timeout=20, capture_output=True)
        self.assertEqual(r.returncode, 0)
        self.assertIn(b"another producer", r.stderr)



class Terminate(unittest.TestCase):
    def test_terminate_removes_the_pid_file(self):
        p = Payload()
        try:
            p.start()
            pid_file = os.path.join(p.root, "agent", "ipc", "sidecar.pid")
            self.assertTrue(os.path.exists(pid_file))
            p.proc.send_signal(signal.SIGTERM)
            self.assertEqual(p.proc.wait(10), 0)
            self.assertFalse(os.path.exists(pid_file))
        finally:
            p.stop()


    def test_the_producer_leaves_when_the_windows_alive_file_goes_stale(self):
        p = Payload()
        try:
            os.makedirs(p.ipc)
            ui_alive = os.path.join(p.ipc, "ui_alive")
            with open(ui_alive, "w"):
                pass
            p.start()
            time.sleep(1.5)
            self.assertIsNone(p.proc.poll(), "a fresh ui_alive keeps the producer")
            old = time.time() - 120
            os.utime(ui_alive, (old, old))
            self.assertEqual(p.proc.wait(10), 0)
            self.assertIn("window is gone", read(p.err, "r"))
            self.assertFalse(os.path.exists(os.path.join(p.root, "agent", "ipc", "sidecar.pid")))
        finally:
            p.stop()


class Restart(unittest.TestCase):
    def test_a_request_left_by_a_crashed_run_ends_with_error_and_done(self):
        p = Payload()
        try:
            os.makedirs(p.ipc)
            with open(os.path.join(p.ipc, "request.json.working"), "w") as f:
                f.write('{"id": 4, "type": "prompt", "text": "add bass", "song": "tune"}')
            p.start()
            ev = p.events_until_done()
            self.assertEqual([(e["kind"], e["song"]) for e in ev], [("error", "tune"), ("done", "tune")])
            self.assertFalse(os.path.exists(os.path.join(p.ipc, "request.json.working")))
        finally:
            p.stop()


class Sweep(unittest.TestCase):
    def test_temporaries_of_a_killed_writer_are_swept_at_start_and_nothing_else(self):
        p = Payload()
        try:
            os.makedirs(p.ipc)
            songs = os.path.join(p.root, "songs")
            left = [os.path.join(songs, ".tune.json.tmp-ab12_XYZ"), os.path.join(p.ipc, ".ghost.json.tmp-00000000")]
            kept = [os.path.join(songs, ".tune.json.tmp-short"), os.path.join(songs, "tune.json.tmp-ab12_XYZ"),
                    os.path.join(songs, ".tune.json.12345.tmp")]  # not this writer's pattern (the window's has a pid)
            for path in left + kept:
                with open(path, "w") as f:
                    f.write("{")
            p.start()
            self.assertEqual([path for path in left if os.path.exists(path)], [])
            self.assertEqual([path for path in kept if not os.path.exists(path)], [])
            self.assertTrue(os.path.exists(p.song_path()))
        finally:
            p.stop()


class Cancel(unittest.TestCase):
    def test_cancel_mid_run_leaves_the_song_and_ends_with_done(self):
        p = Payload()
        try:
            p.start(pace=1.0)
            p.prompt("add drums, then add bass, then add a pad")
            ghost_seen = time.time() + 20
            path = os.path.join(p.ipc, "events.jsonl")
            while time.time() < ghost_seen:
                if os.path.exists(path) and b"proposal_progress" in read(path):
                    break
                time.sleep(0.05)
            with open(os.path.join(p.ipc, "cancel"), "w") as f:
                f.write("1")
            ev = p.events_until_done()
            self.assertNotIn("proposal", [e["kind"] for e in ev])
            self.assertIn("stopped", ev[-2]["text"])
            self.assertFalse(os.path.exists(p.song_path("_prop_tune")))
            self.assertFalse(os.path.exists(os.path.join(p.ipc, "cancel")))
            self.assertFalse([f for f in os.listdir(os.path.join(p.root, "songs")) if ".ghost" in f])
        finally:
            p.stop()


class History(unittest.TestCase):
    def test_accept_commits_only_in_an_opted_in_payload_repository(self):
        if not shutil.which("git"):
            self.skipTest("git missing")
        p = Payload()
        try:
            git = ["git", "-C", p.root, "-c", "user.name=t", "-c", "user.email=t@t"]
            subprocess.run(git[:3] + ["init", "-q"], check=True)
            subprocess.run(git + ["add", "songs"], check=True)
            subprocess.run(git + ["commit", "-qm", "start"], check=True)
            open(os.path.join(p.root, "agent", "history.on"), "w").close()
            p.start()
            p.prompt("add a melody")
            p.events_until_done()
            p.request("accept")
            p.events_until_done()
            log = subprocess.run(["git", "-C", p.root, "log", "--format=%s"], capture_output=True, text=True).stdout
            self.assertTrue(log.splitlines()[0].startswith("accept proposal on tune: added lead"), log)
            status = subprocess.run(["git", "-C", p.root, "status", "--porcelain", "songs/tune.json"],
                                    capture_output=True, text=True).stdout
            self.assertEqual(status, "")
        finally:
            p.stop()


if __name__ == "__main__":
    unittest.main()
