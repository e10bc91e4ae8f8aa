"""The generators of new parts: drums, bass, chords, pads and melody, all in
the song's key, on its chords and meter, shaped by the genre."""
from . import genres as G
from . import songdoc as S
from . import theory as T

COLOURS = ["#e4572e", "#f3a712", "#a8c686", "#f2cc8f", "#3d5a80", "#98c1d9", "#6a4c93",
           "#ee6c4d", "#2a9d8f", "#e9c46a", "#8ab17d", "#b56576"]

BASS_LOW, BASS_HIGH = 28, 55       # E1..G3
CHORD_LOW, CHORD_HIGH = 52, 76     # about an octave around middle C
MELODY_LOW, MELODY_HIGH = 64, 81   # about an octave and a half


class Harmony:
    """The key and the chord under every beat of a song."""

    def __init__(self, song, genre):
        self.song = song
        self.genre = genre
        gen = G.GENRES[genre]
        self.bars = S.length_bars(song)
        key = T.parse_key(str(song.get("key", "") or ""))
        chord_items = self._chord_items()
        weights = self._note_weights()
        if key is None and chord_items:
            w = [0.0] * 12
            for _, ch in chord_items:
                for pc in T.chord_pcs(ch):
                    w[pc] += 1.0
                w[ch[0]] += 1.0
            key = T.detect_key(w)
        if key is None and any(weights):
            key = T.detect_key(weights)
        if key is None:
            mode = gen["mode"]
            key = ({"minor": 9, "major": 0, "dorian": 2}.get(mode, 0), mode)
        self.root, self.mode = key
        self.sevenths = bool(gen.get("sevenths"))
        self.runs = self._runs(chord_items)

    def _chord_items(self):
        items = []
        for c in self.song.get("chords") or []:
            if not isinstance(c, dict):
                continue
            ch = T.parse_chord(str(c.get("chord", "")))
            if ch is None:
                continue
            try:
                bar = float(c.get("bar", 1)) - 1.0
            except (TypeError, ValueError):
                continue
            items.append((max(0.0, bar), ch))
        items.sort(key=lambda x: x[0])
        return items

    def _note_weights(self, bar=None):
        w = [0.0] * 12
        for t in self.song.get("tracks", []):
            if not isinstance(t, dict) or S.is_drum_track(t):
                continue
            lowest, count = {}, {}
            for n in S.notes_of(t):
                try:
                    st, p = round(float(n.get("start", 0)), 3), int(n.get("pitch", 60))
                except (TypeError, ValueError):
                    continue
                lowest[st] = min(p, lowest.get(st, 128))
                count[st] = count.get(st, 0) + 1
            for n in S.notes_of(t):
                try:
                    start, length, pitch = float(n.get("start", 0)), float(n.get("len", 0.25)), int(n.get("pitch", 60))
                except (TypeError, ValueError):
                    continue
                st = round(start, 3)
                bass_bonus = 2.0 if lowest.get(st) == pitch and count.get(st, 0) > 1 else 1.0
                if bar is not None:
                    b0, b1 = S.bar_start(self.song, bar), S.bar_start(self.song, bar + 1)
                    if start >= b1 or start + length <= b0:
                        continue
                    length = min(start + length, b1) - max(start, b0)
                w[pitch % 12] += max(0.05, length) * (1.5 if pitch < 52 else 1.0) * bass_bonus
        return w

    def _runs(self, chord_items):
        total = S.total_beats(self.song)
        runs = []
        if chord_items:
            cycle_end = chord_items[-1][0] + 1
            # a short progression repeats through the song
            bar = 0.0
            k = 0
            while True:
                for b, ch in chord_items:
                    start = S.bar_start(self.song, b + k * cycle_end)
                    if start >= total:
                        break
                    runs.append((start, ch))
                k += 1
                if S.bar_start(self.song, k * cycle_end) >= total or k > 500:
                    break
            del bar
        else:
            prog = G.GENRES[self.genre]["prog"].get(self.mode) or G.GENRES[self.genre]["prog"].get(
                "minor" if self.mode in ("minor", "dorian", "phrygian") else "major")
            for bar in range(self.bars):
                w = self._note_weights(bar)
                ch = T.best_chord_for(w, self.root, self.mode) if sum(w) > 0.5 else None
                if ch is None:
                    ch = T.diatonic_triad(self.root, self.mode, prog[bar % len(prog)])
                runs.append((S.bar_start(self.song, bar), ch))
        # merge repeats
        merged = []
        for start, ch in runs:
            if merged and merged[-1][1] == ch:
                continue
            merged.append((start, ch))
        if not merged:
            merged = [(0.0, T.diatonic_triad(self.root, self.mode, 0))]
        if merged[0][0] > 0:
            merged.insert(0, (0.0, merged[0][1]))
        self.total = total
        return merged

    def chord_at(self, beat):
        cur = self.runs[0][1]
        for start, ch in self.runs:
            if start <= beat + 1e-9:
                cur = ch
            else:
                break
        return cur

    def next_change(self, beat):
        for start, _ in self.runs:
            if start > beat + 1e-9:
                return start
        return self.total

    def spans(self, b0, b1):
        """(start, end, chord) pieces covering the beats b0..b1."""
        out = []
        t = b0
        while t < b1 - 1e-9:
            end = min(self.next_change(t), b1)
            out.append((t, end, self.chord_at(t)))
            t = end
        return out

    def chord_tones(self, chord):
        root, ivs, _ = chord
        if self.sevenths and len(ivs) == 3:
            deg = T.degree_of(self.root, self.mode, root)
            if deg is not None:
                return T.chord_pcs(T.diatonic_triad(self.root, self.mode, deg, seventh=True))
        return T.chord_pcs(chord)

    def scale(self):
        return T.scale_pcs(self.root, self.mode)


