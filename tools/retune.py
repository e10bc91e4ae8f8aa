"""The tune lab's pass over one audio clip: pitch track, note segmentation,
the target of every note from the song's chords, notes and key, and the
corrected take.

  retune.py <source.wav> <out.wav> --song <song.json> --track <name>
            --style transparent|natural|hard|klarvo --strength <0..1>
            --report <report.json> [--f0 yin|fcpe] [--guide-track <name>]
            [--region <start beat> <end beat>] [--no-render]

The pitch track is aubio's YIN (hop 5.8 ms at 44.1 kHz). A note is a run of
voiced frames whose pitch holds still (glides and scoops between notes are
left out of it); its sung pitch is the median of its middle. Its target is
what the program's own live retune effect would choose at that place: the
nearest note the song allows there, a chord tone of the half beat (the
declared chord, else the pitch classes the other pitched tracks play) before
a key note, or the nearest note of the guide track when one is given.

The correction itself is rendered by the companion renderer tq through the
same retune effect (the clip alone on its track, the effect with the pass's
strength and retune time), so the offline result and the live switch sound
alike; the corrected notes are then spliced into the untouched take with
short crossfades, and everything outside them stays the original samples.

Progress goes to standard output as lines "TUNE_PROGRESS {...}" (pct,
stage); log lines go to standard error. The report is written to --report
(stats, notes, and the settings of the pass); the outputs are written under
temporary names and renamed into place, the report last.
"""

import argparse
import copy
import json
import math
import os
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "python"))

import chordvote  # noqa: E402
from vesk import audio as A  # noqa: E402
from vesk import paths, proc, song as vsong, tool  # noqa: E402
from vesk.numbers import finite as num  # noqa: E402
from vesk.timeline import BarGrid  # noqa: E402

STYLES = {
    # style: (correct notes off by at least this many cents, live retune time in ms)
    "transparent": (15.0, 40.0),
    "natural": (8.0, 40.0),
    "hard": (0.0, 4.0),
    "klarvo": (0.0, 4.0),
}
NAMES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]
MAX_SOURCE_SECONDS = 20 * 60
HOP = 256
BUF = 2048
MIN_NOTE_S = 0.06
STILL_ST_PER_S = 24.0      # faster pitch movement is a glide, not a held note
SPLIT_ST = 0.7             # a held run that steps this far becomes two notes
FADE_S = 0.010

# Chord suffixes as the song model reads them: the first prefix that matches.
SUFFIXES = [
    ("m7b5", 1097), ("dim7", 585), ("dim", 73), ("aug", 273), ("sus2", 133),
    ("sus", 161), ("maj9", 2197), ("maj7", 2193), ("maj", 145), ("madd9", 141),
    ("m9", 1165), ("min9", 1165), ("m7", 1161), ("min7", 1161), ("m6", 649),
    ("min6", 649), ("m", 137), ("min", 137), ("add9", 149), ("9", 1173),
    ("7", 1169), ("6", 657), ("5", 129),
]
LETTERS = {"A": 9, "B": 11, "C": 0, "D": 2, "E": 4, "F": 5, "G": 7}


class TuneError(Exception):
    pass


def progress(pct, stage):
    sys.stdout.write("TUNE_PROGRESS " + json.dumps({"pct": int(pct), "stage": stage}) + "\n")
    sys.stdout.flush()


