#!/usr/bin/env python3
"""The jam band: composes phrases in a genre, in time and key, renders each to a
WAV file in the jam exchange folder and announces it in live.jsonl; follows
what the human plays (human.jsonl), bends to vibe.txt, ends after the current
phrase when `stop` appears, and writes the jam as songs/<name>.json.

Usage: jam_live.py [--phrases N] [--name NAME] [--human FILE] [--follow F]
                   [--bpm X] [--key K] [--bars B] [--] <genre> <mode>

The drums, bass, chords and lead come from the stand-in producer's genre
patterns (agent/producer); the audio is a small synthesiser of its own.
VESKDAW_JAM_PACE: how many phrases the band keeps ahead of the playing one
(default 1); "0" writes every phrase at once (tests).
"""
import argparse
import json
import os
import random
import sys
import time

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "agent"))
sys.path.insert(0, os.path.join(ROOT, "python"))

from producer import genres as G  # noqa: E402
from producer import parts as P  # noqa: E402
from producer import theory as T  # noqa: E402
from vesk import paths, song as vsong  # noqa: E402
from vesk.audio import write_wav  # noqa: E402

RATE = 44100
TAIL_S = 0.4
MAX_SECONDS = 2 * 3600
VIBES = {
    # vibe: (density, drop the kick, lead)
    "build": (1.0, False, False),
    "groove": (1.0, False, True),
    "chill": (0.7, False, True),
    "breakdown": (0.6, True, True),
    "peak": (1.3, False, True),
    "drop": (1.3, False, True),
}


def vibe_of(word):
    w = (word or "").strip().lower()
    return w if w in VIBES else "build"


