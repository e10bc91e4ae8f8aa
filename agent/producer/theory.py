"""Keys, scales, chord symbols and voicings."""
import itertools
import re

NOTE_NAMES = ["C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"]
_LETTER = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}

MODES = {
    "major": [0, 2, 4, 5, 7, 9, 11],
    "minor": [0, 2, 3, 5, 7, 8, 10],
    "dorian": [0, 2, 3, 5, 7, 9, 10],
    "phrygian": [0, 1, 3, 5, 7, 8, 10],
    "lydian": [0, 2, 4, 6, 7, 9, 11],
    "mixolydian": [0, 2, 4, 5, 7, 9, 10],
}
_MODE_WORDS = {
    "major": "major", "maj": "major", "ionian": "major",
    "minor": "minor", "min": "minor", "m": "minor", "aeolian": "minor",
    "dorian": "dorian", "phrygian": "phrygian", "lydian": "lydian", "mixolydian": "mixolydian",
}

# chord qualities: intervals above the root, in voicing order
QUALITIES = {
    "": [0, 4, 7], "maj": [0, 4, 7], "M": [0, 4, 7],
    "m": [0, 3, 7], "min": [0, 3, 7], "-": [0, 3, 7],
    "dim": [0, 3, 6], "o": [0, 3, 6], "aug": [0, 4, 8], "+": [0, 4, 8],
    "sus2": [0, 2, 7], "sus4": [0, 5, 7], "sus": [0, 5, 7], "5": [0, 7],
    "6": [0, 4, 7, 9], "m6": [0, 3, 7, 9],
    "7": [0, 4, 7, 10], "maj7": [0, 4, 7, 11], "M7": [0, 4, 7, 11],
    "m7": [0, 3, 7, 10], "min7": [0, 3, 7, 10], "-7": [0, 3, 7, 10],
    "m7b5": [0, 3, 6, 10], "dim7": [0, 3, 6, 9], "mmaj7": [0, 3, 7, 11],
    "7sus4": [0, 5, 7, 10], "9": [0, 4, 7, 10, 14], "m9": [0, 3, 7, 10, 14],
    "maj9": [0, 4, 7, 11, 14], "add9": [0, 4, 7, 14], "madd9": [0, 3, 7, 14],
}


def pitch_class(name):
    """Pitch class of a note name such as "F#", "Bb" or "c"; None when not a name."""
    m = re.fullmatch(r"\s*([A-Ga-g])([#b♯♭]*)\s*", name or "")
    if not m:
        return None
    pc = _LETTER[m.group(1).upper()]
    for ch in m.group(2):
        pc += 1 if ch in "#♯" else -1
    return pc % 12


