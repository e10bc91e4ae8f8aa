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

    def _note_weights(self):
        """Pitch-class weights of the whole song and of each bar, in one pass over the notes."""
        total = [0.0] * 12
        per_bar = [[0.0] * 12 for _ in range(self.bars)]
        g = S.grid(self.song)
        starts = [g.start(b) for b in range(self.bars + 1)]
        import bisect
        for t in self.song.get("tracks", []):
            if not isinstance(t, dict) or S.is_drum_track(t):
                continue
            notes = []
            for n in S.notes_of(t):
                try:
                    notes.append((float(n.get("start", 0)), float(n.get("len", 0.25)), int(n.get("pitch", 60))))
                except (TypeError, ValueError):
                    continue
            lowest, count = {}, {}
            for start, _, p in notes:
                st = round(start, 3)
                lowest[st] = min(p, lowest.get(st, 128))
                count[st] = count.get(st, 0) + 1
            for start, length, pitch in notes:
                st = round(start, 3)
                bass_bonus = 2.0 if lowest.get(st) == pitch and count.get(st, 0) > 1 else 1.0
                weight = (1.5 if pitch < 52 else 1.0) * bass_bonus
                total[pitch % 12] += max(0.05, length) * weight
                first = max(0, bisect.bisect_right(starts, start + 1e-9) - 1)
                bar = first
                while bar < self.bars and starts[bar] < start + length:
                    b0, b1 = starts[bar], starts[bar + 1]
                    if start < b1 and start + length > b0:
                        per_bar[bar][pitch % 12] += max(0.05, min(start + length, b1) - max(start, b0)) * weight
                    bar += 1
        self.bar_weights = per_bar
        return total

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
                w = self.bar_weights[bar]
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
        self.run_starts = [st for st, _ in merged]
        return merged

    def chord_at(self, beat):
        import bisect
        i = bisect.bisect_right(self.run_starts, beat + 1e-9) - 1
        return self.runs[max(0, i)][1]

    def next_change(self, beat):
        import bisect
        i = bisect.bisect_right(self.run_starts, beat + 1e-9)
        return self.run_starts[i] if i < len(self.run_starts) else self.total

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