class Band:
    def __init__(self, args, ipc, songs):
        self.args = args
        self.ipc = ipc
        self.songs = songs
        self.genre = G.canonical(args.genre) or "house"
        gen = G.GENRES[self.genre]
        self.bpm = float(args.bpm) if args.bpm else float(gen["bpm"])
        self.bpm = max(40.0, min(240.0, self.bpm))
        key = T.parse_key(args.key or "")
        if key is None:
            key = ({"minor": 9, "major": 0, "dorian": 2}.get(gen["mode"], 0), gen["mode"])
        self.bars = max(1, min(16, int(args.bars)))
        self.song = {"bpm": round(self.bpm, 2), "key": T.key_text(*key), "lengthBars": 4096, "tracks": []}
        self.harmony = P.Harmony(self.song, self.genre)
        self.rng = random.Random(7)
        self.vibe = vibe_of(args.mode)
        self.human_offset = 0
        self.heard = []
        self.tracks = {}      # role -> notes of the whole jam
        self.phrases = []     # start beat per phrase
        self.parts_of = []    # notes by role per phrase
        self.punched = set()
        self.feed = open(os.path.join(ipc, "live.jsonl"), "a", encoding="utf-8")

    # ------------------------------------------------------------ feed and files
    def ev(self, **fields):
        self.feed.write(json.dumps(fields) + "\n")
        self.feed.flush()

    def phrase_seconds(self):
        return self.bars * 4 * 60.0 / self.bpm

    def read_human(self):
        path = self.args.human
        notes = []
        if not path or not os.path.isfile(path):
            return notes
        try:
            with open(path, "rb") as f:
                f.seek(self.human_offset)
                data = f.read(1 << 20)
        except OSError:
            return notes
        end = data.rfind(b"\n")
        if end < 0:
            return notes
        self.human_offset += end + 1
        for line in data[:end].decode("utf-8", "replace").splitlines():
            try:
                n = json.loads(line)
                notes.append((float(n["start"]), int(n["pitch"]), float(n.get("vel", 0.8))))
            except (ValueError, KeyError, TypeError):
                continue
        return notes

    def read_vibe(self):
        path = os.path.join(self.ipc, "vibe.txt")
        try:
            with open(path, encoding="utf-8") as f:
                return f.read(64).strip().lower()
        except OSError:
            return None

    # ------------------------------------------------------------ composing
    def compose(self, n, human):
        b0, b1 = n * self.bars, (n + 1) * self.bars
        density, no_kick, lead = VIBES[self.vibe]
        follow = bool(human) and self.args.follow > 0
        if follow:
            density = min(1.4, density + 0.2)
        parts = {}
        drums = P.drum_parts(self.song, self.harmony, self.genre, self.rng, b0, b1, density=density)
        if no_kick:
            drums.pop("kick", None)
        parts.update(drums)
        parts["bass"] = P.bass_notes(self.song, self.harmony, self.genre, self.rng, b0, b1, density=density)
        parts["chords"] = P.chord_notes(self.song, self.harmony, self.genre, self.rng, b0, b1, density=density,
                                        sustain=self.vibe in ("breakdown", "chill"))
        if lead or follow:
            if follow:
                parts["lead"] = self.answer(human, b0, b1)
            else:
                parts["lead"] = P.melody_notes(self.song, self.harmony, self.genre, self.rng, b0, b1, density=density)
        return parts, follow

    def answer(self, human, b0, b1):
        """A lead that answers the human: their pitches, moved into the key and
        onto the chords, in the rhythm they played, a bar later."""
        start0 = P.S.bar_start(self.song, b0)
        length = P.S.bar_start(self.song, b1) - start0
        scale = self.harmony.scale()
        out = []
        for start, pitch, vel in human[-16:]:
            t = start0 + (start % length)
            p = T.nearest_in_set(pitch, set(scale), P.MELODY_LOW, P.MELODY_HIGH)
            out.append(P.S.note(t, 0.5, p, min(1.0, 0.6 + 0.3 * vel)))
        return out or P.melody_notes(self.song, self.harmony, self.genre, self.rng, b0, b1)

    # ------------------------------------------------------------ rendering
    def render(self, parts, start_beat):
        spb = 60.0 / self.bpm
        n = int(round(self.phrase_seconds() * RATE)) + int(TAIL_S * RATE)
        out = np.zeros(n)
        for role, notes in parts.items():
            for note in notes:
                t = (note["start"] - start_beat) * spb
                i = int(round(t * RATE))
                if i < 0 or i >= n:
                    continue
                sound = voice(role, note["pitch"], note["len"] * spb, note["vel"])
                m = min(len(sound), n - i)
                out[i:i + m] += sound[:m]
        peak = float(np.max(np.abs(out))) if n else 0.0
        if peak > 0.85:
            out *= 0.85 / peak
        return out

    # ------------------------------------------------------------ the jam
    def write_wav(self, name, audio):
        """Replaces ipc/<name> whole (synced, then renamed): the program never
        reads half a phrase."""
        vsong.replace_with(os.path.join(self.ipc, name), lambda tmp: write_wav(tmp, audio, RATE, bits=16))

    def write_phrase(self, n, audio, repeat):
        name = "phrase_%d.wav" % n
        self.write_wav(name, audio)
        # the program decodes a phrase when it reads its line: old files go
        try:
            os.remove(os.path.join(self.ipc, "phrase_%d.wav" % (n - 16)))
        except OSError:
            pass
        self.ev(ev="phrase_ready", wav=name, dur_s=round(self.phrase_seconds(), 6), bars=self.bars,
                start_beat=n * self.bars * 4, phrase=n, repeat=repeat)

    def punch(self, elapsed, human):
        """Answers the human inside the phrase playing now: from the bar after
        next to the phrase's end, the drums go on and the lead plays the answer."""
        p = int(elapsed / self.phrase_seconds())
        if p >= len(self.parts_of) or p in self.punched:
            return
        bar_s = self.phrase_seconds() / self.bars
        at_bar = int((elapsed - p * self.phrase_seconds()) / bar_s) + 2
        if at_bar >= self.bars:
            return
        start = p * self.bars * 4
        at_beat = start + at_bar * 4
        end = start + self.bars * 4
        parts = {r: [x for x in notes if at_beat <= x["start"] < end]
                 for r, notes in self.parts_of[p].items() if r not in ("lead",)}
        b0 = p * self.bars + at_bar
        parts["lead"] = [x for x in self.answer(human, b0, p * self.bars + self.bars) if x["start"] < end]
        audio = self.render(parts, at_beat)
        seconds = (end - at_beat) * 60.0 / self.bpm
        name = "punch_%d.wav" % p
        self.write_wav(name, audio)
        self.punched.add(p)
        # the song holds what was heard: the answer in place of the lead it replaced
        lead = self.tracks.setdefault("lead", [])
        lead[:] = [x for x in lead if not at_beat <= x["start"] < end] + parts["lead"]
        self.ev(ev="punch_ready", phrase=p, wav=name, at_beat=at_beat, dur_s=round(seconds, 6))

    def add_to_song(self, parts):
        for role, notes in parts.items():
            self.tracks.setdefault(role, []).extend(notes)

    def write_song(self):
        gen = G.GENRES[self.genre]
        tracks = []
        voices = {"bass": gen["bass_voice"][0], "chords": gen["chord_voice"][0], "lead": gen["lead_voice"][0],
                  "kick": gen["kick_voice"], "snare": gen["snare_voice"]}
        for k, (role, notes) in enumerate(sorted(self.tracks.items())):
            v = voices.get(role) or G.DRUM_VOICE.get(role) or "hat"
            gain = G.DRUM_GAIN.get(role, G.ROLE_GAIN.get("melody" if role == "lead" else role, -9.0))
            tracks.append(P.new_track({"tracks": tracks}, role, v, gain, notes, k=k))
        song = dict(self.song)
        song["lengthBars"] = max(1, len(self.phrases) * self.bars)
        song["tracks"] = tracks
        song["chords"] = P.chord_list(song, P.Harmony(song, self.genre))
        path = os.path.join(self.songs, self.args.name + ".json")
        # through the gate of written songs, replaced whole and keeping the file's mode
        vsong.write_song(path, song, pretty=True)
        return path

    def run(self):
        pace = os.environ.get("VESKDAW_JAM_PACE", "1")
        ahead = max(0, int(pace)) if pace.isdigit() else 1
        self.ev(ev="session", bpm=round(self.bpm, 2), phrases=self.args.phrases, phrase_dur=round(self.phrase_seconds(), 3),
                genre=self.genre, key=self.song["key"], bars=self.bars)
        began = None
        n = 0
        last_parts = None
        stop_file = os.path.join(self.ipc, "stop")
        deadline = time.monotonic() + MAX_SECONDS
        while time.monotonic() < deadline:
            if os.path.exists(stop_file):
                break
            if self.args.phrases and n >= self.args.phrases:
                break
            vibe = self.read_vibe()
            if vibe and vibe_of(vibe) != self.vibe and vibe in VIBES:
                self.vibe = vibe
                self.ev(ev="vibe_change", vibe=vibe)
            # keep `ahead` phrases queued past the one playing now
            if ahead and began is not None:
                playing = int((time.monotonic() - began) / self.phrase_seconds())
                if n > playing + ahead:
                    time.sleep(0.05)
                    continue
            # what the human played while the last phrase sounded (nothing
            # is heard before the first one)
            human = self.read_human() if n > 0 else []
            self.heard.extend(human)
            if human and ahead and began is not None:
                self.punch(time.monotonic() - began, human)
            if n > 0:
                target = self.bars * 4
                move = "follow" if human else ("repeat" if n % 4 == 3 else "build")
                self.ev(ev="decide", phrase=n - 1, heard=len(human), target=target, move=move,
                        human={"notes": len(human), "pitch": human[-1][1]} if human else {})
            repeat = last_parts is not None and n % 4 == 3 and not human
            if repeat:
                shift = self.bars * 4
                parts = {r: [dict(x, start=round(x["start"] + shift, 6)) for x in notes] for r, notes in last_parts.items()}
            else:
                parts, _ = self.compose(n, human)
            start_beat = n * self.bars * 4
            self.write_phrase(n, self.render(parts, start_beat), repeat)
            if began is None:
                began = time.monotonic()
            self.phrases.append(start_beat)
            self.add_to_song(parts)
            last_parts = parts
            self.parts_of.append(parts)
            n += 1
        song = self.write_song()
        self.ev(ev="done", song=song)


