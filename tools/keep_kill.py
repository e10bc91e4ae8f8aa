#!/usr/bin/env python3
"""KEEP under kill -9: rounds of the real window and the stand-in producer on a
scratch payload. Each round the window asks, the take arrives, the window sends
KEEP, and a moment later the window, the producer or both are killed with
SIGKILL. After every round the song file must hold either its old bytes or the
take's bytes, with its mode unchanged; after the next start no temporary of a
killed writer may be left in the songs folder.

  keep_kill.py --program veskdaw --payload DIR [--rounds 50] [--seed 1] [--record-rounds 6] [--pdf-rounds 4]

With --record-rounds, as many more rounds kill the window at a random moment
of an audio recording (the recording rig: arm, record, stop): the song file
holds its old bytes or a song with the take's clip, a take file is whole when
it is there (and there when the song names it), and the next start leaves no
temporary in songs, songs/takes or songs/media.

With --pdf-rounds, as many more rounds kill the window at a random moment of
a score PDF export into the songs folder: the PDF is absent or whole, the song
file keeps its bytes, and the next start leaves no temporary.

The payload is used as scratch (its songs are reset every round). Needs Xvfb.
Prints one line per round and a summary; exits 1 on the first broken round.
"""
import argparse
import json
import os
import random
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SONG = "demo_track"
MODE = 0o640
TEMPORARY = re.compile(r"^\..+\.tmp-")
PART = re.compile(r"(^\..+\.tmp-|\.part$|\.part\.wav$|^\.connect-)")
TAKE = "songs/takes/%s_room_take.wav" % SONG
VICTIMS = ("window", "producer", "both")


def temporaries(folder):
    try:
        return sorted(n for n in os.listdir(folder) if TEMPORARY.match(n))
    except OSError:
        return []


class Xvfb:
    def __init__(self):
        r, w = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                                     pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        digits = b""
        deadline = time.monotonic() + 20
        while not digits.endswith(b"\n"):
            ready, _, _ = select.select([r], [], [], max(0.0, deadline - time.monotonic()))
            if not ready:
                raise RuntimeError("Xvfb did not start")
            chunk = os.read(r, 16)
            if not chunk:
                raise RuntimeError("Xvfb exited at start")
            digits += chunk
        os.close(r)
        self.display = ":" + digits.decode().strip()

    def close(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)


