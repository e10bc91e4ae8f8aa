#!/usr/bin/env python3
"""The chord vote: guesses a song's chords from its notes.

  chordvote.py [--all] [--] SONG

SONG is the song's name (songs/SONG.json under the payload root). The notes
of every pitched track (drum tracks and audio lanes are left out) vote in
each bar: each note adds its velocity times the beats it sounds in the bar
to its pitch class, and the bar's bass note (the lowest note of a bass
track, else the lowest note under C3) adds weight to its pitch class as a
root. The chord whose tones take the most weight (tones outside it count
against it; sevenths and suspensions must earn their extra tone) wins.
Prints one line

  CHORDS_JSON {"chords": [{"chord": "Am", "bar": 1}, ...]}

with 1-based bars: with --all one entry for every bar (an empty chord where
nothing sounds), otherwise only the bars where the chord changes. A song
that cannot be read prints CHORDS_JSON {"chords": [], "error": text} and
exits with status 1.
"""

import argparse
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "python"))

from vesk import paths, song as vsong, tool  # noqa: E402
from vesk.numbers import finite as num  # noqa: E402
from vesk.timeline import BarGrid, bars_spanned  # noqa: E402

NAMES = ["C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"]
# suffix, intervals, extra cost (in shares of the bar's weight)
TEMPLATES = [
    ("", (0, 4, 7), 0.0),
    ("m", (0, 3, 7), 0.0),
    ("7", (0, 4, 7, 10), 0.06),
    ("maj7", (0, 4, 7, 11), 0.06),
    ("m7", (0, 3, 7, 10), 0.06),
    ("dim", (0, 3, 6), 0.04),
    ("sus4", (0, 5, 7), 0.05),
    ("sus2", (0, 2, 7), 0.05),
]
OUTSIDE_COST = 0.6
BASS_BONUS = 0.35
NO_FIFTH_COST = 0.1
BASS_REGISTER = 48      # a lowest note under C3 counts as the bass when no bass track plays
BASS_WORDS = re.compile(r"bass|sub|808|reese|wobble", re.I)
# At most this many (note, bar) steps: a song of the program's largest length
# whose notes all span it is refused instead of taking hours.
MAX_STEPS = 20_000_000
DRUM_WORDS = re.compile(r"drum|kick|snare|hat|clap|perc|tom|cymbal|ride|crash|shaker|rim|kit|808kick|conga|bongo|"
                        r"tabla|darbuka|cajon|tamb|cowbell|clave", re.I)


def is_drum_track(track):
    src = track.get("source") if isinstance(track.get("source"), dict) else {}
    if src.get("kind") == "audio":
        return True
    if src.get("kind") == "sample" and (src.get("kit") or "kit" in str(src.get("id", "")).lower()):
        return True
    text = "%s %s %s" % (track.get("name", ""), src.get("id", ""), src.get("preset", ""))
    return bool(DRUM_WORDS.search(text))


def is_bass_track(track):
    src = track.get("source") if isinstance(track.get("source"), dict) else {}
    return bool(BASS_WORDS.search("%s %s" % (track.get("name", ""), src.get("id", ""))))


def bar_starts(song):
    """The quarter beats at which the song's bars start (one more than bars)."""
    grid = BarGrid(song)
    return [grid.beat_of_bar(b) for b in range(grid.bar_count() + 1)]


def spans(notes, starts):
    """(bars the note overlaps, note) of each note, within the step budget;
    raises ValueError when the notes span too many bars."""
    out, steps = [], 0
    for n in notes:
        bars = bars_spanned(starts, n[0], n[0] + n[1])
        steps += len(bars)
        if steps > MAX_STEPS:
            raise ValueError("the song's notes span too many bars to measure (more than %d note-bars)" % MAX_STEPS)
        out.append((bars, n))
    return out


def bar_histograms(song):
    """Per bar: the pitch-class weights and the bass note (the lowest note
    of the bass tracks, else the lowest note in the bass register, else None)."""
    starts = bar_starts(song)
    bars = len(starts) - 1
    hist = [[0.0] * 12 for _ in range(bars)]
    low = [None] * bars       # lowest pitch of the bass tracks
    low_any = [None] * bars   # lowest pitch of any track
    notes = []
    for track in song.get("tracks") or []:
        if not isinstance(track, dict) or is_drum_track(track) or track.get("muted"):
            continue
        bass = is_bass_track(track)
        for n in track.get("notes") or []:
            if not isinstance(n, dict):
                continue
            start, length = num(n.get("start"), 0.0), num(n.get("len"), 0.0)
            pitch, vel = int(num(n.get("pitch"), -1)), num(n.get("vel"), 0.8)
            if length <= 0 or not 0 <= pitch <= 127 or vel <= 0:
                continue
            notes.append((start, length, pitch, vel, bass))
    for bars_of, (start, length, pitch, vel, bass) in spans(notes, starts):
        end = start + length
        for b in bars_of:
            lo, hi = max(start, starts[b]), min(end, starts[b + 1])
            if hi > lo:
                hist[b][pitch % 12] += vel * (hi - lo)
                if bass and (low[b] is None or pitch < low[b]):
                    low[b] = pitch
                if low_any[b] is None or pitch < low_any[b]:
                    low_any[b] = pitch
    for b in range(bars):
        if low[b] is None and low_any[b] is not None and low_any[b] < BASS_REGISTER:
            low[b] = low_any[b]
    return hist, low


def vote(h, low):
    total = sum(h)
    if total <= 1e-9:
        return ""
    best, best_score = "", float("-inf")
    for root in range(12):
        if h[root] <= 0:
            continue
        for suffix, tones, cost in TEMPLATES:
            pcs = {(root + t) % 12 for t in tones}
            if any(h[pc] <= 0 for pc in pcs if pc != (root + 7) % 12):
                continue  # every tone but the fifth must sound
            inside = sum(h[pc] for pc in pcs)
            score = (inside - OUTSIDE_COST * (total - inside)) / total - cost
            if 7 in tones and h[(root + 7) % 12] <= 0:
                score -= NO_FIFTH_COST
            if low is not None and low % 12 == root:
                score += BASS_BONUS
            if score > best_score + 1e-9:
                best, best_score = NAMES[root] + suffix, score
    return best


def chords(song, all_bars):
    hist, low = bar_histograms(song)
    out, prev = [], None
    for b, h in enumerate(hist):
        c = vote(h, low[b])
        if all_bars or (c and c != prev):
            out.append({"chord": c, "bar": b + 1})
        if c:
            prev = c
    return out


def main(argv=None):
    ap = argparse.ArgumentParser(description="guess a song's chords from its notes")
    ap.add_argument("song")
    ap.add_argument("--all", action="store_true")
    args = ap.parse_args(argv)
    try:
        song = vsong.read_song(paths.song_file(args.song))
        tool.answer({"chords": chords(song, args.all)}, prefix="CHORDS_JSON ")
        return 0
    except ValueError as e:
        tool.answer({"chords": [], "error": str(e)}, prefix="CHORDS_JSON ")
        return 1


if __name__ == "__main__":
    sys.exit(main())