def sections(song):
    """(name, first bar, end bar) of each section; one section when none are named."""
    bars = S.length_bars(song)
    sec = []
    for s in song.get("sections") or []:
        if isinstance(s, dict):
            try:
                sec.append((str(s.get("name", "")), int(float(s.get("startBar", 0)))))
            except (TypeError, ValueError):
                pass
    sec = sorted({(b, n) for n, b in sec if 0 <= b < bars})
    if not sec or sec[0][0] != 0:
        sec.insert(0, (0, "intro" if sec else "main"))
    out = []
    for i, (b, n) in enumerate(sec):
        end = sec[i + 1][0] if i + 1 < len(sec) else bars
        if end > b:
            out.append((n, b, end))
    return out


def _bar_strength(step):
    if step == 0:
        return 1.0
    if step % 8 == 0:
        return 0.95
    if step % 4 == 0:
        return 0.9
    if step % 2 == 0:
        return 0.82
    return 0.72


def _colour(song, k):
    used = {str(t.get("color", "")).lower() for t in song.get("tracks", []) if isinstance(t, dict)}
    free = [c for c in COLOURS if c not in used] or COLOURS
    return free[k % len(free)]


def new_track(song, name, voice, gain, notes, k=0, pan=0.0, params=None):
    src = {"kind": "faust", "id": voice}
    if params:
        src["params"] = dict(params)
    return {"name": S.unique_name(song, name), "source": src, "gainDb": round(gain, 2), "pan": pan,
            "color": _colour(song, k), "notes": sorted(notes, key=lambda n: (n["start"], n["pitch"]))}


# ---------------------------------------------------------------- drums

def drum_parts(song, harmony, genre, rng, b0, b1, roles=None, density=1.0, available=None):
    """Drum tracks (role -> notes) for bars b0..b1."""
    gen = G.GENRES[genre]
    pattern = gen["drums"]
    if roles is None:
        roles = list(pattern.keys())
    secs = sections(song)
    fill_bars = {end - 1 for _, _, end in secs}
    out = {r: [] for r in roles}
    swing = gen.get("swing", 0.5)
    song_swing = song.get("swing") if isinstance(song.get("swing"), dict) else {}
    try:
        if float(song_swing.get("amount", 0.5)) > 0.5:
            swing = 0.5  # the song swings every part already
    except (TypeError, ValueError):
        pass
    for bar in range(b0, b1):
        start = S.bar_start(song, bar)
        blen = S.bar_len_at(song, bar)
        steps = int(round(blen * 4))
        sec_name = next((n for n, sb, se in secs if sb <= bar < se), "").lower()
        sparse = any(w in sec_name for w in ("intro", "outro", "break", "breakdown"))
        for role in roles:
            pat = pattern.get(role)
            if pat is None:
                continue
            if sparse and role in ("snare", "clap", "open hat") and "intro" in sec_name:
                continue
            if sparse and role == "kick" and "break" in sec_name:
                continue
            hits = dict(pat) if steps == 16 else _fit_pattern(role, pat, steps)
            if density > 1.2 and role in ("hat", "shaker"):
                for s in range(1, steps, 2):
                    hits.setdefault(s, 0.4)
            if density > 1.2 and role == "kick" and steps == 16:
                hits.setdefault(14, 0.55)
            if density < 0.8:
                hits = {s: v for s, v in hits.items() if s % (4 if role in ("hat", "shaker") else 8) == 0 or v >= 0.9}
            fill = bar in fill_bars or (bar == b1 - 1 and b1 - b0 >= 4)
            if fill and steps == 16 and not sparse:
                if role in ("snare", "clap") and (role == "snare" or "snare" not in roles):
                    for s in range(12, 16):
                        hits[s] = 0.5 + 0.12 * (s - 12)
                if role == "hat" and gen.get("half_time"):
                    hits = {s: v for s, v in hits.items() if s < 12}
            for s, v in sorted(hits.items()):
                t = start + s * 0.25
                if swing > 0.5 and s % 2 == 1:
                    t += (swing - 0.5) * 0.5
                vel = v * (0.9 + 0.1 * _bar_strength(s))
                length = 0.25 if role != "open hat" else 0.5
                out[role].append(S.note(t, length * (0.5 if role in ("hat",) else 1), G.DRUM_PITCH[role], vel))
            # trap hat rolls: a triplet or 32nd burst on the last beat of every second bar
            if role == "hat" and gen.get("half_time") and steps == 16 and bar % 2 == 1:
                t0 = start + 3.0
                out[role] = [n for n in out[role] if not (t0 - 1e-6 <= n["start"] < start + 4.0)]
                if rng.random() < 0.5:
                    for i in range(6):
                        out[role].append(S.note(t0 + i / 6.0, 1 / 6.0, G.DRUM_PITCH[role], 0.5 + 0.06 * i))
                else:
                    for i in range(8):
                        out[role].append(S.note(t0 + i * 0.125, 0.125, G.DRUM_PITCH[role], 0.45 + 0.06 * i))
    return out