def note_name(midi):
    n = int(round(midi))
    return "%s%d" % (NAMES[n % 12], n // 12 - 1)


def rotate(mask, root):
    return sum(1 << ((pc + root) % 12) for pc in range(12) if mask & (1 << pc))


def chord_mask(symbol):
    """(root, pitch-class mask) of a chord symbol, or None."""
    t = (symbol or "").strip()
    if not t or t[0].upper() not in LETTERS:
        return None
    root = LETTERS[t[0].upper()]
    i = 1
    while i < len(t) and t[i] in "#b":
        root = (root + (1 if t[i] == "#" else 11)) % 12
        i += 1
    suffix = t[i:].strip().lower().replace(" ", "").replace("(", "").replace(")", "")
    mask = 145
    for prefix, m in SUFFIXES:
        if suffix.startswith(prefix):
            mask = m
            break
    return root, rotate(mask, root)


def key_mask(key):
    """(pitch-class mask, display name) of a key text ("Am", "C#m", "A minor"); (0, "") when none."""
    t = (key or "").strip()
    if not t or t[0].upper() not in LETTERS:
        return 0, ""
    root = LETTERS[t[0].upper()]
    i = 1
    while i < len(t) and t[i] in "#b":
        root = (root + (1 if t[i] == "#" else 11)) % 12
        i += 1
    rest = t[i:].strip().lower()
    minor = rest.startswith("m") and not rest.startswith("maj")
    steps = (0, 2, 3, 5, 7, 8, 10) if minor else (0, 2, 4, 5, 7, 9, 11)
    return sum(1 << ((root + s) % 12) for s in steps), NAMES[root] + ("m" if minor else "")


def choose(midi, cell, keymask):
    """The note the live retune effect picks: the nearest allowed note, a
    chord tone before a key note (a non-chord tone counts 0.6 further)."""
    allowed = (keymask | cell) & 0xFFF or 0xFFF
    n = int(round(midi))
    best, best_d = -1, 0.0
    for c in range(n - 11, n + 12):
        if c < 24 or c > 108 or not allowed & (1 << (c % 12)):
            continue
        d = abs(c - midi)
        if cell and not cell & (1 << (c % 12)):
            d += 0.6
        if best < 0 or d < best_d:
            best, best_d = c, d
    return best


class Grid:
    """Allowed pitch classes per half beat, as the retune effect reads them."""

    def __init__(self, song, track_name):
        self.bars = BarGrid(song)
        beats = self.bars.beat_of_bar(self.bars.length_bars)
        self.cells = int(math.ceil(2.0 * beats)) + 8
        weights = np.zeros((self.cells, 12))
        for t in song.get("tracks") or []:
            if not isinstance(t, dict) or t.get("name") == track_name or chordvote.is_drum_track(t):
                continue
            for n in t.get("notes") or []:
                if not isinstance(n, dict):
                    continue
                start, length = num(n.get("start"), 0.0), num(n.get("len"), 0.25)
                pitch, vel = int(num(n.get("pitch"), 60)), num(n.get("vel"), 0.8)
                w = max(vel, 0.1) * (2.0 if pitch < 48 else 1.0)
                for i in range(max(int(math.floor(2 * start)), 0), min(int(math.ceil(2 * (start + length))), self.cells)):
                    overlap = min((i + 1) / 2.0, start + length) - max(i / 2.0, start)
                    if overlap > 0:
                        weights[i, pitch % 12] += w * overlap
        self.declared = [0] * self.cells
        self.symbols = [""] * self.cells
        chords = []
        for c in song.get("chords") or []:
            if isinstance(c, dict):
                parsed = chord_mask(str(c.get("chord", "")))
                if parsed:
                    chords.append((num(c.get("bar"), 1.0), parsed[1], str(c.get("chord")).strip()))
        chords.sort(key=lambda c: c[0])
        for k, (bar, mask, sym) in enumerate(chords):
            lo = min(max(int(2 * self.bars.beat_of_bar(bar - 1)), 0), self.cells)
            end = self.bars.beat_of_bar(chords[k + 1][0] - 1) if k + 1 < len(chords) else self.cells / 2.0
            hi = min(max(int(math.ceil(2 * end)), 0), self.cells)
            for i in range(lo, hi):
                self.declared[i] = mask
                self.symbols[i] = sym
        self.mask = []
        for i in range(self.cells):
            if self.declared[i]:
                self.mask.append(self.declared[i])
                continue
            w = weights[i]
            m = w.max()
            self.mask.append(sum(1 << p for p in range(12) if m > 0 and w[p] >= 0.25 * m))

    def cell(self, beat):
        i = int(math.floor(2 * beat))
        return (self.mask[i], self.symbols[i]) if 0 <= i < self.cells else (0, "")


def bpm_of(song):
    bpm = num(song.get("bpm"), 120.0)
    return bpm if 20.0 <= bpm <= 400.0 else 120.0


def pitch_track(mono, rate, estimator):
    """(times, midi, confidence, level) per hop; midi 0 where nothing was heard."""
    import aubio
    det = aubio.pitch("yin", BUF, HOP, rate)
    det.set_unit("midi")
    det.set_tolerance(0.15)
    x = np.concatenate([mono, np.zeros(BUF)]).astype(np.float32)
    frames = len(mono) // HOP + 1
    midi = np.zeros(frames)
    conf = np.zeros(frames)
    level = np.zeros(frames)
    for i in range(frames):
        block = x[i * HOP:(i + 1) * HOP]
        if len(block) < HOP:
            block = np.concatenate([block, np.zeros(HOP - len(block), dtype=np.float32)])
        midi[i] = float(det(block)[0])
        conf[i] = float(det.get_confidence())
        level[i] = float(np.sqrt(np.mean(block.astype(np.float64) ** 2)))
        if i % 2000 == 0:
            progress(5 + 40 * i / max(frames, 1), "pitch track")
    # aubio reports the pitch of the window that ends at this hop: centre the times on the window
    times = (np.arange(frames) * HOP - (BUF - HOP) / 2.0) / rate
    return np.maximum(times, 0.0), midi, conf, level


def segment(times, midi, conf, level, rate):
    """Notes as (first frame, last frame) runs of voiced, still pitch."""
    peak = max(level.max(), 1e-9)
    voiced = (conf >= 0.6) & (midi > 20) & (midi < 110) & (level >= peak * 10 ** (-40 / 20))
    dt = HOP / rate
    slope = np.zeros_like(midi)
    slope[1:-1] = np.abs(midi[2:] - midi[:-2]) / (2 * dt)
    still = voiced & (slope < STILL_ST_PER_S)
    still[0] = still[-1] = False
    runs, i, n = [], 0, len(midi)
    while i < n:
        if not still[i]:
            i += 1
            continue
        j = i
        anchor = [midi[i]]
        while j + 1 < n and still[j + 1] and abs(midi[j + 1] - np.median(anchor[-32:])) < SPLIT_ST:
            j += 1
            anchor.append(midi[j])
        runs.append([i, j])
        i = j + 1
    # Runs of one note broken by a short wobble join again.
    merged = []
    for r in runs:
        if merged:
            p = merged[-1]
            gap = (r[0] - p[1]) * dt
            if gap < 0.05 and abs(np.median(midi[r[0]:r[1] + 1]) - np.median(midi[p[0]:p[1] + 1])) < 0.5:
                p[1] = r[1]
                continue
        merged.append(r)
    return [(a, b) for a, b in merged if (b - a + 1) * dt >= MIN_NOTE_S]


def sung_pitch(midi, a, b):
    """The median of the note's middle (its first and last fifth left out)."""
    seg = midi[a:b + 1]
    k = len(seg) // 5
    core = seg[k:len(seg) - k] if len(seg) - 2 * k >= 3 else seg
    return float(np.median(core))


def guide_notes(song, name):
    for t in song.get("tracks") or []:
        if isinstance(t, dict) and t.get("name") == name:
            out = []
            for n in t.get("notes") or []:
                if isinstance(n, dict):
                    s = num(n.get("start"), 0.0)
                    out.append((s, s + num(n.get("len"), 0.25), int(num(n.get("pitch"), 60))))
            return out
    raise TuneError("guide track not found: %s" % name)


def find_clip(song, track_name):
    for t in song.get("tracks") or []:
        if isinstance(t, dict) and t.get("name") == track_name:
            clips = [c for c in (t.get("audioClips") or []) if isinstance(c, dict)]
            return t, (clips[0] if clips else None)
    raise TuneError("track not found: %s" % track_name)


def analyse(x, rate, song, track_name, clip, style, strength, guide, region, estimator):
    """The report's notes and stats."""
    tolerance, _ = STYLES[style]
    mono = x.mean(axis=1)
    times, midi, conf, level = pitch_track(mono, rate, estimator)
    progress(50, "segmenting")
    runs = segment(times, midi, conf, level, rate)
    grid = Grid(song, track_name)
    keymask, keyname = key_mask(song.get("key"))
    bpm = bpm_of(song)
    start_beat = num(clip.get("startBeat"), 0.0) if clip else 0.0
    length_beats = num(clip.get("lengthBeats"), 0.0) if clip else 0.0
    offset = num(clip.get("offsetSec"), 0.0) if clip else 0.0
    dt = HOP / rate

    def beat_at(t):
        return start_beat + (t - offset) * bpm / 60.0

    notes = []
    for a, b in runs:
        t0, t1 = float(times[a]), float(times[b]) + dt
        b0, b1 = beat_at(t0), beat_at(t1)
        sung = sung_pitch(midi, a, b)
        target, reason = -1, ""
        if guide is not None:
            mid = (b0 + b1) / 2
            under = [g for g in guide if g[0] <= mid < g[1]]
            if under:
                target = min((g[2] for g in under), key=lambda p: abs(p - sung))
                # the guide's pitch class in the octave nearest the voice
                target += 12 * round((sung - target) / 12.0)
                reason = "guide"
        if target < 0:
            cell, symbol = grid.cell((b0 + b1) / 2)
            target = choose(sung, cell, keymask)
            if cell and cell & (1 << (target % 12)):
                reason = "chord " + symbol if symbol else "chord tones"
            elif keymask and keymask & (1 << (target % 12)):
                reason = "key " + keyname
            else:
                reason = "nearest semitone"
        off = (sung - target) * 100.0
        moved = -off * strength
        if clip is not None and (t0 < offset or (length_beats > 0 and b1 > start_beat + length_beats)):
            reason, moved = "held: not played by the clip", 0.0
        elif region is not None and not (region[0] <= b0 < region[1]):
            reason, moved = "held: outside the region", 0.0
        elif abs(off) < tolerance:
            reason, moved = "held: within %g cents" % tolerance, 0.0
        notes.append({
            "t0": round(t0, 4), "t1": round(t1, 4),
            "beat0": round(b0, 4), "beat1": round(b1, 4),
            "sung": note_name(sung), "sung_midi": round(sung, 4),
            "target": target, "target_name": note_name(target),
            "cents_off": round(off, 2), "cents_moved": round(moved, 1),
            "reason": reason,
        })
    corrected = [n for n in notes if n["cents_moved"] != 0.0]
    offs = [abs(n["cents_off"]) for n in notes]
    median = float(np.median(offs)) if offs else 0.0
    total = len(mono) / rate if len(mono) else 0.0
    touched = sum(n["t1"] - n["t0"] for n in corrected)
    stats = {
        "events": len(notes),
        "corrected": len(corrected),
        "median_abs_cents_off": round(median, 1),
        "resynth_pct": round(100.0 * touched / total, 1) if total > 0 else 0.0,
        "seconds": round(total, 3),
    }
    return notes, stats


def render_song(song, track, clip, source, strength, retune_ms, seconds):
    """The song for the renderer: the clip alone on its track through the
    retune effect, every other track muted (their notes still make the chord
    grid), no sends, buses, automation or master chain, and long enough for
    the whole clip."""
    s = copy.deepcopy(song)
    grid = BarGrid(song)
    end = num(clip.get("startBeat"), 0.0) + (seconds - num(clip.get("offsetSec"), 0.0)) * bpm_of(song) / 60.0
    bars = max(int(math.ceil(grid.length_bars)), 1)
    while grid.beat_of_bar(bars) < end + 1.0 and bars < 100000:
        bars += 1
    s["lengthBars"] = max(num(song.get("lengthBars"), 4.0), float(bars))
    for t in s.get("tracks") or []:
        if not isinstance(t, dict):
            continue
        if t.get("name") != track.get("name"):
            t["muted"] = True
            t["sends"] = []
            continue
        c = dict(clip)
        c["file"] = source
        c.pop("tuning", None)
        c["gainDb"] = 0.0
        for k in ("fadeInBeats", "fadeOutBeats"):
            c[k] = 0.0
        t.update({"muted": False, "gainDb": 0.0, "pan": 0.0, "sends": [], "automation": [], "audioClips": [c],
                  "fx": [{"id": "fx_retune", "type": "faustfx", "preset": "", "bypass": False,
                          "params": {"amount": strength, "retuneMs": retune_ms}}]})
    s.update({"master": [], "masterGainDb": 0.0, "buses": [], "automation": [], "modulators": []})
    return s


def run_tq(song_doc, source, rate, timeout):
    tq = paths.find_tq()
    if not tq:
        raise TuneError("the renderer tq was not found (build it, or set VESKDAW_TQ)")
    work = tempfile.mkdtemp(prefix="veskdaw_tune_")
    try:
        song_path = os.path.join(work, "tune.json")
        wav_path = os.path.join(work, "tune.wav")
        vsong.write_song(song_path, song_doc)
        argv = [tq, "render", "--rate", str(rate), "--bits", "32", "--tail", "0",
                "--media", os.path.dirname(source), "--", song_path, wav_path]
        try:
            p = proc.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout,
                         stdin=subprocess.DEVNULL)
        except subprocess.TimeoutExpired:
            raise TuneError("render took longer than %d s" % timeout)
        err = p.stderr.decode("utf-8", "replace").strip()
        if p.returncode != 0 or not os.path.isfile(wav_path):
            raise TuneError("render failed: %s" % (err.splitlines()[-1] if err else "exit %d" % p.returncode))
        y, yrate = A.read_wav(wav_path)
        return y, yrate
    finally:
        for name in ("tune.json", "tune.wav"):
            try:
                os.unlink(os.path.join(work, name))
            except OSError:
                pass
        try:
            os.rmdir(work)
        except OSError:
            pass