# ------------------------------------------------------------ the synthesiser
def envelope(n, attack, decay_s):
    t = np.arange(n) / RATE
    env = np.exp(-t / max(decay_s, 1e-3))
    a = max(1, int(attack * RATE))
    env[:a] *= np.linspace(0.0, 1.0, a)
    return env


def hz(pitch):
    return 440.0 * 2 ** ((pitch - 69) / 12.0)


_NOISE = np.random.default_rng(3).standard_normal(RATE)


def voice(role, pitch, seconds, vel):
    if role == "kick":
        n = int(0.35 * RATE)
        t = np.arange(n) / RATE
        f = 48 + 110 * np.exp(-t * 35)
        return 0.9 * vel * np.sin(2 * np.pi * np.cumsum(f) / RATE) * envelope(n, 0.001, 0.12)
    if role in ("snare", "clap"):
        n = int(0.22 * RATE)
        t = np.arange(n) / RATE
        body = np.sin(2 * np.pi * 190 * t) * envelope(n, 0.001, 0.05)
        return 0.45 * vel * (0.6 * _NOISE[:n] * envelope(n, 0.001, 0.07) + 0.4 * body)
    if role in ("hat", "open hat", "ride", "shaker"):
        n = int((0.25 if role == "open hat" else 0.06) * RATE)
        x = np.diff(_NOISE[:n + 1])
        return 0.16 * vel * x * envelope(n, 0.0005, 0.09 if role == "open hat" else 0.02)
    n = int(max(0.05, min(seconds, 4.0)) * RATE) + int(0.08 * RATE)
    t = np.arange(n) / RATE
    f = hz(pitch)
    if role == "bass":
        x = np.sin(2 * np.pi * f * t) + 0.35 * np.sin(4 * np.pi * f * t)
        return 0.4 * vel * x * release(envelope(n, 0.004, 0.6), seconds)
    if role == "chords":
        x = np.sin(2 * np.pi * f * t) + 0.25 * np.sin(4 * np.pi * f * t + 0.3)
        return 0.12 * vel * x * release(envelope(n, 0.01, 1.2), seconds)
    x = 2 * np.abs(2 * ((f * t) % 1.0) - 1) - 1   # triangle lead
    return 0.2 * vel * x * release(envelope(n, 0.008, 0.8), seconds)


def release(env, seconds):
    end = int(max(0.05, min(seconds, 4.0)) * RATE)
    if end < len(env):
        env[end:] *= np.linspace(1.0, 0.0, len(env) - end)
    return env


def main(argv=None):
    ap = argparse.ArgumentParser(description="the jam band")
    ap.add_argument("genre")
    ap.add_argument("mode")
    ap.add_argument("--phrases", type=int, default=0)
    ap.add_argument("--name", default="_jamlive")
    ap.add_argument("--human", default="")
    ap.add_argument("--follow", type=float, default=0.6)
    ap.add_argument("--bpm", type=float, default=0.0)
    ap.add_argument("--key", default="")
    ap.add_argument("--bars", type=int, default=4)
    args = ap.parse_args(argv)
    stem = args.name
    if not paths.is_plain_name(stem, limit=80):
        ap.error("--name must be a plain file name")
    songs = os.path.join(ROOT, "songs")
    ipc = os.path.join(songs, ".jamlive_ipc")
    os.makedirs(ipc, exist_ok=True)
    try:
        Band(args, ipc, songs).run()
    except vsong.SongError as e:
        print("jam_live: %s" % e, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