def _fit_pattern(role, pat, steps):
    """A pattern for a bar of another length: pulse on beats, backbeat in the middle."""
    hits = {}
    if role == "kick":
        hits[0] = 1.0
        if steps >= 12:
            hits[(steps // 8) * 4] = 0.85 if steps % 8 == 0 else 0.0
    elif role in ("snare", "clap"):
        hits[(steps // 2) // 4 * 4 or 4] = 0.95
    elif role in ("hat", "ride", "shaker", "open hat"):
        for s in range(0, steps, 2):
            hits[s] = 0.7 if s % 4 == 0 else 0.5
    return {s: v for s, v in hits.items() if v > 0 and s < steps}


# ---------------------------------------------------------------- bass

def _bass_pitch(pc, prev):
    return T.nearest_in_set(prev if prev else 38, {pc % 12}, BASS_LOW + 5, 48)


def bass_notes(song, harmony, genre, rng, b0, b1, density=1.0):
    style = G.GENRES[genre]["bass"]
    beat0, beat1 = S.bar_start(song, b0), S.bar_start(song, b1)
    scale = harmony.scale()
    out = []
    prev = None
    spans = harmony.spans(beat0, beat1)
    for i, (s, e, ch) in enumerate(spans):
        root = _bass_pitch(ch[2], prev)
        prev = root
        fifth = root + 7 if root + 7 <= BASS_HIGH else root - 5
        nxt = spans[i + 1][2] if i + 1 < len(spans) else None
        nroot = _bass_pitch(nxt[2], root) if nxt else root

        def approach():
            cands = [p for p in (nroot - 2, nroot - 1, nroot + 1, nroot + 2) if p % 12 in scale and p != nroot]
            return min(cands, key=lambda p: (abs(p - root), p)) if cands else fifth

        t = s
        if style in ("offbeat", "octave", "rolling", "eighths", "funk"):
            step = 0.25 if style in ("rolling", "funk") else 0.5
            k = 0
            while t < e - 1e-9:
                pos = (t - S.bar_start(song, int(S.bar_at(song, t)))) % 4
                sixteenth = int(round(pos / 0.25)) % 16
                p, vel, length, play = root, 0.8, step * 0.9, True
                if style == "offbeat":
                    play = sixteenth % 4 == 2
                    length = 0.4
                    if play and sixteenth == 14 and rng.random() < 0.3:
                        p = root + 12 if root + 12 <= BASS_HIGH else root
                elif style == "octave":
                    p = root if sixteenth % 4 == 0 else (root + 12 if root + 12 <= BASS_HIGH else root)
                    length = 0.4
                elif style == "rolling":
                    play = sixteenth % 4 != 0
                    length = 0.22
                    if play and sixteenth % 4 == 3 and rng.random() < 0.25:
                        p = fifth
                elif style == "funk":
                    groove = {0: 0.95, 3: 0.6, 6: 0.75, 8: 0.85, 10: 0.6, 11: 0.5, 14: 0.7}
                    play = sixteenth in groove
                    vel = groove.get(sixteenth, 0.5)
                    length = 0.2
                    if sixteenth in (6, 14):
                        p = root + 12 if root + 12 <= BASS_HIGH else fifth
                    elif sixteenth == 11:
                        p = fifth
                else:  # eighths
                    vel = 0.85 if sixteenth % 4 == 0 else 0.72
                    if sixteenth == 12 and rng.random() < 0.35:
                        p = fifth
                if density < 0.8 and sixteenth % 8 != 0 and style != "offbeat":
                    play = False
                if play:
                    if t + step >= e - 1e-9 and nxt and nxt[0] != ch[0] and style in ("eighths", "funk"):
                        p = approach()
                    out.append(S.note(t, min(length, e - t - 0.02), p, vel))
                t += step
                k += 1
        elif style == "hiphop":
            for b in _bars_in(song, s, e):
                bs = S.bar_start(song, b)
                for off, length, vel, which in ((0, 1.25, 0.95, root), (1.75, 0.5, 0.75, root),
                                                (2.5, 0.75, 0.85, root + 12 if root + 12 <= BASS_HIGH else fifth),
                                                (3.5, 0.4, 0.7, fifth)):
                    t = bs + off
                    if s - 1e-9 <= t < e - 1e-9 and (density >= 0.8 or off == 0):
                        out.append(S.note(t, min(length, e - t - 0.02), which, vel))
        elif style == "trap":
            kicks = G.GENRES[genre]["drums"]["kick"]
            for b in _bars_in(song, s, e):
                bs = S.bar_start(song, b)
                hits = sorted(kicks)
                for j, st in enumerate(hits):
                    t = bs + st * 0.25
                    nxt_t = bs + (hits[j + 1] * 0.25 if j + 1 < len(hits) else S.bar_len_at(song, b))
                    if s - 1e-9 <= t < e - 1e-9:
                        p = root if j != len(hits) - 1 or rng.random() < 0.6 else (root + 12 if root + 12 <= BASS_HIGH else root)
                        out.append(S.note(t, min(nxt_t, e) - t - 0.05, p, 0.95 if st == 0 else 0.85))
        elif style == "walk":
            tones = harmony.chord_tones(ch)
            t = s
            while t < e - 1e-9:
                beat_in = int(round(t - s)) % 4
                if beat_in == 0:
                    p = root
                elif t + 1 >= e - 1e-9 and nxt:
                    p = approach()
                else:
                    target = root + (4 if beat_in == 1 else 7 if beat_in == 2 else 9)
                    p = T.nearest_in_set(target, set(tones) if beat_in != 3 else set(scale), BASS_LOW, BASS_HIGH)
                out.append(S.note(t, 0.9, p, 0.85 if beat_in == 0 else 0.72))
                t += 1.0
        else:  # long
            out.append(S.note(s, e - s - 0.05, root, 0.85))
    return [n for n in out if n["len"] > 0.02]


def _bars_in(song, s, e):
    b = int(S.bar_at(song, s) + 1e-9)
    bars = []
    while S.bar_start(song, b) < e - 1e-9:
        bars.append(b)
        b += 1
    if bars and S.bar_start(song, bars[0]) < s - 1e-9:
        # a chord that starts inside a bar: its first bar is counted from the chord's start
        pass
    return bars


# ---------------------------------------------------------------- chords and pads

_CHORD_RHYTHM = {
    "stab": [(0.5, 0.25, 0.75), (1.5, 0.25, 0.7), (2.5, 0.25, 0.75), (3.5, 0.25, 0.7)],
    "keys": [(0.0, 1.4, 0.8), (1.5, 1.0, 0.62), (2.5, 0.45, 0.58), (3.0, 0.9, 0.68)],
    "strum": [(x * 0.5, 0.45, 0.8 if x % 2 == 0 else 0.62) for x in range(8)],
    "comp": [(0.0, 1.2, 0.72), (1.5, 0.4, 0.5), (2.75, 1.0, 0.62)],
}


def chord_notes(song, harmony, genre, rng, b0, b1, sustain=False, density=1.0):
    style = "sustain" if sustain else G.GENRES[genre]["chords"]
    beat0, beat1 = S.bar_start(song, b0), S.bar_start(song, b1)
    out = []
    prev = None
    for s, e, ch in harmony.spans(beat0, beat1):
        tones = harmony.chord_tones(ch)
        voicing = T.nearest_voicing(tones, prev, CHORD_LOW, CHORD_HIGH)
        prev = voicing
        if style == "sustain":
            for p in voicing:
                out.append(S.note(s, e - s - 0.05, p, 0.55))
            continue
        rhythm = _CHORD_RHYTHM[style]
        if density < 0.8:
            rhythm = rhythm[::2]
        for b in _bars_in(song, s, e):
            bs = S.bar_start(song, b)
            blen = S.bar_len_at(song, b)
            for off, length, vel in rhythm:
                t = bs + off * blen / 4.0
                if s - 1e-9 <= t < e - 1e-9:
                    for p in voicing:
                        out.append(S.note(t, min(length, e - t - 0.02), p, vel))
    return out


# ---------------------------------------------------------------- melody

def melody_notes(song, harmony, genre, rng, b0, b1, density=1.0):
    scale = sorted(harmony.scale())
    lo, hi = MELODY_LOW, MELODY_HIGH
    pool = [p for p in range(lo, hi + 1) if p % 12 in scale]
    out = []
    phrase_len = 4 if (b1 - b0) >= 4 else 2
    # one rhythm motif per song, varied per phrase: (offset in beats, length)
    motifs = [
        [(0, 0.75), (1, 0.5), (1.5, 0.5), (2.5, 1.0), (4, 0.5), (4.5, 0.5), (5, 1.0), (6, 1.5)],
        [(0, 1.0), (1.5, 0.5), (2, 0.5), (2.5, 0.5), (3, 1.0), (4.5, 0.5), (5, 0.5), (5.5, 1.5)],
        [(0.5, 0.5), (1, 0.5), (1.5, 1.0), (3, 0.5), (3.5, 0.5), (4, 1.0), (5, 0.5), (5.5, 1.0)],
    ]
    motif = motifs[rng.randrange(len(motifs))]
    centre = pool[len(pool) // 2]
    p = centre
    bar = b0
    phrase = 0
    while bar < b1:
        pb = min(phrase_len, b1 - bar)
        start = S.bar_start(song, bar)
        end = S.bar_start(song, bar + pb)
        # call and answer: the second half of the phrase answers the first an octave-step lower
        for half in range(2 if pb >= 4 else 1):
            hs = start + half * (end - start) / (2 if pb >= 4 else 1)
            he = hs + (end - start) / (2 if pb >= 4 else 1)
            rhythm = motif if (phrase + half) % 2 == 0 else [(o, l) for o, l in motif][:-1] + [(motif[-1][0], he - hs - motif[-1][0] - 0.5)]
            if density > 1.2:
                rhythm = sorted(set(rhythm + [(o + 0.5, 0.45) for o, l in rhythm if l >= 1.0]))
            if density < 0.8:
                rhythm = rhythm[::2]
            direction = 1 if half == 0 else -1
            last_idx = len([1 for o, _ in rhythm if hs + o < he - 0.4]) - 1
            for i, (off, length) in enumerate(rhythm):
                t = hs + off
                if t >= he - 0.4:
                    break
                length = max(0.25, min(length, he - t - 0.5 if i == last_idx else length))
                ch = harmony.chord_at(t)
                tones = harmony.chord_tones(ch)
                strong = abs((t - S.bar_start(song, int(S.bar_at(song, t) + 1e-9))) % 2.0) < 1e-6
                if i == last_idx:
                    target = T.nearest_in_set(p, {ch[0], tones[1 % len(tones)]} if half else {tones[1 % len(tones)], tones[-1]}, lo, hi)
                elif strong:
                    aim = p + direction * rng.choice((0, 2, 3))
                    cands = sorted((q for q in range(lo, hi + 1) if q % 12 in tones), key=lambda q: (abs(q - aim), q))
                    # a chord tone, and seldom the note just played
                    target = cands[0] if cands[0] != p or rng.random() < 0.3 or len(cands) < 2 else cands[1]
                else:
                    idx = min(range(len(pool)), key=lambda k: abs(pool[k] - p))
                    stepn = rng.choice((1, 1, 1, 2, -1)) * direction
                    if rng.random() < 0.15:
                        stepn = rng.choice((-3, 3))
                    if not 0 <= idx + stepn < len(pool):
                        stepn = -stepn  # the edge of the range turns the line around
                    idx = max(0, min(len(pool) - 1, idx + stepn))
                    target = pool[idx]
                p = target
                vel = 0.82 if strong else 0.68
                out.append(S.note(t, min(length, e_clip(t, length, he)), p, vel + rng.uniform(-0.03, 0.03)))
        bar += pb
        phrase += 1
    return out


def e_clip(t, length, end):
    return max(0.1, min(length, end - t - 0.02))