def align(orig, rendered, rate, file_at_s):
    """The rendered take cut to the source's samples: the source's first
    sample plays at file_at_s in the song (negative when the clip starts
    into the file); the exact place is found by correlation from there up to
    0.2 s later (a delay the renderer did not compensate). Level-matched."""
    n = len(orig)
    ref = orig.mean(axis=1)
    ren = rendered.mean(axis=1)
    expected = int(round(file_at_s * rate))
    first = max(-expected, 0)             # the first source sample the song plays
    size = min(n - first, 1 << 16)
    best, best_lag = -1.0, expected
    if size > 0:
        seg = ref[first:first + size]

        def corr(lag):
            a = lag + first
            return float(np.dot(seg, ren[a:a + size])) if 0 <= a and a + size <= len(ren) else -1.0

        for lag in range(expected, expected + int(0.2 * rate) + 1, 16):
            c = corr(lag)
            if c > best:
                best, best_lag = c, lag
        for lag in range(best_lag - 16, best_lag + 17):
            c = corr(lag)
            if c > best:
                best, best_lag = c, lag
    out = np.zeros((n, rendered.shape[1]))
    lo = max(-best_lag, 0)
    take = rendered[max(best_lag, 0):max(best_lag, 0) + n - lo]
    out[lo:lo + len(take)] = take
    if orig.shape[1] != out.shape[1]:
        out = out.mean(axis=1, keepdims=True) if orig.shape[1] == 1 else np.repeat(out[:, :1], orig.shape[1], axis=1)
    a, b = np.sqrt(np.mean(orig ** 2)), np.sqrt(np.mean(out ** 2))
    if a > 1e-9 and b > 1e-9:
        out *= float(np.clip(a / b, 0.25, 4.0))
    return out