def note_name(pitch):
    return NOTE_NAMES[pitch % 12] + str(pitch // 12 - 1)


def parse_key(text):
    """(root pitch class, mode) of a key text like "A minor", "F# dorian" or "Am"."""
    if not text:
        return None
    m = re.fullmatch(r"\s*([A-Ga-g][#b♯♭]?)\s*([A-Za-z]*)\s*", text)
    if not m:
        return None
    root = pitch_class(m.group(1))
    word = m.group(2)
    mode = _MODE_WORDS.get(word.lower() if word not in ("M",) else "major", None) if word else "major"
    if mode is None:
        return None
    return root, mode


def key_text(root, mode):
    return NOTE_NAMES[root % 12] + " " + mode


def scale_pcs(root, mode):
    return [(root + i) % 12 for i in MODES[mode]]


def parse_chord(symbol):
    """(root pc, intervals, bass pc) of a chord symbol; None when it is not one."""
    if not symbol:
        return None
    s = symbol.strip()
    bass = None
    if "/" in s:
        s, b = s.split("/", 1)
        bass = pitch_class(b)
        if bass is None:
            return None
    m = re.fullmatch(r"([A-G][#b]?)(.*)", s)
    if not m:
        return None
    root = pitch_class(m.group(1))
    q = m.group(2)
    if q not in QUALITIES:
        return None
    return root, list(QUALITIES[q]), (root if bass is None else bass)


def chord_pcs(chord):
    root, ivs, _ = chord
    return sorted({(root + i) % 12 for i in ivs})


def chord_symbol(root, intervals):
    for q, ivs in (("", [0, 4, 7]), ("m", [0, 3, 7]), ("dim", [0, 3, 6]), ("aug", [0, 4, 8])):
        if intervals[:3] == ivs:
            return NOTE_NAMES[root % 12] + q
    return NOTE_NAMES[root % 12]


def diatonic_triad(root, mode, degree, seventh=False):
    """The chord on a scale degree (0-based) of the key, as (root, intervals, bass)."""
    sc = scale_pcs(root, mode)
    r = sc[degree % 7]
    tones = [sc[(degree + k) % 7] for k in ((0, 2, 4, 6) if seventh else (0, 2, 4))]
    ivs = [(t - r) % 12 for t in tones]
    return r, ivs, r


def degree_of(root, mode, pc):
    sc = scale_pcs(root, mode)
    return sc.index(pc % 12) if pc % 12 in sc else None


# Krumhansl-Kessler key profiles
_MAJOR_PROFILE = [6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88]
_MINOR_PROFILE = [6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17]


def detect_key(weights):
    """The best major or minor key for twelve pitch-class weights; None when all are 0."""
    if not any(weights):
        return None
    best, best_score = None, None
    for root in range(12):
        for mode, prof in (("major", _MAJOR_PROFILE), ("minor", _MINOR_PROFILE)):
            score = sum(weights[(root + i) % 12] * prof[i] for i in range(12))
            if best_score is None or score > best_score + 1e-9:
                best, best_score = (root, mode), score
    return best


def best_chord_for(weights, root, mode):
    """The diatonic triad that best explains pitch-class weights of one bar."""
    if not any(weights):
        return None
    best, best_score = None, None
    for deg in range(7):
        ch = diatonic_triad(root, mode, deg)
        pcs = chord_pcs(ch)
        score = sum(weights[p] for p in pcs) - 0.5 * sum(w for p, w in enumerate(weights) if p not in pcs)
        score += 0.6 * weights[ch[0]]  # the root sounding counts double
        if deg == 0:
            score += 0.01
        if best_score is None or score > best_score + 1e-9:
            best, best_score = ch, score
    return best


def voicings(pcs, low, high):
    """Every close position of a pitch-class set (one note per class) inside low..high."""
    out = []
    n = len(pcs)
    for inv in range(n):
        order = pcs[inv:] + pcs[:inv]
        for base_oct in range(low // 12 - 1, high // 12 + 1):
            v, prev = [], None
            for pc in order:
                p = base_oct * 12 + pc
                while prev is not None and p <= prev:
                    p += 12
                v.append(p)
                prev = p
            if v[0] >= low and v[-1] <= high and v[-1] - v[0] <= 14:
                out.append(v)
    return out


def nearest_voicing(pcs, previous, low=52, high=76, centre=62):
    """The close voicing of pcs closest to the previous one (or to centre at first)."""
    cands = voicings(list(pcs), low, high)
    if not cands:
        return sorted(low + ((pc - low) % 12) for pc in pcs)

    def cost(v):
        if previous:
            # total voice movement when both are sorted; fall back on centre distance
            if len(previous) == len(v):
                return sum(abs(a - b) for a, b in zip(sorted(previous), v)) + 0.01 * abs(sum(v) / len(v) - centre)
            return abs(sum(v) / len(v) - sum(previous) / len(previous))
        return abs(sum(v) / len(v) - centre)
    return min(cands, key=lambda v: (cost(v), v))


def in_scale(pitch, root, mode):
    return pitch % 12 in scale_pcs(root, mode)


def nearest_in_set(pitch, pcs, low, high):
    """The pitch inside low..high whose class is in pcs and that lies nearest to pitch."""
    best = None
    for p in range(low, high + 1):
        if p % 12 in pcs and (best is None or abs(p - pitch) < abs(best - pitch)):
            best = p
    return best if best is not None else max(low, min(high, pitch))


def pairwise(it):
    a, b = itertools.tee(it)
    next(b, None)
    return zip(a, b)


_LETTERS = "CDEFGAB"
_FLAT_MAJOR = {5, 10, 3, 8, 1, 6}     # F Bb Eb Ab Db Gb
_FLAT_MINOR = {2, 7, 0, 5, 10, 3}     # D G C F Bb Eb


def tonic_name(root, mode):
    flats = (root % 12) in (_FLAT_MAJOR if mode in ("major", "lydian", "mixolydian") else _FLAT_MINOR)
    sharp = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]
    flat = ["C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"]
    return (flat if flats else sharp)[root % 12]


def spell(pc, root, mode):
    """The name of a pitch class as the key writes it: each scale degree on its own letter
    (D# in E major, Eb in Bb major); a note outside the scale on the neighbouring letter
    that needs the fewest accidentals."""
    tonic = tonic_name(root, mode)
    t_letter = _LETTERS.index(tonic[0])
    sc = scale_pcs(root, mode)

    def name(letter_idx, target):
        letter = _LETTERS[letter_idx % 7]
        d = (target - _LETTER[letter]) % 12
        d = d - 12 if d > 6 else d
        return letter + ("#" * d if d > 0 else "b" * -d), abs(d)

    pc %= 12
    if pc in sc:
        return name(t_letter + sc.index(pc), pc)[0]
    cands = [name(t_letter + k, pc) for k in range(7)]
    flats = "b" in tonic or tonic == "F" or (tonic in ("C", "D", "G") and mode not in ("major", "lydian", "mixolydian"))
    return min((c for c in cands if c[1] <= 2), key=lambda c: (c[1], ("#" in c[0]) == flats))[0]


def spelled_chord(root_pc, intervals, key_root, mode):
    sym = chord_symbol(root_pc, intervals)
    body = sym[2:] if len(sym) > 1 and sym[1] in "#b" else sym[1:]
    return spell(root_pc, key_root, mode) + body
