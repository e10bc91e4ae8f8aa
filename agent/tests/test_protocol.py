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

    def test_accept_applies_the_picks_it_names_by_track(self):
        p = self.p
        before = S.load_song(p.song_path())
        p.prompt("add a bassline")
        p.events_until_done()
        take = S.load_song(p.song_path("_prop_tune"))
        added = [t["name"] for t in take["tracks"] if t["name"] not in [b["name"] for b in before["tracks"]]]
        self.assertEqual(len(added), 1)
        # a take file the window did not pick itself: the producer drops the new track
        p.request("accept", '"cherry": true, "items": [{"kind": "added", "take_track": "%s", "kept": false}],' % added[0])
        ev = p.events_until_done()
        self.assertEqual(ev[0]["kind"], "accepted")
        self.assertEqual([t["name"] for t in S.load_song(p.song_path())["tracks"]], [t["name"] for t in before["tracks"]])
        said = [e["text"] for e in ev if e["kind"] == "activity"]
        self.assertTrue(any("left out the new " + added[0] in x for x in said), said)
        self.assertFalse(any(added[0] in x.split(" (cherry-picked")[0] for x in said if x.startswith("agent done: kept")), said)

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
        for word in ("'sea'", "'shanty'"):
            self.assertIn(word, ev[0]["text"])
        self.assertNotIn("I understand:", ev[0]["text"])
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

    def test_a_kept_jam_take_merges_as_new_tracks(self):
        p = self.p
        base = S.load_song(p.song_path())
        jam = {"bpm": 124, "key": "A minor", "lengthBars": 24,
               "tracks": [{"name": "bass", "source": {"kind": "faust", "id": "bass_warm"},
                           "notes": [{"start": 0, "len": 1, "pitch": 45, "vel": 0.8}]},
                          {"name": "lead", "source": {"kind": "faust", "id": "pluck"},
                           "notes": [{"start": 80, "len": 1, "pitch": 69, "vel": 0.8}]}]}
        S.save_song(jam, p.song_path("jam_house_1"))
        p.request("verb", '"verb": "keep_jam", "args": {"take": "jam_house_1"},')
        ev = p.events_until_done()
        self.assertIn("proposal", [e["kind"] for e in ev])
        take = S.load_song(p.song_path("_prop_tune"))
        names = [t["name"] for t in take["tracks"]]
        self.assertEqual(names[:len(base["tracks"])], [t["name"] for t in base["tracks"]])
        self.assertEqual(names[len(base["tracks"]):], ["jam bass", "jam lead"])
        self.assertEqual(take["lengthBars"], 24)
        p.request("reject", "")
        p.events_until_done()
        # only a jam take of the songs folder
        for name in ("../tune", "tune", "jam_missing"):
            p.request("verb", '"verb": "keep_jam", "args": {"take": %s},' % json.dumps(name))
            ev = p.events_until_done()
            self.assertEqual([e["kind"] for e in ev], ["verb_report", "done"], name)

    def test_loops_are_cut_from_the_genre_patterns_as_asked(self):
        p = self.p
        p.request("loops", '"context": {}, "text": "dark groove. HARD CONSTRAINTS: drums only; denser '
                           '(every variation must respect these).", "bars": 1, "count": 3,')
        ev = p.events_until_done()
        names = next(e for e in ev if e["kind"] == "loops")["items"]
        self.assertEqual(len(names), 3)
        for name in names:
            self.assertIsNotNone(S.safe_stem(name))
            loop = S.load_song(p.song_path(name))
            self.assertEqual(loop["lengthBars"], 1)
            self.assertEqual(loop["_loop"]["from"], p.name)
            tracks = loop["tracks"]
            self.assertTrue(tracks)
            self.assertTrue(all(S.is_drum_track(t) for t in tracks), [t["name"] for t in tracks])
            notes = [n for t in tracks for n in t["notes"]]
            self.assertTrue(notes)
            self.assertTrue(all(0 <= n["start"] < 4 for n in notes))
            # a kick on the downbeat, as every genre's pattern has it
            self.assertTrue(any(n["start"] == 0 for t in tracks if S.track_role(t) == "kick" for n in t["notes"]))

        # No constraints: drums, a bass line and, from the third on, keys; two bars by default.
        p.request("loops", '"context": {}, "text": "moody", "count": 4,')
        ev = p.events_until_done()
        names = next(e for e in ev if e["kind"] == "loops")["items"]
        roles = [{S.track_role(t) for t in S.load_song(p.song_path(n))["tracks"]} for n in names]
        self.assertEqual(len(names), 4)
        self.assertTrue(all("bass" in r and "kick" in r for r in roles), roles)
        self.assertIn("chords", roles[2])
        self.assertEqual(S.load_song(p.song_path(names[0]))["lengthBars"], 2)

    def test_the_dock_requests_each_land_a_take(self):
        """HUM, MAKE, Fix and Mix: each request the dock sends is served with a take."""
        import math
        import struct
        import wave
        p = self.p
        # a track with audio: two sung notes, A3 then E4, half a second each at 120 bpm
        song = F.song(F.MINOR)
        os.makedirs(os.path.join(p.root, "songs", "audio"), exist_ok=True)
        wav = os.path.join(p.root, "songs", "audio", "voice.wav")
        rate = 22050
        frames = bytearray()
        for hz in (220.0, 329.63):
            for i in range(rate // 2):
                env = min(1.0, i / 200.0) * (1.0 if i < rate // 2 - 2000 else 0.0)
                frames += struct.pack("<h", int(12000 * env * math.sin(2 * math.pi * hz * i / rate)))
        with wave.open(wav, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(rate)
            w.writeframes(bytes(frames))
        song["tracks"].append({"name": "voice", "source": {"kind": "audio"}, "gainDb": 2.0, "pan": 0.2, "notes": [],
                               "audioClips": [{"file": "songs/audio/voice.wav", "startBeat": 4.0, "lengthBeats": 2.0}]})
        song["tracks"].append({"name": "bass", "source": {"kind": "faust", "id": "sub_808_slide"}, "gainDb": -6, "pan": 0.4,
                               "notes": [{"start": b * 4.0, "length": 2.0, "pitch": 33, "velocity": 0.8} for b in range(8)]})
        S.save_song(song, p.song_path())

        def take_of(type_, extra):
            p.request(type_, extra)
            ev = p.events_until_done()
            kinds = [e["kind"] for e in ev]
            self.assertIn("proposal", kinds, f"{type_} {extra}: {kinds}")
            take = S.load_song(p.song_path("_prop_tune"))
            p.request("reject", "")
            p.events_until_done()
            return take

        take = take_of("hum_topline", "")
        hum = [t for t in take["tracks"] if t["name"].startswith("hum")]
        self.assertEqual(len(hum), 1)
        self.assertTrue(hum[0]["notes"])

        take = take_of("audio_to_midi", '"track": "voice",')
        heard = next(t for t in take["tracks"] if t["name"] == "voice midi")
        self.assertEqual([n["pitch"] for n in heard["notes"]], [57, 64])
        self.assertAlmostEqual(heard["notes"][0]["start"], 4.0, delta=0.1)
        self.assertAlmostEqual(heard["notes"][1]["start"], 5.0, delta=0.1)
        # a track without audio gets a word, not a take
        p.request("audio_to_midi", '"track": "keys",')
        self.assertEqual([e["kind"] for e in p.events_until_done()], ["verb_report", "done"])

        take = take_of("verb", '"verb": "prescribe", "args": {},')
        self.assertEqual(next(t for t in take["tracks"] if t["name"] == "voice")["gainDb"], 0.0)
        take = take_of("verb", '"verb": "automix", "args": {},')
        self.assertEqual(next(t for t in take["tracks"] if t["name"] == "bass")["pan"], 0.0)
        for verb, args in (("color", '{"word": "warmer", "amount": 0.4}'), ("restyle", '{"genre": "techno"}'),
                           ("finish", "{}")):
            take_of("verb", f'"verb": "{verb}", "args": {args},')
        take_of("make_track", "")

    def test_a_second_producer_on_the_same_payload_steps_aside(self):
        env = dict(os.environ, VESKDAW_ROOT=self.p.root, VESKDAW_IPC=self.p.ipc)
        r = subprocess.run([sys.executable, SIDECAR, "--mock"], env=env, timeout=20, capture_output=True)
        self.assertEqual(r.returncode, 0)
        self.assertIn(b"another producer", r.stderr)



class Waiting(unittest.TestCase):
    """The idle producer sleeps on the folder: a request written whole or moved in wakes it,
    other files in the folder do not, and a wake-up call ends the wait at once."""

    def test_the_folder_watch_wakes_for_the_request_only(self):
        from producer.watch import FolderWatch
        for native in (True, False):
            with self.subTest(native=native), tempfile.TemporaryDirectory() as d:
                os.environ["VESKDAW_NO_INOTIFY"] = "0" if native else "1"
                try:
                    w = FolderWatch(d, "request.json")
                finally:
                    os.environ.pop("VESKDAW_NO_INOTIFY")
                try:
                    if native:
                        self.assertTrue(w.native, "inotify is there on Linux")
                    with open(os.path.join(d, "events.jsonl"), "w") as f:
                        f.write("{}\n")
                    t0 = time.monotonic()
                    self.assertFalse(w.wait(0.3))
                    self.assertGreaterEqual(time.monotonic() - t0, 0.25)
                    with open(os.path.join(d, ".tmp"), "w") as f:
                        f.write("{}")
                    os.replace(os.path.join(d, ".tmp"), os.path.join(d, "request.json"))
                    # a wake takes a poll or two; the bound only has to tell it from
                    # the timeout, with room for a loaded machine
                    t0 = time.monotonic()
                    self.assertTrue(w.wait(30.0))
                    self.assertLess(time.monotonic() - t0, 5.0)
                    os.unlink(os.path.join(d, "request.json"))
                    w.wake()
                    t0 = time.monotonic()
                    self.assertTrue(w.wait(30.0))
                    self.assertLess(time.monotonic() - t0, 5.0)
                finally:
                    w.close()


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