FALLBACK_DRUMS = {"kick": {0: 1.0, 8: 0.9}, "snare": {4: 0.95, 12: 0.95}, "clap": {4: 0.9, 12: 0.9},
                  "hat": {s: (0.7 if s % 4 == 0 else 0.5) for s in range(0, 16, 2)},
                  "open hat": {2: 0.7, 6: 0.7, 10: 0.7, 14: 0.7}, "ride": {s: 0.6 for s in range(0, 16, 2)},
                  "shaker": {s: (0.45 if s % 4 == 2 else 0.3) for s in range(0, 16, 2)}}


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
    pattern = dict(pattern)
    for role in roles:
        # a role the genre's kit lacks plays its plain part
        pattern.setdefault(role, FALLBACK_DRUMS.get(role, {0: 0.8}))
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
            hits = dict(pat) if steps == 16 or (steps == 12 and gen.get("meter") == 3) else _fit_pattern(role, pat, steps)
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
                    # the run swells to the kit's own loudest hit: brushes fill softly
                    top = min(1.0, max(pat.values()) / 0.9)
                    for s in range(12, 16):
                        hits[s] = round((0.5 + 0.12 * (s - 12)) * top, 3)
                if role == "hat" and gen.get("half_time"):
                    hits = {s: v for s, v in hits.items() if s < 12}
            for s, v in sorted(hits.items()):
                t = start + s * 0.25
                if swing > 0.5 and s % 2 == 1:
                    t += (swing - 0.5) * 0.5
                vel = v * (0.9 + 0.1 * _bar_strength(s))
                # a hit ends before the next 16th begins: two notes that touch are one held
                # note to a drum voice, and the second hit would not sound
                length = 0.2 if role != "open hat" else 0.5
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
    if steps == 12:
        # a bar of three: the pulse on one, the light beats on two and three
        if role == "kick":
            return {0: 1.0}
        if role in ("snare", "clap"):
            return {4: 0.55, 8: 0.5}
        if role in ("hat", "ride", "shaker", "open hat"):
            return {s: (0.6 if s % 4 == 0 else 0.4) for s in range(0, 12, 2)}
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
        if style in ("offbeat", "octave", "rolling", "eighths", "funk", "pushed"):
            step = 0.25 if style in ("rolling", "funk", "pushed", "octave") else 0.5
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
                elif style == "pushed":
                    # on the last sixteenth of each beat, clear of the kick and the off-beat hats
                    play = sixteenth % 4 == 3
                    length = 0.55 if sixteenth in (3, 11) else 0.3
                    vel = 0.82 if sixteenth in (3, 11) else 0.7
                    if play and sixteenth == 15:
                        p = root + 12 if root + 12 <= BASS_HIGH else fifth
                elif style == "octave":
                    # disco's octave bass: the root with the kick, the octave on the last sixteenth
                    play = sixteenth % 4 in (0, 3)
                    p = root if sixteenth % 4 == 0 else (root + 12 if root + 12 <= BASS_HIGH else root)
                    length = 0.22
                elif style == "rolling":
                    play = sixteenth % 2 == 1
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
        elif style in ("reggae", "bossa", "country"):
            # bar figures over the chord: (beat, length, velocity, which tone)
            figure = {"reggae": ((0.0, 1.25, 0.9, "root"), (1.5, 0.45, 0.7, "fifth"), (2.5, 0.45, 0.75, "root"),
                                 (3.0, 0.8, 0.72, "third")),
                      "bossa": ((0.0, 1.4, 0.85, "root"), (1.5, 0.45, 0.7, "fifth"), (2.0, 1.4, 0.8, "fifth"),
                                (3.5, 0.45, 0.7, "root")),
                      "country": ((0.0, 0.9, 0.88, "root"), (2.0, 0.9, 0.8, "fifth"))}[style]
            tones = harmony.chord_tones(ch)
            third = T.nearest_in_set(root + 4, {tones[1 % len(tones)] % 12}, BASS_LOW, BASS_HIGH)
            for b in _bars_in(song, s, e):
                bs, blen = S.bar_start(song, b), S.bar_len_at(song, b)
                for off, length, vel, which in figure:
                    t = bs + off * blen / 4.0
                    if s - 1e-9 <= t < e - 1e-9 and (density >= 0.8 or off == 0):
                        p = {"root": root, "fifth": fifth, "third": third}[which]
                        out.append(S.note(t, min(length, e - t - 0.02), p, vel))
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
    "ballad": [(0.0, 1.9, 0.62), (2.0, 1.9, 0.5)],
    # syncopated stabs, clear of the kick and of the off-beat hats
    "pushstab": [(0.75, 0.3, 0.75), (2.25, 0.25, 0.7), (3.25, 0.25, 0.68)],
    # the reggae skank on two and four, short and bright
    "skank": [(1.0, 0.3, 0.72), (3.0, 0.3, 0.72)],
    # the bossa guitar: on one, anticipating three, and pushing into the next bar
    "bossa": [(0.0, 0.9, 0.62), (1.5, 0.45, 0.55), (2.5, 0.9, 0.6), (3.5, 0.4, 0.52)],
    # oom-pah-pah: the chord on the second and third beat of a bar of three
    "waltz": [(4 / 3, 0.6, 0.6), (8 / 3, 0.6, 0.55)],
}


def has_chords(song):
    return any(isinstance(c, dict) and T.parse_chord(str(c.get("chord", ""))) for c in song.get("chords") or [])