def splice(orig, tuned, notes, rate):
    """The corrected notes from the tuned take, the rest the original samples."""
    n = len(orig)
    mix = np.zeros(n)
    fade = max(int(FADE_S * rate), 1)
    for note in notes:
        if note["cents_moved"] == 0.0:
            continue
        a = max(int(note["t0"] * rate) - fade, 0)
        b = min(int(note["t1"] * rate) + fade, n)
        if b <= a:
            continue
        w = np.ones(b - a)
        r = np.linspace(0.0, 1.0, min(fade, (b - a) // 2) + 1)[1:]
        w[:len(r)] = r
        w[len(w) - len(r):] = np.minimum(w[len(w) - len(r):], r[::-1])
        mix[a:b] = np.maximum(mix[a:b], w)
    m = mix[:, None]
    return orig * (1.0 - m) + tuned * m


def main(argv=None):
    ap = argparse.ArgumentParser(description="pitch analysis and correction of one audio clip")
    ap.add_argument("source")
    ap.add_argument("output")
    ap.add_argument("--song", required=True)
    ap.add_argument("--track", required=True)
    ap.add_argument("--style", default="natural", choices=sorted(STYLES))
    ap.add_argument("--strength", type=float, default=0.85)
    ap.add_argument("--report", required=True)
    ap.add_argument("--f0", default="yin", choices=["yin", "fcpe"])
    ap.add_argument("--guide-track", default="")
    ap.add_argument("--region", nargs=2, type=float, metavar=("START", "END"))
    ap.add_argument("--no-render", action="store_true", help="write the report only")
    ap.add_argument("--render-timeout", type=int, default=900)
    args = ap.parse_args(argv)

    try:
        strength = min(max(args.strength, 0.0), 1.0)
        if not math.isfinite(strength):
            raise TuneError("strength is not a number")
        progress(0, "reading")
        song = vsong.read_song(args.song)
        track, clip = find_clip(song, args.track)
        x, rate = A.read_wav(args.source)
        if len(x) == 0:
            raise TuneError("the clip has no samples")
        if len(x) > MAX_SOURCE_SECONDS * rate:
            raise TuneError("the clip is longer than %d minutes" % (MAX_SOURCE_SECONDS // 60))
        estimator = args.f0
        if estimator == "fcpe":
            tool.log("retune: the fcpe estimator is not installed here; using yin")
        guide = guide_notes(song, args.guide_track) if args.guide_track else None
        region = tuple(args.region) if args.region and args.region[0] < args.region[1] else None

        notes, stats = analyse(x, rate, song, args.track, clip, args.style, strength, guide, region, estimator)
        _, retune_ms = STYLES[args.style]
        if not args.no_render:
            progress(60, "rendering through the retune effect")
            if stats["corrected"] > 0:
                if clip is None:
                    raise TuneError("the track has no audio clip")
                doc = render_song(song, track, clip, os.path.abspath(args.source), strength, retune_ms, len(x) / rate)
                rendered, rrate = run_tq(doc, os.path.abspath(args.source), rate, args.render_timeout)
                if rrate != rate:
                    raise TuneError("the render came back at %d Hz, not %d Hz" % (rrate, rate))
                progress(85, "splicing")
                file_at = num(clip.get("startBeat"), 0.0) * 60.0 / bpm_of(song) - num(clip.get("offsetSec"), 0.0)
                out = splice(x, align(x, rendered, rate, file_at), notes, rate)
            else:
                out = x
            peak = float(np.max(np.abs(out))) if len(out) else 0.0
            if peak > 1.0:
                out = out / peak
            vsong.replace_with(args.output, lambda p: A.write_wav(p, out, rate, bits=24))

        report = {
            "stats": stats,
            "notes": notes,
            "style": args.style,
            "strength": round(strength, 3),
            "retune_ms": retune_ms,
            "f0": "yin" if estimator == "yin" else "yin (fcpe not installed)",
            "key": song.get("key") or "",
            "guide": args.guide_track,
            "region": list(region) if region else None,
            "source": os.path.basename(args.source),
        }
        def write_report(path):
            with open(path, "w", encoding="utf-8") as f:
                json.dump(report, f, indent=1)
        vsong.replace_with(args.report, write_report)
        progress(100, "done")
        tool.answer({"ok": True, "corrected": stats["corrected"], "events": stats["events"]})
        return 0
    except (TuneError, ValueError, A.WavError, OSError) as e:
        tool.log("retune: %s" % e)
        tool.answer({"ok": False, "error": str(e)})
        return 1


if __name__ == "__main__":
    sys.exit(main())
