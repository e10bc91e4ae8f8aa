"""Songs for the analysis tools: the payload root, song files by name, the
song's bar grid in beats and seconds, and renders through the companion
renderer `tq`.

Every tool prints its result after any log lines; the program takes a JSON
answer from its first "{" on, so log lines go to standard error only.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

from song_io import bar_start_beat, finite_or as num

MAX_SONG_BYTES = 64 << 20


def payload_root():
    env = os.environ.get("VESKDAW_ROOT", "")
    if env:
        return os.path.abspath(env)
    return os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def safe_stem(name):
    """The song name as a file stem that cannot leave the songs folder."""
    name = name or ""
    if name and name not in (".", "..") and not re.search(r"[/\\\x00-\x1f]", name):
        return name
    s = re.sub(r"[^a-z0-9_-]", "", name.lower())
    return s or "song"


def song_file(name, root=None):
    root = root or payload_root()
    return os.path.join(root, "songs", safe_stem(name) + ".json")


def load_song(path):
    """The song file as a dict; raises ValueError with a readable reason."""
    if not os.path.isfile(path):
        raise ValueError("song file not found: %s" % path)
    if os.path.getsize(path) > MAX_SONG_BYTES:
        raise ValueError("song file larger than %d bytes" % MAX_SONG_BYTES)
    with open(path, "rb") as f:
        raw = f.read()
    try:
        doc = json.loads(raw.decode("utf-8-sig"))
    except (UnicodeDecodeError, json.JSONDecodeError, RecursionError) as e:
        raise ValueError("not a song file: %s" % e)
    if not isinstance(doc, dict):
        raise ValueError("not a song file: the top level is not an object")
    return doc


class BarGrid:
    """Bars (0-based, fractional) to quarter beats and seconds, through the
    song's meter map (4 beats a bar before its first point) and tempo map
    (the tempo of a point holds from its bar on; a beat is the meter's
    denominator note)."""

    def __init__(self, song):
        self.bpm = num(song.get("bpm"), 120.0)
        if not 20.0 <= self.bpm <= 400.0:
            self.bpm = 120.0
        meters = []
        for m in song.get("meterMap") or []:
            if not isinstance(m, dict):
                continue
            bar = num(m.get("bar"), 0.0)
            n = int(num(m.get("num"), 4))
            d = int(num(m.get("den"), 4))
            n = max(1, min(32, n))
            if d not in (1, 2, 4, 8, 16):
                d = 4
            if bar >= 0:
                meters.append((bar, n, d))
        self.meters = sorted(meters, key=lambda p: p[0])
        tempos = []
        for t in song.get("tempoMap") or []:
            if not isinstance(t, dict):
                continue
            bar, bpm = num(t.get("bar"), 0.0), num(t.get("bpm"), self.bpm)
            if bar > 0 and 20.0 <= bpm <= 400.0:
                tempos.append((bar, bpm))
        self.tempos = sorted(tempos)
        self.length_bars = max(1.0, num(song.get("lengthBars"), 4.0))

    def meter_at(self, bar):
        n, d = 4, 4
        for b, mn, md in self.meters:
            if b <= bar + 1e-9:
                n, d = mn, md
            else:
                break
        return n, d

    def beat_of_bar(self, x):
        """Quarter beat at which the fractional bar x starts."""
        return bar_start_beat(self.meters, x)

    def bpm_at(self, bar):
        bpm = self.bpm
        for b, t in self.tempos:
            if b <= bar + 1e-9:
                bpm = t
            else:
                break
        return bpm

    def seconds_of_bar(self, x):
        """Time at which bar x starts: whole bars summed, each at its tempo."""
        t, bar = 0.0, 0
        whole = int(x)
        while bar < whole:
            n, _ = self.meter_at(bar)
            t += n * 60.0 / self.bpm_at(bar)
            bar += 1
        n, _ = self.meter_at(whole)
        return t + (x - whole) * n * 60.0 / self.bpm_at(whole)

    def bar_count(self):
        return int(-(-self.length_bars // 1))


def find_tq(root=None):
    root = root or payload_root()
    cands = [os.environ.get("VESKDAW_TQ", "")]
    build = os.environ.get("VESKDAW_BUILD", "")
    if build:
        cands.append(os.path.join(build, "tq_artefacts", "Release", "tq"))
    cands.append(os.path.join(root, "app", "build", "tq_artefacts", "Release", "tq"))
    for c in cands:
        if c and os.path.isfile(c) and os.access(c, os.X_OK):
            return c
    return shutil.which("tq")


class RenderError(Exception):
    pass


def render(song_path, wav_path, timeout=None, root=None):
    """Renders a song file to a WAV file with tq. Raises RenderError."""
    tq = find_tq(root)
    if not tq:
        raise RenderError("the renderer tq was not found (build it, or set VESKDAW_TQ)")
    try:
        p = subprocess.run([tq, "render", song_path, wav_path], stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=timeout, stdin=subprocess.DEVNULL)
    except subprocess.TimeoutExpired:
        raise RenderError("render took longer than %s s" % timeout)
    except OSError as e:
        raise RenderError("the renderer could not start: %s" % e)
    err = p.stderr.decode("utf-8", "replace").strip()
    if err:
        log(err[-2000:])
    if p.returncode != 0 or not os.path.isfile(wav_path):
        last = err.splitlines()[-1] if err else "exit %d" % p.returncode
        raise RenderError("render failed: %s" % last)


def temp_dir(prefix):
    return tempfile.mkdtemp(prefix=prefix)


def log(text):
    print(text, file=sys.stderr, flush=True)


def answer(obj, prefix=""):
    """Prints the result object (one line) on standard output."""
    sys.stdout.write(prefix + json.dumps(obj, separators=(", ", ": ")) + "\n")
    sys.stdout.flush()


GENRE_TARGETS = {
    # genre: (integrated LUFS, loudness range upper bound LU)
    "generic": (-14.0, 14.0),
    "pop": (-11.0, 10.0), "rock": (-11.0, 10.0), "rnb": (-12.0, 10.0), "funk": (-12.0, 12.0),
    "hiphop": (-10.0, 10.0), "trap": (-9.0, 9.0), "drill": (-9.0, 9.0),
    "house": (-9.0, 8.0), "techno": (-9.0, 8.0), "edm": (-8.0, 8.0), "trance": (-9.0, 8.0),
    "dnb": (-8.0, 8.0), "dubstep": (-8.0, 8.0), "garage": (-9.0, 9.0), "psytrance": (-8.0, 7.0),
    "hardstyle": (-7.0, 7.0), "gabber": (-7.0, 7.0), "synthwave": (-11.0, 10.0),
    "lofi": (-14.0, 10.0), "ambient": (-18.0, 16.0), "jazz": (-16.0, 16.0),
    "classical": (-18.0, 20.0), "cinematic": (-16.0, 18.0), "folk": (-14.0, 14.0),
}
CEILING_DBTP = -1.0


def genre_target(genre):
    """(target name, integrated LUFS, upper LRA bound) of a genre hint."""
    g = re.sub(r"[^a-z0-9]", "", (genre or "").lower())
    for key in GENRE_TARGETS:
        if g and (g == key or g.startswith(key) or key in g):
            lufs, lra = GENRE_TARGETS[key]
            return key, lufs, lra
    lufs, lra = GENRE_TARGETS["generic"]
    return "generic", lufs, lra