def chord_list(song, harmony):
    """The song's "chords" entries ({"bar": 1-based bar, "chord": symbol}) for a harmony's chord runs."""
    # one entry on every bar (and at each change inside a bar), so that the list covers the
    # whole song and is never taken for a short progression that repeats
    starts = {S.bar_start(song, b) for b in range(S.length_bars(song))} | {st for st, _ in harmony.runs}
    out = []
    for start in sorted(starts):
        if start >= harmony.total - 1e-9:
            break
        ch = harmony.chord_at(start)
        bar = S.bar_at(song, start)
        bar = int(round(bar)) if abs(bar - round(bar)) < 1e-6 else round(bar, 4)
        out.append({"bar": bar + 1, "chord": T.chord_symbol(ch[0], ch[1])})
    return out


def spread_voicing(tones, root, prev_root):
    """An open voicing for pads: the root low, the fifth above, the third an octave up
    (and the seventh over it), apart from the close voicing of the keys."""
    r = T.nearest_in_set(prev_root if prev_root else 50, {root % 12}, 45, 57)
    out = [r]
    rest = [pc for pc in tones if pc != root % 12]
    fifth = [pc for pc in rest if (pc - root) % 12 in (6, 7, 8)]
    third = [pc for pc in rest if (pc - root) % 12 in (3, 4, 2, 5)]
    other = [pc for pc in rest if pc not in fifth and pc not in third]
    if fifth:
        out.append(r + (fifth[0] - root) % 12)
    if third:
        out.append(r + 12 + (third[0] - root) % 12)
    for pc in other:
        out.append(r + (pc - root) % 12)
    return sorted(out)


def chord_notes(song, harmony, genre, rng, b0, b1, sustain=False, density=1.0, spread=False, avoid=None):
    style = "sustain" if sustain else G.GENRES[genre]["chords"]
    beat0, beat1 = S.bar_start(song, b0), S.bar_start(song, b1)
    out = []
    prev = None
    prev_root = None
    for s, e, ch in harmony.spans(beat0, beat1):
        tones = harmony.chord_tones(ch)
        if spread:
            voicing = spread_voicing(tones, ch[0], prev_root)
            prev_root = voicing[0]
        else:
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

_MOTIF_RHYTHMS = [
    [(0.0, 0.75), (1.0, 0.5), (1.5, 0.5), (2.5, 1.0)],
    [(0.0, 1.0), (1.5, 0.5), (2.0, 0.5), (2.5, 0.5), (3.0, 0.75)],
    [(0.5, 0.5), (1.0, 0.5), (1.5, 1.0), (3.0, 0.5), (3.5, 0.5)],
    [(0.0, 0.5), (0.5, 0.5), (1.0, 1.0), (2.5, 0.5), (3.0, 0.75)],
]
_ANSWER_RHYTHMS = [[(0.0, 1.5), (2.0, 1.75)], [(0.0, 0.5), (0.5, 0.5), (1.0, 2.5)], [(0.0, 1.0), (1.0, 2.75)]]