class Round:
    """One window and one producer on the payload, the window's output read line by line."""

    def __init__(self, args, env, folder):
        self.producer = subprocess.Popen([args.python, os.path.join(args.payload, "agent", "sidecar.py"), "--root", args.payload],
                                         env=env, stdout=subprocess.DEVNULL, stderr=open(os.path.join(folder, "producer.log"), "ab"),
                                         start_new_session=True)
        wenv = dict(env, VESKDAW_SNAPSHOT="1", VESKDAW_NO_SIDECAR="1", VESKDAW_SNAP_PRODUCER="keep")
        self.window = subprocess.Popen([args.program, "--snapshot", folder], env=wenv, stdout=subprocess.PIPE,
                                       stderr=subprocess.STDOUT, start_new_session=True)
        self.buffer = b""
        self.lines = []

    def wait_line(self, pattern, seconds):
        """The first window line matching pattern, or None when the window ends or time is up."""
        deadline = time.monotonic() + seconds
        fd = self.window.stdout.fileno()
        while True:
            for line in self.lines:
                if re.search(pattern, line):
                    return line
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            ready, _, _ = select.select([fd], [], [], left)
            if not ready:
                return None
            chunk = os.read(fd, 65536)
            if not chunk:
                return None
            self.buffer += chunk
            *whole, self.buffer = self.buffer.split(b"\n")
            self.lines.extend(w.decode("utf-8", "replace") for w in whole)

    def kill(self, which):
        procs = {"window": [self.window], "producer": [self.producer], "both": [self.window, self.producer]}[which]
        for p in procs:
            try:
                os.killpg(p.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            p.wait(timeout=20)

    def end(self, grace):
        """The survivor of a kill goes on for a moment (a producer may finish
        the KEEP it was handed) and is then asked to quit; anything left is killed."""
        if grace > 0 and (self.window.poll() is None or self.producer.poll() is None):
            time.sleep(grace)
        for p in (self.window, self.producer):
            if p.poll() is None:
                p.terminate()
        for p in (self.window, self.producer):
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                pass
            try:
                os.killpg(p.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            p.wait(timeout=20)
        self.window.stdout.close()


def whole_wav(path):
    """True when the file is a RIFF/WAVE whose sizes match its bytes."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 44 or data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        return False
    if int.from_bytes(data[4:8], "little") + 8 != len(data):
        return False
    at = 12
    while at + 8 <= len(data):
        size = int.from_bytes(data[at + 4:at + 8], "little")
        if data[at:at + 4] == b"data":
            return at + 8 + size <= len(data)
        at += 8 + size + (size & 1)
    return False


def leftovers(payload):
    found = []
    for sub in ("songs", "songs/takes", "songs/media"):
        try:
            found += [os.path.join(sub, n) for n in os.listdir(os.path.join(payload, sub)) if PART.search(n)]
        except OSError:
            pass
    return sorted(found)


def window_round(args, wenv, folder):
    """A window alone on the payload (no producer), its output read line by line."""
    r = Round.__new__(Round)
    r.window = subprocess.Popen([args.program, "--snapshot", folder], env=wenv, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, start_new_session=True)
    r.producer, r.buffer, r.lines = None, b"", []
    return r


def kill_window(r):
    """The window's whole process group killed and reaped."""
    try:
        os.killpg(r.window.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    r.window.wait(timeout=20)
    r.window.stdout.close()


def record_rounds(args, env, work, rng, rounds):
    """Kills the window during the recording rig; see the module's text."""
    songs = os.path.join(args.payload, "songs")
    song_path = os.path.join(songs, SONG + ".json")
    take_path = os.path.join(args.payload, TAKE)
    with open(song_path, "rb") as f:
        original = f.read()
    song = json.loads(original)
    song["tracks"].insert(2, {"name": "room", "source": {"kind": "audio"}, "notes": []})
    base = json.dumps(song, indent=2).encode()
    wenv = dict(env, VESKDAW_SNAPSHOT="1", VESKDAW_NO_SIDECAR="1", VESKDAW_SNAP_RECAUDIO="")
    counts = {"old": 0, "new": 0}
    try:
        for n in range(rounds + 1):
            final = n == rounds
            with open(song_path, "wb") as f:
                f.write(base)
            os.chmod(song_path, MODE)
            if os.path.exists(take_path):
                os.unlink(take_path)
            folder = os.path.join(work, "record%02d" % n)
            os.makedirs(folder)
            r = window_round(args, wenv, folder)
            try:
                if r.wait_line(r"^\[recaudio\] waveIns=", 60) is None:
                    print("\n".join(r.lines[-20:]))
                    print(f"keep-kill: record round {n}: the window never armed")
                    return None
                stale = leftovers(args.payload)
                if stale:
                    print(f"keep-kill: record round {n}: temporaries survived the start: {stale}")
                    return None
                if final:
                    break
                # the recording lasts 1.2 s, then the take is kept, the song
                # saved and the window quits: kills land from the arming to
                # after the save
                delay = rng.uniform(0.0, 3.0)
                time.sleep(delay)
            finally:
                kill_window(r)
            with open(song_path, "rb") as f:
                now = f.read()
            if now == base:
                state = "old"
            else:
                try:
                    kept = json.loads(now)
                    clips = kept["tracks"][2].get("audioClips", [])
                except (ValueError, KeyError, IndexError, AttributeError):
                    print(f"keep-kill: record round {n}: the song file is torn ({len(now)} bytes)")
                    return None
                if not any(c.get("file") == TAKE for c in clips):
                    print(f"keep-kill: record round {n}: the song changed without the take's clip")
                    return None
                state = "new"
            if os.stat(song_path).st_mode & 0o7777 != MODE:
                print(f"keep-kill: record round {n}: the song file's mode changed")
                return None
            has_take = os.path.exists(take_path)
            if has_take and not whole_wav(take_path):
                print(f"keep-kill: record round {n}: the take file is torn")
                return None
            if state == "new" and not has_take:
                print(f"keep-kill: record round {n}: the song names a take that is not there")
                return None
            counts[state] += 1
            print(f"keep-kill: record round {n}: killed {delay * 1000:.0f} ms after arming: {state} song"
                  + (", whole take" if has_take else ", no take"))
    finally:
        with open(song_path, "wb") as f:
            f.write(original)
        os.chmod(song_path, MODE)
    return counts


def whole_pdf(path):
    """True when the file is a PDF that ends with its end-of-file marker."""
    with open(path, "rb") as f:
        data = f.read()
    return data.startswith(b"%PDF-") and data.rstrip().endswith(b"%%EOF")


def pdf_rounds(args, env, work, rng, rounds):
    """Kills the window while it prints the score to a PDF in the songs folder."""
    songs = os.path.join(args.payload, "songs")
    song_path = os.path.join(songs, SONG + ".json")
    pdf_path = os.path.join(songs, SONG + "_score.pdf")
    with open(song_path, "rb") as f:
        base = f.read()
    wenv = dict(env, VESKDAW_SNAPSHOT="1", VESKDAW_NO_SIDECAR="1", VESKDAW_SNAP_ONLY="score", VESKDAW_SCORE_PDF=pdf_path)
    counts = {"none": 0, "whole": 0}
    try:
        for n in range(rounds + 1):
            final = n == rounds
            folder = os.path.join(work, "pdf%02d" % n)
            os.makedirs(folder)
            r = window_round(args, wenv, folder)
            delay = 0.0
            try:
                # the score's picture comes first, the print right after it
                if r.wait_line(r"^\[snapshot\] score\.png", 60) is None:
                    print("\n".join(r.lines[-20:]))
                    print(f"keep-kill: pdf round {n}: the score view never showed")
                    return None
                stale = leftovers(args.payload)
                if stale:
                    print(f"keep-kill: pdf round {n}: temporaries survived the start: {stale}")
                    return None
                if final:
                    break
                # the print takes a few hundred milliseconds at most
                delay = rng.uniform(0.0, 0.5)
                time.sleep(delay)
            finally:
                kill_window(r)
            with open(song_path, "rb") as f:
                if f.read() != base:
                    print(f"keep-kill: pdf round {n}: the song file changed")
                    return None
            state = "none"
            if os.path.exists(pdf_path):
                if not whole_pdf(pdf_path):
                    print(f"keep-kill: pdf round {n}: the PDF is torn ({os.path.getsize(pdf_path)} bytes)")
                    return None
                state = "whole"
                os.unlink(pdf_path)
            counts[state] += 1
            print(f"keep-kill: pdf round {n}: killed {delay * 1000:.0f} ms after the score showed: "
                  + ("no PDF" if state == "none" else "a whole PDF"))
    finally:
        if os.path.exists(pdf_path):
            os.unlink(pdf_path)
    return counts


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--program", required=True)
    ap.add_argument("--payload", required=True)
    ap.add_argument("--python", default=sys.executable)
    ap.add_argument("--rounds", type=int, default=50)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--record-rounds", type=int, default=0)
    ap.add_argument("--pdf-rounds", type=int, default=0)
    args = ap.parse_args(argv)
    rng = random.Random(args.seed)

    songs = os.path.join(args.payload, "songs")
    ipc = os.path.join(args.payload, "agent", "ipc")
    song_path = os.path.join(songs, SONG + ".json")
    take_path = os.path.join(songs, "_prop_" + SONG + ".json")
    with open(song_path, "rb") as f:
        base = f.read()

    work = tempfile.mkdtemp(prefix="veskdaw-keepkill.")
    home = os.path.join(work, "home")
    os.makedirs(home)
    xvfb = Xvfb()
    env = dict(os.environ, HOME=home, VESKDAW_ROOT=args.payload, VESKDAW_IPC=ipc, DISPLAY=xvfb.display)
    env.pop("VESKDAW_SNAP_ONLY", None)
    counts = {"old": 0, "new": 0}
    keep_seconds = None       # how long an uncut KEEP takes: the first round measures it
    left_behind = []          # temporaries a killed round left, to be gone after the next start
    try:
        if args.record_rounds > 0:
            recorded = record_rounds(args, env, work, rng, args.record_rounds)
            if recorded is None:
                return 1
            print(f"keep-kill: recording: {args.record_rounds} rounds, {recorded['old']} kept the old song, "
                  f"{recorded['new']} the take; the next start left no temporaries")
        if args.pdf_rounds > 0:
            printed = pdf_rounds(args, env, work, rng, args.pdf_rounds)
            if printed is None:
                return 1
            print(f"keep-kill: score PDF: {args.pdf_rounds} rounds, {printed['none']} left no PDF, "
                  f"{printed['whole']} a whole one; the song kept its bytes and the next start left no temporaries")
        for n in range(-1, args.rounds + 1):
            final = n == args.rounds
            calibrate = n < 0
            # every round starts from the old song and no take
            with open(song_path, "wb") as f:
                f.write(base)
            os.chmod(song_path, MODE)
            for name in os.listdir(songs):
                if name.startswith("_prop_" + SONG):
                    os.unlink(os.path.join(songs, name))
            shutil.rmtree(ipc, ignore_errors=True)
            os.makedirs(ipc)

            folder = os.path.join(work, "round%02d" % (n + 1))
            os.makedirs(folder)
            r = Round(args, env, folder)
            grace = 0.0
            try:
                if r.wait_line(r"^\[producer-run\] asked: ", 60) is None:
                    print("\n".join(r.lines[-20:]))
                    print(f"keep-kill: round {n}: the window never asked")
                    return 1
                stale = [t for t in left_behind if os.path.exists(os.path.join(songs, t))]
                if stale:
                    print(f"keep-kill: round {n}: temporaries of killed writers survived the start: {stale}")
                    return 1
                if final:
                    print(f"keep-kill: after the last round the next start left no temporaries")
                    break
                if r.wait_line(r"^\[producer-run\] take: .*keeping it", 120) is None:
                    print("\n".join(r.lines[-20:]))
                    print(f"keep-kill: round {n}: no take arrived")
                    return 1
                try:
                    with open(take_path, "rb") as f:
                        take = f.read()
                except OSError:
                    take = None     # already kept: the song file holds it
                if calibrate:
                    started = time.monotonic()
                    if r.wait_line(r"^\[producer-run\] ok: kept", 120) is None:
                        print("\n".join(r.lines[-20:]))
                        print("keep-kill: an uncut KEEP did not end in the kept song")
                        return 1
                    keep_seconds = time.monotonic() - started
                    print(f"keep-kill: an uncut KEEP takes {keep_seconds * 1000:.0f} ms; kills land within 1.2 times that")
                    continue
                # the kill lands anywhere from the KEEP press to a little after the producer's write
                delay = rng.uniform(0.0, 1.2 * keep_seconds)
                victim = VICTIMS[n % len(VICTIMS)]
                time.sleep(delay)
                r.kill(victim)
                grace = 1.0
            finally:
                r.end(grace)

            with open(song_path, "rb") as f:
                now = f.read()
            mode = os.stat(song_path).st_mode & 0o7777
            if now == base:
                state = "old"
            elif take is not None and now == take:
                state = "new"
            elif take is None and now.startswith(b"{") and b'"tracks"' in now:
                state = "new"
            else:
                print(f"keep-kill: round {n}: the song file holds neither the old nor the take's bytes ({len(now)} bytes)")
                return 1
            if mode != MODE:
                print(f"keep-kill: round {n}: the song file's mode changed to {mode:o}")
                return 1
            counts[state] += 1
            left_behind = temporaries(songs)
            print(f"keep-kill: round {n}: killed {victim} {delay * 1000:.0f} ms after KEEP: {state} bytes, mode kept"
                  + (f", {len(left_behind)} temporaries left" if left_behind else ""))
    finally:
        xvfb.close()
        shutil.rmtree(work, ignore_errors=True)
    print(f"keep-kill: ok: {args.rounds} rounds, {counts['old']} kept the old song, {counts['new']} the take")
    return 0


if __name__ == "__main__":
    sys.exit(main())