def melody_notes(song, harmony, genre, rng, b0, b1, density=1.0, lift=0):
    """A line built on a one-bar motif: stated, repeated on the next chord, varied, then
    answered by a longer cadence; strong beats on chord tones, the rest on scale steps."""
    scale = sorted(harmony.scale())
    lo, hi = MELODY_LOW + lift, MELODY_HIGH + lift
    pool = [p for p in range(lo, hi + 1) if p % 12 in scale]
    rhythm = list(_MOTIF_RHYTHMS[rng.randrange(len(_MOTIF_RHYTHMS))])
    a0 = rng.randrange(len(_ANSWER_RHYTHMS))
    # every second phrase answers differently, so the song's phrases are not one bar pair
    answers = [list(_ANSWER_RHYTHMS[a0]), list(_ANSWER_RHYTHMS[(a0 + 1) % len(_ANSWER_RHYTHMS)])]
    contour = [0] + [rng.choice((1, 1, 2, -1, -2, 1)) for _ in range(len(rhythm) - 1)]
    if density > 1.2:
        rhythm = sorted(set(rhythm + [(o + 0.5, 0.4) for o, ln in rhythm if ln >= 1.0 and o + 0.5 < 4]))
        contour = [0] + [rng.choice((1, -1, 2)) for _ in range(len(rhythm) - 1)]
    if density < 0.8:
        rhythm, contour = rhythm[::2], contour[::2]
    out = []
    p = pool[len(pool) // 2]

    def snap_chord(target, t):
        tones = harmony.chord_tones(harmony.chord_at(t))
        return T.nearest_in_set(target, set(tones), lo, hi)

    def step(pitch, n):
        idx = min(range(len(pool)), key=lambda k: abs(pool[k] - pitch))
        j = idx + n
        if not 0 <= j < len(pool):
            j = idx - n  # the edge of the range turns the line around
        return pool[max(0, min(len(pool) - 1, j))]

    variations = [_vary_rhythm(rhythm, 0), _vary_rhythm(rhythm, 1)]
    for bar in range(b0, b1):
        k = (bar - b0) % 4
        phrase = (bar - b0) // 4
        answer = answers[phrase % 2]
        bs, blen = S.bar_start(song, bar), S.bar_len_at(song, bar)
        scale_t = blen / 4.0
        last_phrase_bar = k == 3 or bar == b1 - 1
        if last_phrase_bar:
            # the answer: longer notes that come to rest on the chord's root or third
            for i, (off, ln) in enumerate(answer):
                t = bs + off * scale_t
                ch = harmony.chord_at(t)
                tones = harmony.chord_tones(ch)
                if i == len(answer) - 1:
                    p = T.nearest_in_set(p - 1, {ch[0], tones[1 % len(tones)]}, lo, hi)
                else:
                    p = snap_chord(step(p, -1), t)
                out.append(S.note(t, e_clip(t, ln * scale_t, bs + blen), p, 0.74 + rng.uniform(-0.02, 0.02)))
            continue
        # the motif: same rhythm and shape each time, starting on a chord tone of this bar
        start_pitch = snap_chord(p + (2 if k == 1 else (-1 if k == 2 else 0)), bs)
        q = start_pitch
        bar_rhythm = variations[phrase % 2] if k == 2 else rhythm
        for i, (off, ln) in enumerate(bar_rhythm):
            t = bs + off * scale_t
            if t >= bs + blen - 1e-9:
                break
            if i:
                q = step(q, contour[i % len(contour)] if contour else 1)
            strong = abs(off % 2.0) < 1e-6
            if strong and i:
                q = snap_chord(q, t)
            if k == 2 and i == len(bar_rhythm) - 1:
                q = snap_chord(step(q, 2), t)   # the variation leans up before the answer
            vel = (0.84 if off == 0 else 0.78 if strong else 0.66) + rng.uniform(-0.02, 0.02)
            out.append(S.note(t, e_clip(t, ln * scale_t, bs + blen), q, vel))
        p = q
    return out


def _vary_rhythm(rhythm, which):
    """The motif's rhythm varied: its longest note split in two (0), or its first two notes
    joined and a pickup added at the end of the bar (1)."""
    r = list(rhythm)
    if which == 0 or len(r) < 3:
        i = max(range(len(r)), key=lambda k: r[k][1])
        off, ln = r[i]
        half = max(0.25, round(ln / 2 * 4) / 4)
        r[i:i + 1] = [(off, half), (off + half, max(0.25, ln - half))]
    else:
        (o0, _), (o1, l1) = r[0], r[1]
        r[0:2] = [(o0, o1 - o0 + l1)]
        if all(abs(o - 3.5) > 0.3 and o + ln <= 3.5 for o, ln in r):
            r.append((3.5, 0.4))
    return sorted(r)


def e_clip(t, length, end):
    return max(0.1, min(length, end - t - 0.02))
