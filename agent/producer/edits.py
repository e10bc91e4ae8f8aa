"""Operations on a take. Each one changes only what it names, records its
scope (the tracks and song keys it may touch) and leaves one receipt."""
import copy
import math
import re

from . import genres as G
from . import parts as P
from . import songdoc as S
from . import theory as T

from vesk.numbers import finite

FX_DEFAULTS = {
    "fx_reverb": {"mix": 0.3, "size": 2.8, "damp": 5000},
    "fx_delay": {"mix": 0.2, "feedback": 0.35, "time": 375},
    "fx_dubdelay": {"mix": 0.35, "feedback": 0.5, "time": 375, "damp": 2200},
    "fx_chorus": {"mix": 0.35, "depth": 0.5, "rate": 0.8},
    "fx_saturate": {"drive": 6, "mix": 0.5, "tone": 3500},
    "fx_comp": {"thresh": -20, "ratio": 3, "attack": 10, "release": 150, "makeup": 2},
    "fx_filter": {"cutoff": 2500, "res": 0.9},
    "fx_hipass": {"cutoff": 180, "res": 0.9},
    "fx_flanger": {"mix": 0.4, "depth": 0.6, "rate": 0.22, "feedback": 0.4},
    "fx_tremolo": {"depth": 0.5, "rate": 4.6},
    "fx_widen": {"width": 1.5, "rate": 0.4},
    "fx_crush": {},
}


class Take:
    """The song being changed, with what the run has done to it so far."""

    def __init__(self, base, genre, rng, available=None, b0=None, b1=None):
        self.base = base
        self.song = copy.deepcopy(base)
        self.genre = genre
        self.rng = rng
        self.available = available or set()
        self.scope_tracks = set()
        self.scope_song = set()
        self.receipts = []   # (tool, fields, summary, track)
        self.lines = []      # what was done, in words
        self.full_write = False
        self.range = (b0, b1)
        self.asks = []       # level and tone asks, checked against a measurement before the answer

    # ------------------------------------------------------------ helpers
    def harmony(self):
        return P.Harmony(self.song, self.genre)

    def bars(self):
        return self.ranges()[0]

    def ranges(self):
        """The bar ranges new parts fill: the whole song unless the ask named some."""
        n = S.length_bars(self.song)
        spans = self.range if isinstance(self.range, list) and self.range else [self.range]
        out = []
        for b0, b1 in spans:
            b0 = 0 if b0 is None else max(0, min(n - 1, b0))
            b1 = n if b1 is None else max(b0 + 1, min(n, b1))
            out.append((b0, b1))
        return out

    def bars_text(self):
        return ", ".join(f"{a + 1}-{b}" for a, b in self.ranges())

    def track(self, name):
        for t in self.song.get("tracks", []):
            if isinstance(t, dict) and t.get("name") == name:
                return t
        return None

    def receipt(self, tool, fields, summary, track=""):
        self.receipts.append((tool, fields, summary, track))
        self.lines.append(summary)

    def touch(self, names=(), keys=()):
        self.scope_tracks.update(names)
        self.scope_song.update(keys)

    def voice(self, choices):
        return G.voice(choices, self.available)

    def tracks_of(self, role):
        return [t for t in self.song.get("tracks", []) if isinstance(t, dict) and S.track_role(t) == role]

    def write_harmony(self, h):
        """Writes the key and chords the take used into it, so that the next take agrees."""
        if not T.parse_key(str(self.song.get("key", "") or "")):
            self.song["key"] = T.key_text(h.root, h.mode)
            self.touch(keys=["key"])
        if not P.has_chords(self.song):
            self.song["chords"] = P.chord_list(self.song, h)
            self.touch(keys=["chords"])

    def add_track(self, trk, summary, tool="add_track"):
        self.song.setdefault("tracks", []).append(trk)
        self.touch([trk["name"]])
        self.receipt(tool, [f"track:{trk['name']}:source", f"track:{trk['name']}:notes"], summary, trk["name"])
        return trk


# ---------------------------------------------------------------- adding parts

def _place(take, role, notes, make_track, double=False, what=None):
    """Puts a part's notes in the song: into an empty track of the role, in place of the
    notes of a track that already plays it, or on a new track. Returns the track's name."""
    what = what or role
    existing = take.tracks_of(role)
    empty = [t for t in existing if not S.notes_of(t) and not t.get("audioClips")]
    playing = [t for t in existing if S.plays(t)]
    if empty and not (playing and double):
        t = empty[0]
        t["notes"] = sorted(notes, key=lambda n: (n["start"], n["pitch"]))
        take.touch([t["name"]])
        take.receipt("write_notes", [f"track:{t['name']}:notes"],
                     f"filled {t['name']} ({S.source_id(t)}) - {what}, bars {take.bars_text()}", t["name"])
        return t["name"]
    if playing and not double and take.range == (None, None):
        t = playing[0]
        old = len(S.notes_of(t))
        _keep_register(notes, S.notes_of(t), role)
        t["notes"] = sorted(notes, key=lambda n: (n["start"], n["pitch"]))
        take.touch([t["name"]])
        take.receipt("write_notes", [f"track:{t['name']}:notes"],
                     f"replaced {t['name']}'s part ({old} notes) with a new {what}, bars {take.bars_text()}", t["name"])
        return t["name"]
    if playing and not double:
        # a range of a part that plays: the new notes take the place of the old ones there
        t = playing[0]
        spans = [(S.bar_start(take.song, b0), S.bar_start(take.song, b1)) for b0, b1 in take.ranges()]
        inside = lambda n: any(a - 1e-9 <= _num(n.get("start")) < b - 1e-9 for a, b in spans)
        old = S.notes_of(t)
        kept = [n for n in old if not inside(n)]
        t["notes"] = sorted(kept + notes, key=lambda n: (_num(n.get("start")), int(n.get("pitch", 0))))
        take.touch([t["name"]])
        take.receipt("write_notes", [f"track:{t['name']}:notes"],
                     f"rewrote {t['name']} in bars {take.bars_text()} ({len(old) - len(kept)} notes replaced) - {what}", t["name"])
        return t["name"]
    trk = make_track()
    note = f" - doubling {playing[0]['name']}" if playing else ""
    take.add_track(trk, f"added {trk['name']} ({S.source_id(trk)}) - {what}, bars {take.bars_text()}{note}")
    return trk["name"]


def _keep_register(notes, old, role):
    """A part written in place of one that plays sits where the old one sat: its notes move by
    whole octaves so that their middle pitch is nearest the old part's."""
    if not notes or not old or role in G.DRUM_PITCH:
        return
    mid = lambda ns: sorted(int(n.get("pitch", 60)) for n in ns)[len(ns) // 2]
    d = mid(old) - mid(notes)
    k = int(d / 12.0 + (0.5 if d > 0 else -0.5))   # a tie goes toward the old part
    lo, hi = {"bass": (28, 55)}.get(role) or ROLE_RANGE.get(role, (0, 127))
    for n in notes:
        p = int(n["pitch"]) + 12 * k
        while p < lo:
            p += 12
        while p > hi:
            p -= 12
        n["pitch"] = p


def add_drums(take, roles=None, density=1.0):
    gen = G.GENRES[take.genre]
    if roles:
        wanted = list(roles)
    else:
        # the roles that do not play yet; when every one plays, the kit is replaced by this genre's
        playing = {S.track_role(t) for t in take.song.get("tracks", []) if S.plays(t)}
        wanted = [r for r in gen["drums"] if r not in playing] or list(gen["drums"])
    notes = {}
    for r0, r1 in take.ranges():
        part = P.drum_parts(take.song, take.harmony(), take.genre, take.rng, r0, r1, roles=wanted,
                            density=density, available=take.available)
        for role, ns in part.items():
            notes.setdefault(role, []).extend(ns)
    made = []
    for k, role in enumerate(r for r in wanted if notes.get(r)):
        voice = {"kick": gen["kick_voice"], "snare": gen["snare_voice"]}.get(role) or G.DRUM_VOICE.get(role) or "hat"
        voice = take.voice([voice, "hat" if "hat" in role else "snare"])
        ns = _feel(take, notes[role])

        def make(role=role, voice=voice, ns=ns, k=k):
            return P.new_track(take.song, role, voice, G.DRUM_GAIN.get(role, -12.0), ns, k=k,
                               pan={"hat": 0.2, "open hat": -0.2, "shaker": 0.3, "ride": 0.25}.get(role, 0.0),
                               params=G.DRUM_PARAMS.get(role))
        made.append(_place(take, role, ns, make, what=f"{take.genre} {role} pattern"))
    return made


def _feel(take, notes):
    """A player's touch: small velocity differences, except in genres that live on the grid."""
    if G.GENRES[take.genre].get("grid_locked"):
        return notes
    for n in notes:
        n["vel"] = round(max(0.05, min(1.0, n["vel"] + take.rng.uniform(-0.04, 0.04))), 3)
    return notes


def add_pitched(take, role, voice=None, name=None, density=1.0, double=False):
    gen = G.GENRES[take.genre]
    h = take.harmony()
    if role not in ("bass", "pad", "chords"):
        role = "melody"
    # a pad keeps out of the keys' voicing, a new lead sits above what plays
    keys = take.tracks_of("chords") if role == "pad" else []
    notes = []
    for b0, b1 in take.ranges():
        if role == "bass":
            notes += P.bass_notes(take.song, h, take.genre, take.rng, b0, b1, density=density)
        elif role == "pad":
            notes += P.chord_notes(take.song, h, take.genre, take.rng, b0, b1, sustain=True, spread=True,
                                   avoid=[n for t in keys for n in S.notes_of(t)])
        elif role == "chords":
            notes += P.chord_notes(take.song, h, take.genre, take.rng, b0, b1, density=density)
        else:
            up = 12 if double and take.tracks_of("melody") else 0
            notes += P.melody_notes(take.song, h, take.genre, take.rng, b0, b1, density=density, lift=up)
    voice = voice or take.voice(gen[{"bass": "bass_voice", "pad": "pad_voice", "chords": "chord_voice",
                                     "melody": "lead_voice"}[role]])
    pan = {"bass": 0.0, "chords": -0.25, "pad": 0.2, "melody": 0.1}[role]
    label = name or {"bass": "bass", "chords": "keys", "pad": "pad", "melody": "lead"}[role]
    ns = _feel(take, notes)
    key = T.key_text(h.root, h.mode)

    def make():
        trk = P.new_track(take.song, label, voice, G.ROLE_GAIN[role], ns, k=len(take.song.get("tracks", [])), pan=pan)
        verb = _verb_bus(take.song)
        if verb and role in ("pad", "chords", "melody"):
            trk["sends"] = [{"bus": verb, "gainDb": -10.0 if role != "pad" else -6.0}]
        return trk
    out = _place(take, role, ns, make, double=double or bool(name), what=f"{role} in {key}")
    take.write_harmony(h)
    return out


def _verb_bus(song):
    for b in song.get("buses") or []:
        if isinstance(b, dict) and any(isinstance(f, dict) and f.get("id") == "fx_reverb" for f in b.get("fx") or []):
            return b.get("id")
    return None


# ---------------------------------------------------------------- song settings

def set_tempo(take, bpm):
    bpm = max(40.0, min(240.0, float(bpm)))
    old = float(take.song.get("bpm", 120) or 120)
    take.song["bpm"] = round(bpm, 2)
    keys = ["bpm"]
    if isinstance(take.song.get("tempoMap"), list) and take.song["tempoMap"]:
        ratio = bpm / old if old > 0 else 1.0
        for p in take.song["tempoMap"]:
            if isinstance(p, dict) and "bpm" in p:
                p["bpm"] = round(float(p["bpm"]) * ratio, 2)
        keys.append("tempoMap")
    take.touch(keys=keys)
    take.receipt("set_tempo", keys, f"tempo {old:g} -> {bpm:g} BPM")


# where each role's instruments sound well; a pitch moved outside goes by octaves back in
ROLE_RANGE = {"bass": (24, 60), "chords": (40, 88), "pad": (36, 88), "melody": (48, 100)}


def into_range(p, lo=0, hi=127):
    while p > hi and p - 12 >= lo:
        p -= 12
    while p < lo and p + 12 <= hi:
        p += 12
    return max(0, min(127, p))


def transpose(take, semis, names=None):
    semis = int(semis)
    if semis == 0:
        return
    targets = names or [t["name"] for t in take.song.get("tracks", []) if isinstance(t, dict) and not S.is_drum_track(t)]
    for n in targets:
        t = take.track(n)
        if t is None or S.is_drum_track(t) and names is None:
            continue
        lo, hi = ROLE_RANGE.get(S.track_role(t), (0, 127))
        for note in S.notes_of(t):
            note["pitch"] = into_range(int(note.get("pitch", 60)) + semis, lo, hi)
        take.touch([n])
        take.receipt("transpose", [f"track:{n}:notes"], f"{n} transposed {semis:+d} semitones", n)
    if names is None:
        key = T.parse_key(str(take.song.get("key", "") or ""))
        if key:
            take.song["key"] = T.key_text(key[0] + semis, key[1])
            take.touch(keys=["key"])
        _shift_chords(take, lambda pc: (pc + semis) % 12)


def _shift_chords(take, mapper):
    chords = take.song.get("chords")
    if not isinstance(chords, list):
        return
    for c in chords:
        if isinstance(c, dict):
            ch = T.parse_chord(str(c.get("chord", "")))
            if ch:
                root, ivs, bass = ch
                sym = str(c["chord"])
                body = sym.split("/")[0]
                qual = body[2:] if len(body) > 1 and body[1] in "#b" else body[1:]
                nr = mapper(root)
                text = T.NOTE_NAMES[nr] + qual
                if bass != root:
                    text += "/" + T.NOTE_NAMES[mapper(bass)]
                c["chord"] = text
    take.touch(keys=["chords"])


_FAMILY = {(0, 4, 7): "major", (0, 3, 7): "minor"}


def _family(ivs):
    return _FAMILY.get(tuple(sorted(set(i % 12 for i in ivs)))[:3] if len(set(ivs)) >= 3 else (), None)


def key_chord_map(old_root, old_mode, root, mode):
    """Where each chord of the old key goes: its root by scale degree, its quality the new key's,
    except that a major or minor chord never turns diminished or augmented: such a chord keeps its
    quality and its distance from the tonic (a borrowed chord, as bVII in a major key)."""
    shift = root - old_root

    def target(chord):
        c_root, ivs, _ = chord
        fam = _family(ivs[:3])
        if old_mode == mode:
            return (c_root + shift) % 12, ivs   # same mode: every chord keeps its quality
        d = T.degree_of(old_root, old_mode, c_root)
        if d is not None:
            tri = T.diatonic_triad(root, mode, d)
            if fam is None or _family(tri[1]) is not None:
                return tri[0], (tri[1] if fam is not None else ivs)
        return (c_root + shift) % 12, ivs
    return target


def set_key(take, root, mode):
    h = take.harmony()
    old_root, old_mode = h.root, h.mode
    shift = (root - old_root) % 12
    if shift > 6:
        shift -= 12
    old_scale = T.scale_pcs(old_root, old_mode)
    new_scale = T.scale_pcs(root, mode)
    chord_to = key_chord_map(old_root, old_mode, root, mode)

    def by_degree(p):
        pc = p % 12
        q = p + shift
        if pc in old_scale:
            target = new_scale[old_scale.index(pc)]
            delta = (target - q) % 12
            return q + (delta - 12 if delta > 6 else delta)
        return q

    def map_pitch(p, beat):
        # a chord tone goes to the same tone of the chord it becomes; the rest by scale degree
        chord = h.chord_at(beat)
        pcs = [(chord[0] + i) % 12 for i in chord[1]]
        if p % 12 in pcs:
            k = pcs.index(p % 12)
            n_root, n_ivs = chord_to(chord)
            if k < len(n_ivs):
                want = (n_root + n_ivs[k]) % 12
                q = p + shift
                delta = (want - q) % 12
                return q + (delta - 12 if delta > 6 else delta)
        return by_degree(p)

    for t in take.song.get("tracks", []):
        if not isinstance(t, dict) or S.is_drum_track(t) or not S.notes_of(t):
            continue
        for note in S.notes_of(t):
            note["pitch"] = max(0, min(127, map_pitch(int(note.get("pitch", 60)), _num(note.get("start")))))
        take.touch([t["name"]])
        take.receipts.append(("set_key", [f"track:{t['name']}:notes"], f"{t['name']} moved to {T.key_text(root, mode)}", t["name"]))
    chords = take.song.get("chords")
    if isinstance(chords, list):
        for c in chords:
            if isinstance(c, dict):
                ch = T.parse_chord(str(c.get("chord", "")))
                if ch:
                    n_root, n_ivs = chord_to(ch)
                    c["chord"] = T.spelled_chord(n_root, n_ivs, root, mode)
        take.touch(keys=["chords"])
    old = take.song.get("key", "")
    take.song["key"] = T.tonic_name(root, mode) + " " + mode
    take.touch(keys=["key"])
    take.lines.append(f"key {old or T.key_text(old_root, old_mode)} -> {take.song['key']}")


def set_swing(take, amount):
    amount = max(0.5, min(0.75, float(amount)))
    take.song["swing"] = {"grid": "16th", "amount": round(amount, 3)}
    take.touch(keys=["swing"])
    take.receipt("set_swing", ["swing"], "straight feel" if amount <= 0.5 else f"swing {round(amount * 100)}%")


def _fade_out_start(song):
    """Beat at which the master's fade to the end begins; None without one."""
    end = S.total_beats(song)
    for a in song.get("automation") or []:
        if isinstance(a, dict) and a.get("target") == "masterGainDb":
            pts = sorted((float(p.get("beat", 0)), float(p.get("v", 0))) for p in a.get("points") or [] if isinstance(p, dict))
            if len(pts) >= 2 and pts[-1][0] >= end - 1e-6 and pts[-1][1] < pts[-2][1] - 3:
                i = len(pts) - 1
                while i > 0 and pts[i - 1][1] > pts[i][1] + 1e-9:
                    i -= 1
                return pts[i][0]
    return None


def _shift_after(take, at_beat, at_bar, beats, bars):
    """Moves everything from a point of the song later by some bars (notes, sections,
    tempo and meter points, chords, automation)."""
    song = take.song
    for t in song.get("tracks", []):
        if not isinstance(t, dict):
            continue
        moved = False
        for n in S.notes_of(t):
            st = float(n.get("start", 0))
            if st >= at_beat - 1e-9:
                n["start"] = round(st + beats, 6)
                moved = True
        if moved:
            take.touch([t["name"]])
    for key, field, base in (("sections", "startBar", 0), ("tempoMap", "bar", 0), ("meterMap", "bar", 0), ("chords", "bar", 1)):
        items = song.get(key)
        if isinstance(items, list):
            for it in items:
                if isinstance(it, dict):
                    try:
                        v = float(it.get(field, base))
                    except (TypeError, ValueError):
                        continue
                    if v - base >= at_bar - 1e-9 and not (key in ("tempoMap", "meterMap") and v <= 0):
                        it[field] = v + bars
                        take.touch(keys=[key])
    for a in song.get("automation") or []:
        if isinstance(a, dict):
            for p in a.get("points") or []:
                if isinstance(p, dict) and float(p.get("beat", 0)) >= at_beat - 1e-9:
                    p["beat"] = round(float(p["beat"]) + beats, 6)
                    take.touch(keys=["automation"])
    for t in song.get("tracks", []):
        for a in (t.get("automation") if isinstance(t, dict) and isinstance(t.get("automation"), list) else []):
            for p in (a.get("points") if isinstance(a, dict) else None) or []:
                if isinstance(p, dict) and _num(p.get("beat")) >= at_beat - 1e-9:
                    p["beat"] = round(_num(p.get("beat")) + beats, 6)
                    take.touch([t.get("name")])


def _drop_points(take, a_beat, b_beat):
    """Automation points from a_beat up to b_beat go (the bars they were in are taken out)."""
    lanes = [(a, None) for a in take.song.get("automation") or [] if isinstance(a, dict)]
    for t in take.song.get("tracks", []):
        if isinstance(t, dict) and isinstance(t.get("automation"), list):
            lanes += [(a, t.get("name")) for a in t["automation"] if isinstance(a, dict)]
    for lane, owner in lanes:
        pts = [p for p in lane.get("points") or [] if isinstance(p, dict)]
        kept = [p for p in pts if not a_beat - 1e-9 <= _num(p.get("beat")) < b_beat - 1e-9]
        if len(kept) != len(pts):
            lane["points"] = kept
            take.touch([owner] if owner else (), keys=() if owner else ["automation"])


def _cut_after(take, bars):
    """Drops sections, tempo and meter points, chords and automation past the new end;
    a fade-out that was cut off is made again at the new end."""
    song = take.song
    end = S.bar_start(song, bars)
    had_fade = _fade_out_start(song) is not None
    for key, field, base in (("sections", "startBar", 0), ("tempoMap", "bar", 0), ("meterMap", "bar", 0), ("chords", "bar", 1)):
        items = song.get(key)
        if isinstance(items, list):
            kept = [it for it in items if not (isinstance(it, dict) and _num(it.get(field, base)) - base >= bars - 1e-9
                                                 and not (key in ("tempoMap", "meterMap") and _num(it.get(field, base)) <= 0))]
            if len(kept) != len(items):
                song[key] = kept
                take.touch(keys=[key])
    for a in song.get("automation") or []:
        if isinstance(a, dict) and isinstance(a.get("points"), list):
            kept = [p for p in a["points"] if isinstance(p, dict) and _num(p.get("beat", 0)) <= end + 1e-9]
            if len(kept) != len(a["points"]):
                a["points"] = kept
                take.touch(keys=["automation"])
    if had_fade:
        fade(take, "out", 2 if bars <= 8 else 4, quiet=True)


def _num(v, d=0.0):
    return finite(v, d)


def set_bars(take, bars):
    bars = max(1, min(512, int(bars)))
    old = S.length_bars(take.song)
    if bars == old:
        return
    song = take.song
    if bars < old and _shorten_keeping_end(take, old, bars):
        return
    if bars < old:
        song["lengthBars"] = bars
        new_end = S.total_beats(song)
        take.touch(keys=["lengthBars"])
        for t in song.get("tracks", []):
            if not isinstance(t, dict):
                continue
            notes = S.notes_of(t)
            kept = []
            for n in notes:
                st = float(n.get("start", 0))
                if st < new_end - 1e-9:
                    if st + float(n.get("len", 0.25)) > new_end:
                        n["len"] = round(new_end - st, 6)
                    kept.append(n)
            if len(kept) != len(notes):
                t["notes"] = kept
                take.touch([t["name"]])
        _cut_after(take, bars)
        take.receipt("set_length", ["lengthBars"], f"length {old} -> {bars} bars (sections, tempo and fades cut with it)")
        return
    # longer: whole sections go in before the outro (or the fade-out), repeating the song's own
    # cycle (a verse and a chorus, a breakdown, build and drop) so that its form holds
    add = bars - old
    at_bar = old
    secs = P.sections(song)
    if len(secs) > 1 and re.search(r"outro|ending|end\b", secs[-1][0].lower()):
        at_bar = secs[-1][1]
    else:
        fs = _fade_out_start(song)
        if fs is not None:
            at_bar = max(1, int(S.bar_at(song, fs) + 1e-6))
    cycle = _form_cycle(secs, at_bar)
    song["lengthBars"] = bars
    take.touch(keys=["lengthBars"])
    put, pieces = at_bar, []
    plan = []
    size = sum(b1 - b0 for _, b0, b1 in cycle)
    while add - sum(n for _, _, n in plan) >= size:
        plan += [(name, b0, b1 - b0) for name, b0, b1 in cycle]
    r = add - sum(n for _, _, n in plan)
    if r > 0:
        # what is left ends on the peak: the section before it and the peak share it
        if r >= 8 and len(cycle) >= 2:
            (pn, p0, p1), (kn, k0, k1) = cycle[-2], cycle[-1]
            first = min(p1 - p0, max(4, (r // 2) // 4 * 4))
            first = max(first, r - (k1 - k0))
            if first <= p1 - p0:
                plan += [(pn, p0, first), (kn, k0, r - first)]
            else:
                for name, b0, b1 in cycle:
                    n = min(b1 - b0, add - sum(x for _, _, x in plan))
                    if n > 0:
                        plan.append((name, b0, n))
        else:
            kn, k0, _ = cycle[-1]
            plan.append((kn, k0, r))
    for name, s0, n in plan:
        _copy_bars(take, s0, s0 + n, put)
        pieces.append(f"{name} {n}")
        put += n
    where = f"before the {secs[-1][0]}" if at_bar < old else "at the end"
    take.receipt("set_length", ["lengthBars"], f"length {old} -> {bars} bars ({add} bars {where}: " + ", ".join(pieces) + ")")


_PEAK = re.compile(r"chorus|drop|hook")


def _form_penalty(seq, peaks=True):
    """How far a run of (section, bars) is from a form a musician keeps: a name running more
    than 16 bars, a build that leads nowhere, a breakdown, build or intro right before the outro."""
    cost, run = 0, 0
    for i, (name, n) in enumerate(seq):
        run = run + n if i and seq[i - 1][0] == name else n
        if run > 16:
            cost += 10
        nxt = seq[i + 1][0] if i + 1 < len(seq) else ""
        if re.search(r"outro|ending", nxt) and re.search(r"break|build|intro", name):
            cost += 20 if "intro" not in name else 8
        if "build" in name and nxt and not _PEAK.search(nxt):
            cost += 6
        if i and name == seq[i - 1][0]:
            cost += 1
    if peaks and len(seq) >= 2 and not _PEAK.search(seq[-2][0]):
        cost += 5   # the peak leads into the ending
    if peaks and not any(_PEAK.search(n) for n, _ in seq):
        cost += 30
    return cost


def _shorten_keeping_end(take, old, bars):
    """A shorter song keeps its ending: bars come out of the body before its outro, on 4-bar lines, where the form that is left reads best; the outro and any fade on
    it move up with it. False when the song has no ending to keep this way."""
    song = take.song
    secs = P.sections(song)
    cut = old - bars
    if len(secs) < 2 or not re.search(r"outro|ending", secs[-1][0].lower()):
        return False
    end0 = secs[-1][1]
    # at least a phrase of the intro stays
    first = min(4, secs[0][2]) if re.search(r"intro", secs[0][0].lower()) and secs[0][2] < end0 else 0
    if end0 - first < cut:
        return False
    peaks = any(_PEAK.search(n.lower()) for n, _, _ in secs)
    had_fade = _fade_out_start(song) is not None
    grid = sorted({b0 for _, b0, _ in secs} | set(range(0, end0 + 1, 4)) | {end0})
    best = None
    for a in grid:
        b = a + cut
        if a < first or b > end0 or b not in grid:
            continue
        seq = []
        for name, b0, b1 in secs:
            for x0, x1 in ((b0, min(b1, a)), (max(b0, b), b1)):
                if x1 > x0:
                    seq.append((name.lower(), x1 - x0))
        splits = sum(1 for _, b0, b1 in secs if b0 < a < b1 or b0 < b < b1)
        score = (_form_penalty(seq, peaks) * 10 + splits * 3, -a)
        if best is None or score < best[0]:
            best = (score, a, b)
    if best is None:
        return False
    _, a, b = best
    names = [sn for sn, b0, b1 in secs if b0 < b and b1 > a]
    _remove_bars(take, a, b)
    take.song["lengthBars"] = bars
    if had_fade:
        fade(take, "out", 2 if bars <= 8 else 4, quiet=True)
    take.receipt("set_length", ["lengthBars", "sections"],
                 f"length {old} -> {bars} bars (bars {a + 1}-{b} out: " + ", ".join(names)
                 + f"; the {secs[-1][0]} still ends the song)")
    return True


def _form_cycle(secs, end_bar):
    """The sections a longer song repeats: from the section after the first peak (chorus, drop)
    through the next peak; else the body between the intro and the end; else the last 8 bars."""
    body = [(n, b0, min(b1, end_bar)) for n, b0, b1 in secs if b0 < end_bar and not re.search(r"intro|outro", n.lower())]
    peaks = [i for i, (n, _, _) in enumerate(body) if _PEAK.search(n.lower())]
    if len(peaks) >= 2:
        return body[peaks[0] + 1:peaks[1] + 1]
    if body:
        # one section name only: it repeats in pieces of at most 8 bars
        out = []
        for n, b0, b1 in body:
            for x in range(b0, b1, 8):
                out.append((n, x, min(b1, x + 8)))
        return out[-2:] if len(out) > 1 else out
    return [(secs[-1][0] if secs else "verse", max(0, end_bar - 8), end_bar)]


def _copy_bars(take, src0, src1, at_bar):
    """Inserts a copy of bars src0..src1 at at_bar (later bars move on): notes, chords and the
    section mark. lengthBars is the caller's."""
    song = take.song
    n = src1 - src0
    at_beat = S.bar_start(song, at_bar)
    s0, s1 = S.bar_start(song, src0), S.bar_start(song, src1)
    name = next((sn for sn, b0, b1 in P.sections(song) if b0 <= src0 < b1), "verse")
    beats = s1 - s0
    src_notes = {}
    for t in song.get("tracks", []):
        if isinstance(t, dict):
            src_notes[t.get("name")] = [dict(x) for x in S.notes_of(t) if s0 - 1e-9 <= _num(x.get("start")) < s1 - 1e-9]
    src_chords = [dict(c) for c in song.get("chords") or [] if isinstance(c, dict) and src0 <= _num(c.get("bar"), 1) - 1 < src1]
    _shift_after(take, at_beat, at_bar, beats, n)
    for t in song.get("tracks", []):
        if not isinstance(t, dict) or not src_notes.get(t.get("name")):
            continue
        new = []
        for x in src_notes[t["name"]]:
            x["start"] = round(_num(x.get("start")) - s0 + at_beat, 6)
            x["len"] = round(min(_num(x.get("len"), 0.25), at_beat + beats - x["start"]), 6)
            new.append(x)
        t["notes"] = sorted(S.notes_of(t) + new, key=lambda x: (_num(x.get("start")), int(x.get("pitch", 0))))
        take.touch([t["name"]])
    if src_chords:
        for c in src_chords:
            c["bar"] = _num(c.get("bar"), 1) - src0 + at_bar
        song["chords"] = sorted((song.get("chords") or []) + src_chords,
                                key=lambda c: _num(c.get("bar"), 0) if isinstance(c, dict) else 0)
        take.touch(keys=["chords"])
    sections = song.setdefault("sections", [])
    if not any(isinstance(x, dict) and _num(x.get("startBar"), -1) == at_bar for x in sections):
        sections.append({"name": name, "startBar": at_bar})
    song["sections"] = sorted(sections, key=lambda x: _num(x.get("startBar"), 0) if isinstance(x, dict) else 0)
    take.touch(keys=["sections"])


def fade(take, which, bars=None, quiet=False):
    total = S.total_beats(take.song)
    bars = bars or (2 if S.length_bars(take.song) <= 8 else 4)
    span = S.bar_start(take.song, bars)
    autos = take.song.setdefault("automation", [])
    lane = next((a for a in autos if isinstance(a, dict) and a.get("target") == "masterGainDb"), None)
    if lane is None:
        lane = {"target": "masterGainDb", "points": []}
        autos.append(lane)
    pts = [p for p in lane.get("points", []) if isinstance(p, dict)]
    # the lane stands in for the master's level while it plays: the fade starts from the level the
    # song has there (the master's own, or the lane's), so the song before the fade sounds the same
    static = _num(take.song.get("masterGainDb", 0))
    if which == "in":
        top = _lane_level(pts, static, span)
        pts = [p for p in pts if float(p.get("beat", 0)) > span + 1e-9]
        pts += [{"beat": 0, "v": round(top - 40, 2)}, {"beat": round(span, 6), "v": round(top, 2)}]
    else:
        a = max(0.0, total - span)
        top = _lane_level(pts, static, a)
        pts = [p for p in pts if float(p.get("beat", 0)) < a - 1e-9]
        pts += [{"beat": round(a, 6), "v": round(top, 2)}, {"beat": round(total, 6), "v": round(top - 40, 2)}]
    lane["points"] = sorted(pts, key=lambda p: float(p.get("beat", 0)))
    take.touch(keys=["automation"])
    if not quiet:
        take.receipt("fade", ["automation"], f"fade {which} over {bars} bars")


# ---------------------------------------------------------------- track settings

def gain(take, names, delta):
    for n in names:
        t = take.track(n)
        old = float(t.get("gainDb", 0) or 0)
        t["gainDb"] = round(max(-60.0, min(12.0, old + delta)), 2)
        # a lane on the track's level stands in for it while it plays: it moves as much
        lane = _gain_lane(t)
        if lane is not None:
            for p in lane.get("points") or []:
                if isinstance(p, dict):
                    p["v"] = round(max(-60.0, min(6.0, _num(p.get("v")) + t["gainDb"] - old)), 2)
        take.touch([n])
        take.receipt("set_gain", [f"track:{n}:gainDb"], f"{n} {old:g} -> {t['gainDb']:g} dB", n)


def _gain_lane(t, make=False):
    lanes = t.get("automation") if isinstance(t.get("automation"), list) else None
    lane = next((a for a in lanes or [] if isinstance(a, dict) and a.get("target") == "gainDb"), None)
    if lane is None and make:
        lane = {"target": "gainDb", "points": []}
        t["automation"] = (lanes or []) + [lane]
    return lane


def _lane_level(points, static, beat):
    own = sorted((_num(p.get("beat")), _num(p.get("v"))) for p in points if isinstance(p, dict))
    if not own:
        return static
    if beat <= own[0][0]:
        return own[0][1]
    for (b0, v0), (b1, v1) in zip(own, own[1:]):
        if b0 <= beat <= b1:
            return v0 + (v1 - v0) * ((beat - b0) / (b1 - b0) if b1 > b0 else 1.0)
    return own[-1][1]


def _bump_lane(lane, static, spans, delta, end, hi):
    """Raises (or lowers) a level lane by delta inside the beat spans, with short steps at their
    edges; the level outside them stays as it was."""
    pts = [p for p in lane.get("points") or [] if isinstance(p, dict)]
    for a, b in spans:
        at = lambda x: _lane_level(pts, static, x)
        edge = min(0.05, (b - a) / 4)
        new = [{"beat": round(_num(p.get("beat")), 6), "v": round(max(-60.0, min(hi, _num(p.get("v")) + delta)), 2)}
               if a <= _num(p.get("beat")) <= b else p for p in pts if not (a - edge < _num(p.get("beat")) < a or
                                                                             b - edge < _num(p.get("beat")) < b + edge)]
        inside = [p for p in new if a <= _num(p.get("beat")) <= b - edge]
        if a > 0:
            new.append({"beat": round(a - edge, 6), "v": round(at(a - edge), 2)})
        if not any(abs(_num(p.get("beat")) - a) < 1e-6 for p in inside):
            new.append({"beat": round(a, 6), "v": round(max(-60.0, min(hi, at(a) + delta)), 2)})
        new.append({"beat": round(b - edge, 6), "v": round(max(-60.0, min(hi, at(b - edge) + delta)), 2)})
        if b < end - 1e-6:
            new.append({"beat": round(b, 6), "v": round(at(b), 2)})
        pts = sorted(new, key=lambda p: _num(p.get("beat")))
    lane["points"] = pts


def scoped_gain(take, names, delta):
    """A level asked for some bars only: the notes there play harder or softer; where the
    velocities cannot rise far enough, or the song automates that level already, its level lane
    moves inside those bars. Without names it is the whole song in those bars."""
    song = take.song
    spans = [(S.bar_start(song, a), S.bar_start(song, b)) for a, b in take.ranges()]
    end = S.total_beats(song)
    where = f"bars {take.bars_text()}"
    if names is None:
        master = next((a for a in song.get("automation") or [] if isinstance(a, dict) and a.get("target") == "masterGainDb"), None)
        if master is not None:
            _bump_lane(master, _num(song.get("masterGainDb", 0)), spans, delta, end, 24.0)
            take.touch(keys=["automation"])
            take.receipt("fade", ["automation"], f"{where}: the master's lane {delta:+g} dB there")
            return
        names = [t["name"] for t in song.get("tracks", []) if isinstance(t, dict) and S.plays(t)]
    inside = lambda x: any(a - 1e-9 <= _num(x.get("start")) < b - 1e-9 for a, b in spans)
    factor = 10 ** (delta / 20.0)
    done, fields = [], []
    for n in names:
        t = take.track(n)
        if t is None:
            continue
        notes = [x for x in S.notes_of(t) if inside(x)]
        if not notes:
            continue
        lane = _gain_lane(t)
        static = _num(t.get("gainDb", 0))
        fields.append(f"track:{n}:notes" if lane is None else f"track:{n}:automation")
        if lane is None:
            got = []
            for x in notes:
                v = _num(x.get("vel"), 0.8)
                w = round(max(0.05, min(1.0, v * factor)), 3)
                got.append(20 * math.log10(w / v) if v > 0 else 0.0)
                x["vel"] = w
            short = delta - sum(got) / len(got)
            take.touch([n])
            if abs(short) < 1.0:
                done.append(f"{n} velocities {delta:+g} dB")
                continue
            lane = _gain_lane(t, make=True)
            _bump_lane(lane, static, spans, short, end, 6.0)
            fields.append(f"track:{n}:automation")
            done.append(f"{n} velocities up to full and its level lane {short:+.1f} dB")
        else:
            _bump_lane(lane, static, spans, delta, end, 6.0)
            take.touch([n])
            done.append(f"{n}'s level lane {delta:+g} dB")
    if not done:
        take.lines.append(f"nothing plays in {where} to make {'louder' if delta > 0 else 'quieter'}")
        return
    take.receipt("write_notes", fields,
                 f"{where} {'louder' if delta > 0 else 'quieter'} there only: " + ", ".join(done))


def clear(take, names):
    """The named parts rest in the bars asked (the operation sees only the notes inside them)."""
    gone = []
    for n in names:
        t = take.track(n)
        if t is not None and S.notes_of(t):
            t["notes"] = []
            take.touch([n])
            gone.append(n)
    if not gone:
        take.lines.append(f"{', '.join(names)} already rest in bars {take.bars_text()}")
        return
    take.receipt("write_notes", [f"track:{n}:notes" for n in gone],
                 f"{', '.join(gone)} rest in bars {take.bars_text()} (and play as before everywhere else)")


def shift_master(take, delta, lo=-30.0, hi=24.0):
    """Moves the master level by delta dB: the static gain and, where a lane automates it,
    every point of that lane (the lane overrides the static gain while it plays)."""
    old = float(take.song.get("masterGainDb", 0) or 0)
    new = round(max(lo, min(hi, old + delta)), 2)
    take.song["masterGainDb"] = new
    take.touch(keys=["masterGainDb"])
    moved = new - old
    for a in take.song.get("automation") or []:
        if isinstance(a, dict) and a.get("target") == "masterGainDb":
            for p in a.get("points") or []:
                if isinstance(p, dict):
                    p["v"] = round(max(-60.0, min(24.0, _num(p.get("v", 0)) + moved)), 2)
            take.touch(keys=["automation"])
    return old, new


def master_gain(take, delta):
    old, _ = shift_master(take, delta, -24.0, 6.0)
    take.receipt("set_master_gain", ["masterGainDb"], f"master {old:g} -> {take.song['masterGainDb']:g} dB")


def pan(take, names, value):
    for n in names:
        t = take.track(n)
        old = float(t.get("pan", 0) or 0)
        t["pan"] = round(max(-1.0, min(1.0, value)), 3)
        take.touch([n])
        take.receipt("set_pan", [f"track:{n}:pan"], f"{n} pan {old:g} -> {t['pan']:g}", n)


def mute(take, names, on):
    for n in names:
        t = take.track(n)
        if on:
            t["muted"] = True
        else:
            t.pop("muted", None)
        take.touch([n])
        take.receipt("set_mute", [f"track:{n}:muted"], f"{n} {'muted' if on else 'unmuted'}", n)


def remove(take, names):
    take.song["tracks"] = [t for t in take.song.get("tracks", []) if not (isinstance(t, dict) and t.get("name") in names)]
    for n in names:
        take.touch([n])
        take.receipt("remove_track", [f"track:{n}:removed"], f"removed {n}", n)


def add_fx(take, names, fx_id, params=None):
    for n in names:
        t = take.track(n)
        chain = t.setdefault("fx", [])
        existing = next((f for f in chain if isinstance(f, dict) and f.get("id") == fx_id), None)
        p = dict(FX_DEFAULTS.get(fx_id, {}))
        p.update(params or {})
        if existing is not None:
            existing.setdefault("params", {}).update(p)
        else:
            chain.append({"id": fx_id, "params": p} if p else {"id": fx_id})
        take.touch([n])
        take.receipt("add_fx", [f"track:{n}:fx"], f"{fx_id} on {n}", n)


def send(take, names, kind="reverb"):
    fx_id = {"reverb": "fx_reverb", "delay": "fx_delay"}.get(kind, "fx_reverb")
    bus = None
    for b in take.song.get("buses") or []:
        if isinstance(b, dict) and any(isinstance(f, dict) and f.get("id") == fx_id for f in b.get("fx") or []):
            bus = b.get("id")
            break
    if bus is None:
        bus = "verb" if kind == "reverb" else "echo"
        ids = {b.get("id") for b in take.song.get("buses") or [] if isinstance(b, dict)}
        while bus in ids:
            bus += "2"
        p = dict(FX_DEFAULTS[fx_id])
        p["mix"] = 1.0
        if fx_id == "fx_delay":
            bpm = float(take.song.get("bpm", 120) or 120)
            p["time"] = round(min(1500, 60000.0 / bpm * 0.75))
        take.song.setdefault("buses", []).append({"id": bus, "gainDb": -3, "fx": [{"id": fx_id, "params": p}]})
        take.touch(keys=["buses"])
        take.receipt("add_bus", ["buses"], f"new {kind} bus '{bus}'")
    for n in names:
        t = take.track(n)
        sends = [s for s in t.get("sends", []) if isinstance(s, dict) and s.get("bus") != bus]
        sends.append({"bus": bus, "gainDb": -10.0})
        t["sends"] = sends
        take.touch([n])
        take.receipt("add_send", [f"track:{n}:sends"], f"{n} -> {bus} bus at -10 dB", n)


# ---------------------------------------------------------------- feel and density

def _pos_in_bar(song, t):
    b = int(S.bar_at(song, t) + 1e-9)
    return t - S.bar_start(song, b)


def humanize(take, names, amount=1.0):
    for n in names:
        t = take.track(n)
        notes = S.notes_of(t)
        if not notes:
            continue
        for note in notes:
            st = float(note.get("start", 0))
            dt = take.rng.uniform(-0.015, 0.015) * amount
            note["start"] = round(max(0.0, st + dt), 6)
            v = float(note.get("vel", 0.8))
            note["vel"] = round(max(0.1, min(1.0, v + take.rng.uniform(-0.06, 0.06) * amount)), 3)
        take.touch([n])
        take.receipt("humanize", [f"track:{n}:notes"], f"{n} humanized ({len(notes)} notes)", n)


def quantize(take, names, grid=0.25):
    for n in names:
        t = take.track(n)
        notes = S.notes_of(t)
        moved = 0
        for note in notes:
            st = float(note.get("start", 0))
            q = round(st / grid) * grid
            if abs(q - st) > 1e-6:
                note["start"] = round(q, 6)
                moved += 1
        if moved:
            take.touch([n])
            take.receipt("quantize", [f"track:{n}:notes"], f"{n}: {moved} notes onto the 1/{int(4 / grid)} grid", n)


def _step_of(song, t):
    """(bar, sixteenth step, off-grid) of a beat; swung sixteenths count as their step."""
    g = S.grid(song)
    bar = int(g.bar_at(t) + 1e-9)
    pos = t - g.start(bar)
    q = pos * 4
    step = int(round(q))
    if abs(q - step) > 0.05:
        step = int(q)  # a late (swung) sixteenth belongs to the step before
    return bar, step, abs(q - round(q)) > 0.35 and abs(q - step) > 0.35


def _drum_density(take, t, factor):
    song = take.song
    role = S.track_role(t)
    notes = S.notes_of(t)
    pitch = int(notes[0].get("pitch", 36)) if notes else 36
    info = [(n,) + _step_of(song, float(n.get("start", 0))) for n in notes]
    if factor < 1.0:
        # sixteenths go first, then ghost notes; the pulse and the backbeat stay
        odd = [n for n, _, st, off in info if st % 2 == 1 or off]
        drop = odd or [n for n in notes if float(n.get("vel", 0.8)) < 0.45]
        if not drop and role == "kick":
            drop = [n for n, _, st, off in info if st % 4 != 0]
        if not drop and role in ("hat", "ride", "shaker"):
            drop = [n for n, _, st, off in info if st % 4 == 0] if any(st % 4 == 2 for _, _, st, _ in info) else []
        ids = {id(n) for n in _share(drop, (1.0 - factor) / 0.5)}
        return [n for n in notes if id(n) not in ids], []
    added = []
    by_bar = {}
    for n, bar, st, _ in info:
        by_bar.setdefault(bar, set()).add(st)
    steps_per_bar = lambda bar: int(round(S.bar_len_at(song, bar) * 4))
    swing = G.GENRES[take.genre].get("swing", 0.5)
    song_swing = song.get("swing") if isinstance(song.get("swing"), dict) else {}
    if _num(song_swing.get("amount", 0.5), 0.5) > 0.5:
        swing = 0.5
    # new notes follow the part's own feel: a straight part stays straight
    if not any(off for _, _, _, off in info) and not any(
            abs((_num(n.get("start")) * 4) % 1) > 0.05 for n in notes):
        swing = 0.5
    for bar, steps in sorted(by_bar.items()):
        bs = S.bar_start(song, bar)
        n_steps = steps_per_bar(bar)
        if role in ("hat", "shaker"):
            for st in range(1, n_steps, 2):
                if st not in steps and (st - 1 in steps or st + 1 in steps):
                    added.append(S.note(bs + st * 0.25 + (swing - 0.5) * 0.5, 0.1, pitch, 0.3 + 0.04 * (st % 4 == 3)))
        elif role in ("snare", "clap"):
            for st in (7, 9) if n_steps == 16 else ():
                if st not in steps and any(x in steps for x in (4, 12, 8)):
                    added.append(S.note(bs + st * 0.25 + (swing - 0.5) * 0.5, 0.12, pitch, 0.26))
        elif role == "kick":
            # a pickup into each new phrase
            if bar % 4 == 3 and n_steps == 16 and 14 not in steps and 15 not in steps:
                added.append(S.note(bs + 3.5, 0.25, pitch, 0.62))
    added = _share(added, (factor - 1.0) / 0.5)
    return notes + added, added


def _share(items, frac):
    """An even pick of a share of the items (all of them from 1.0 up): "25% busier" adds half the
    notes that "busier" does."""
    frac = max(0.0, min(1.0, frac))
    return [x for i, x in enumerate(items) if int((i + 1) * frac + 1e-9) > int(i * frac + 1e-9)]


def density(take, names, factor):
    for n in names:
        t = take.track(n)
        notes = S.notes_of(t)
        if not notes:
            continue
        if S.is_drum_track(t):
            kept, added = _drum_density(take, t, factor)
            if factor < 1.0 and len(kept) < len(notes):
                t["notes"] = kept
                take.touch([n])
                take.receipt("sparser", [f"track:{n}:notes"], f"{n} sparser ({len(notes)} -> {len(kept)} notes)", n)
            elif added:
                t["notes"] = sorted(kept, key=lambda x: (float(x.get("start", 0)), int(x.get("pitch", 0))))
                take.touch([n])
                what = {"kick": "a pickup per phrase", "snare": "ghost notes", "clap": "ghost notes"}.get(S.track_role(t), "sixteenths")
                take.receipt("busier", [f"track:{n}:notes"], f"{n} busier (+{len(added)} notes: {what})", n)
            continue
        if factor < 1.0:
            kept = []
            for note in notes:
                pos = _pos_in_bar(take.song, float(note.get("start", 0)))
                on_beat = abs(pos - round(pos)) < 1e-6
                if on_beat or float(note.get("vel", 0.8)) >= 0.9:
                    kept.append(note)
            if not kept:
                kept = notes[::2]
            if len(kept) < len(notes):
                t["notes"] = kept
                take.touch([n])
                take.receipt("sparser", [f"track:{n}:notes"], f"{n} sparser ({len(notes)} -> {len(kept)} notes)", n)
        else:
            added = []
            for note in notes:
                ln = float(note.get("len", 0.25))
                if ln >= 1.0 - 1e-9:
                    st = float(note.get("start", 0))
                    note["len"] = 0.45
                    s = st + 0.5
                    while s < st + ln - 0.25:
                        added.append(S.note(s, 0.45, int(note.get("pitch", 60)), float(note.get("vel", 0.8)) * 0.85))
                        s += 0.5
            if added:
                t["notes"] = sorted(notes + added, key=lambda x: (float(x.get("start", 0)), int(x.get("pitch", 0))))
                take.touch([n])
                take.receipt("busier", [f"track:{n}:notes"], f"{n} busier (+{len(added)} notes)", n)


def swing_by(take, delta):
    sw = take.song.get("swing") if isinstance(take.song.get("swing"), dict) else {}
    old = _num(sw.get("amount", 0.5), 0.5)
    set_swing(take, old + delta)
    take.lines[-1] = f"swing {round(old * 100)}% -> {round(take.song['swing']['amount'] * 100)}%"


def punch(take, names):
    """Punchier drums: sharper attacks on kick, snare and clap, a touch more kick."""
    hit = [n for n in names if S.track_role(take.track(n)) in ("kick", "snare", "clap", "perc")] or names
    for n in hit:
        add_fx(take, [n], "fx_transient", {"attack": 6.0, "sustain": -2.0})
    kicks = [n for n in hit if S.track_role(take.track(n)) == "kick"]
    if kicks:
        gain(take, kicks, 1.0)


def declash(take):
    """Kick and bass apart: the bass ducks on every beat and leaves the sub to the kick."""
    bass = [t["name"] for t in take.tracks_of("bass") if S.plays(t)]
    if not bass:
        take.lines.append("no bass plays - nothing for the kick to fight with")
        return
    bpm = _num(take.song.get("bpm", 120), 120)
    add_fx(take, bass, "fx_pump", {"depth": 0.5, "rate": round(max(0.5, min(8.0, bpm / 60.0)), 3), "release": 0.2})
    add_fx(take, bass, "fx_hipass", {"cutoff": 38, "res": 0.7})


def finish(take):
    """Transitions and an ending: a crash into every new section, fades where there are none."""
    secs = P.sections(take.song)
    starts = [b0 for _, b0, _ in secs if b0 > 0]
    if starts and any(S.is_drum_track(t) and S.plays(t) for t in take.song.get("tracks", []) if isinstance(t, dict)):
        ns = [S.note(S.bar_start(take.song, b), 2.0, 49, 0.7) for b in starts]
        crash = take.tracks_of("crash")
        if crash:
            have = {round(float(n.get("start", 0)), 3) for n in S.notes_of(crash[0])}
            new = [n for n in ns if round(n["start"], 3) not in have]
            if new:
                crash[0]["notes"] = sorted(S.notes_of(crash[0]) + new, key=lambda n: float(n.get("start", 0)))
                take.touch([crash[0]["name"]])
                take.receipt("write_notes", [f"track:{crash[0]['name']}:notes"], f"{len(new)} crashes into the sections", crash[0]["name"])
        else:
            trk = P.new_track(take.song, "crash", take.voice(["crash_noise", "rev_crash"]), -16.0, ns, k=len(take.song["tracks"]))
            take.add_track(trk, f"added a crash into each of {len(ns)} sections")
    autos = [a for a in take.song.get("automation") or [] if isinstance(a, dict) and a.get("target") == "masterGainDb"
             and a.get("points")]
    if not autos:
        fade(take, "in", 1)
        fade(take, "out", None)
    elif _fade_out_start(take.song) is None:
        fade(take, "out", None)


def tone(take, up, amount):
    """Brighter: a shelf above 4 kHz on the master; darker: the master's top rolled off by a
    low-pass (or the shelf taken back first), both ahead of its limiter."""
    chain = [m for m in take.song.get("master") or [] if isinstance(m, dict)]
    eq = next((m for m in chain if m.get("id") == "fx_ms_eq"), None)
    lp = next((m for m in chain if m.get("id") == "fx_filter"), None)
    if up:
        if lp is not None:
            chain.remove(lp)
        if eq is None:
            eq = {"id": "fx_ms_eq", "params": {"high_freq": 4000}}
            chain.insert(0, eq)
        prm = eq.setdefault("params", {})
        prm.setdefault("high_freq", 4000)
        for k in ("mid_high", "side_high"):
            prm[k] = round(max(-12.0, min(12.0, _num(prm.get(k, 0)) + amount)), 1)
        what = f"brighter: the master's shelf above 4 kHz at {prm['mid_high']:+g} dB"
    elif eq is not None and _num(eq.get("params", {}).get("mid_high", 0)) > 0:
        chain.remove(eq)
        what = "darker: the master's high shelf taken off"
    else:
        cutoff = _num((lp or {}).get("params", {}).get("cutoff", 12000), 12000)
        cutoff = max(1500.0, min(cutoff, 7000.0) / (1.6 if amount >= 3 else 1.3))
        if lp is None:
            lp = {"id": "fx_filter", "params": {}}
            chain.insert(0, lp)
        lp["params"].update({"cutoff": round(cutoff), "res": 0.7})
        what = f"darker: the master's top rolled off above {round(cutoff)} Hz"
    take.song["master"] = chain
    take.touch(keys=["master"])
    take.receipt("add_fx", ["master"], what)


_LIFT = {"chorus": 1.12, "drop": 1.15, "bridge": 0.92, "breakdown": 0.85}
_BREAKDOWN_OUT = {"kick", "snare", "clap", "hat", "open hat", "ride", "shaker", "perc", "bass"}


def add_section(take, name, at_bar=None):
    """A new section before the outro (or at the end, or at the bar given): a chorus lifts the
    music before it, a breakdown drops the drums and the bass and leaves the harmony."""
    song = take.song
    old = S.length_bars(song)
    n = 4 if old <= 16 else 8
    secs = P.sections(song)
    if at_bar is None:
        at_bar = old
        if len(secs) > 1 and re.search(r"outro|ending", secs[-1][0].lower()):
            at_bar = secs[-1][1]
    same = [(b0, b1) for sn, b0, b1 in secs if sn.lower() == name and b1 <= at_bar]
    body = [(b0, b1) for sn, b0, b1 in secs if b1 <= at_bar and not re.search(r"intro|outro|break", sn.lower())]
    src0, src1 = same[0] if same else (body[-1] if body else (max(0, at_bar - n), at_bar))
    src1 = min(src1, src0 + n)
    length = src1 - src0
    at_beat = S.bar_start(song, at_bar)
    song["lengthBars"] = old + n
    take.touch(keys=["lengthBars"])
    beats = S.bar_start(song, at_bar + n) - at_beat
    if at_bar < old:
        _shift_after(take, at_beat, at_bar, beats, n)
    s0, s1 = S.bar_start(song, src0), S.bar_start(song, src1)
    lift = _LIFT.get(name, 1.0)
    for t in song.get("tracks", []):
        if not isinstance(t, dict) or not S.notes_of(t):
            continue
        role = S.track_role(t)
        if name == "breakdown" and role in _BREAKDOWN_OUT:
            continue
        src = [x for x in S.notes_of(t) if s0 - 1e-9 <= _num(x.get("start")) < s1 - 1e-9]
        new = []
        k = 0
        while src and (s1 - s0) > 0 and k * (s1 - s0) < beats - 1e-9:
            for x in src:
                st = _num(x.get("start")) - s0 + at_beat + k * (s1 - s0)
                if st < at_beat + beats - 1e-9:
                    m = dict(x)
                    m["start"] = round(st, 6)
                    m["len"] = round(min(_num(x.get("len"), 0.25), at_beat + beats - st), 6)
                    m["vel"] = round(max(0.05, min(1.0, _num(x.get("vel"), 0.8) * lift)), 3)
                    new.append(m)
            k += 1
        if new:
            t["notes"] = sorted(S.notes_of(t) + new, key=lambda x: (_num(x.get("start")), int(x.get("pitch", 0))))
            take.touch([t["name"]])
    chords = song.get("chords")
    if isinstance(chords, list):
        src = [c for c in chords if isinstance(c, dict) and src0 <= _num(c.get("bar"), 1) - 1 < src1]
        new = []
        k = 0
        while src and length and k * length < n:
            for c in src:
                b = _num(c.get("bar"), 1) - 1 - src0 + at_bar + k * length
                if b < at_bar + n:
                    m = dict(c)
                    m["bar"] = b + 1
                    new.append(m)
            k += 1
        if new:
            song["chords"] = sorted(chords + new, key=lambda c: _num(c.get("bar"), 0) if isinstance(c, dict) else 0)
            take.touch(keys=["chords"])
    sections = song.setdefault("sections", [])
    if not sections:
        sections.append({"name": "verse", "startBar": 0})
    sections.append({"name": name, "startBar": at_bar})
    split = next((sn for sn, b0, b1 in secs if b0 < at_bar < b1), None)
    if split is not None:
        # put in inside a section: the rest of that section comes back after the new one
        sections.append({"name": split, "startBar": at_bar + n})
    song["sections"] = sorted(sections, key=lambda x: _num(x.get("startBar"), 0) if isinstance(x, dict) else 0)
    take.touch(keys=["sections"])
    following = next((sn for sn, b0, _ in secs if b0 == at_bar), secs[-1][0] if secs else "end")
    where = f"before the {following} (bar {at_bar + 1})" if at_bar < old else "at the end"
    how = "drums and bass out" if name == "breakdown" else (f"from bars {src0 + 1}-{src1}, lifted" if lift > 1 else f"from bars {src0 + 1}-{src1}")
    take.receipt("add_section", ["sections", "lengthBars"], f"wrote a {n}-bar {name} {where} ({how}); {old} -> {old + n} bars")


# ---------------------------------------------------------------- a whole song

def _undouble(take):
    """A pad note that sounds the same pitch as a keys note at the same time moves an octave
    away, so that the two parts are voiced apart."""
    keys = [n for t in take.tracks_of("chords") for n in S.notes_of(t)]
    if not keys:
        return
    for t in take.tracks_of("pad"):
        for n in S.notes_of(t):
            a, b = _num(n.get("start")), _num(n.get("start")) + _num(n.get("len"), 1)
            clash = {int(k["pitch"]) for k in keys if _num(k.get("start")) < b and a < _num(k.get("start")) + _num(k.get("len"), 0.25)}
            p = int(n["pitch"])
            if p in clash:
                for q in (p + 12, p - 12, p + 24, p - 24):
                    if 40 <= q <= 88 and q not in clash:
                        n["pitch"] = q
                        break

# the parts each section of a new song plays (None: all of them)
SECTION_PARTS = {
    "intro": {"kick", "hat", "shaker", "ride", "pad", "chords"},
    "verse": {"kick", "snare", "clap", "hat", "ride", "shaker", "perc", "bass", "chords", "melody"},
    "chorus": None,   # everything
    "drop": None,
    "head": None,
    "groove": {"kick", "snare", "clap", "hat", "open hat", "ride", "shaker", "perc", "bass", "chords"},
    "solo": {"kick", "snare", "clap", "hat", "open hat", "ride", "shaker", "perc", "bass", "chords", "melody"},
    "build": {"kick", "snare", "clap", "hat", "shaker", "chords", "pad", "melody"},
    "bridge": {"kick", "hat", "ride", "shaker", "bass", "pad", "chords", "melody"},
    "breakdown": {"shaker", "pad", "chords", "melody"},
    "outro": {"kick", "hat", "ride", "chords", "pad"},
}
SECTION_VEL = {"intro": 0.8, "verse": 0.9, "chorus": 1.06, "drop": 1.06, "build": 0.85, "bridge": 0.86,
               "breakdown": 0.78, "outro": 0.8, "groove": 0.92, "head": 1.0, "solo": 1.0}
_DEFAULT_FORM = ([("intro", 8), ("verse", 16), ("chorus", 16), ("verse", 16), ("chorus", 16), ("bridge", 8),
                  ("chorus", 16), ("outro", 8)], (1, 5))


def _form_with(form, cycle, times):
    """The form with its cycle played `times` times; a section that meets one of its name runs
    on as one section of at most 16 bars."""
    c0, c1 = cycle
    out = []
    for n, b in form[:c1] + form[c0:c1] * (times - 1) + form[c1:]:
        if out and out[-1][0] == n:
            out[-1][1] = min(16, out[-1][1] + b)
        else:
            out.append([n, b])
    return out


# the longest a section of this name grows to when a form is stretched
_SECTION_MOST = {"build": 8, "intro": 16, "outro": 16}


def _fit_form(form, bars):
    """The form brought to exactly `bars` bars in whole phrases of four: the longest sections
    lose four bars first (the peaks last), the shortest gain four (the peaks first), no section
    runs past 16; when every section is down to four, middle sections go (the opening and the
    last two stay). A length that is not whole phrases ends on a longer last section."""
    if bars < 4:
        return [("verse", max(1, bars))]
    whole = bars // 4 * 4
    form = [list(x) for x in form]
    for _ in range(4 * len(form) + bars):
        total = sum(b for _, b in form)
        if total == whole:
            break
        if total > whole:
            big = [i for i, (_, b) in enumerate(form) if b > 4]
            if big:
                i = max(big, key=lambda i: (form[i][1], not _PEAK.search(form[i][0]), i))
                form[i][1] -= 4
                continue
            del form[len(form) - 3 if len(form) >= 4 else 0]
            merged = []
            for n, b in form:
                if merged and merged[-1][0] == n:
                    merged[-1][1] = min(16, merged[-1][1] + b)
                else:
                    merged.append([n, b])
            form = merged
        else:
            small = [i for i, (n, b) in enumerate(form) if b < _SECTION_MOST.get(n, 16)]
            if not small:
                break
            i = min(small, key=lambda i: (not _PEAK.search(form[i][0]), form[i][1], i))
            form[i][1] += 4
    form[-1][1] += bars - sum(b for _, b in form)
    if len(form) == 1:
        form[0][0] = "verse"
    return [(n, b) for n, b in form]


def song_form(genre, bpm, beats_per_bar=4, bars=None, seconds=None):
    """Sections and their bars for a new song of this genre: the genre's own form, its middle
    played again as the tempo asks, to last about three minutes (two to four) unless a length
    is asked; then it is fitted to that length."""
    form, cycle = G.FORMS.get(genre) or _DEFAULT_FORM
    bar_s = beats_per_bar * 60.0 / bpm
    size = lambda times: sum(b for _, b in _form_with(form, cycle, times))
    if bars or seconds:
        want = int(bars) if bars else max(1, int(round(seconds / bar_s)))
        room = lambda k: sum(max(0, _SECTION_MOST.get(n, 16) - b) for n, b in _form_with(form, cycle, k))
        times = min(range(1, 65), key=lambda k: (abs(size(k) - want), k))
        while times < 64 and size(times) + room(times) < want:
            times += 1
        return _fit_form(_form_with(form, cycle, times), want)
    score = lambda k: abs(size(k) * bar_s - 180) + (1000 if not 120 <= size(k) * bar_s <= 240 else 0)
    times = min(range(1, 17), key=lambda k: (score(k), k))
    if score(times) >= 1000:
        return _fit_form(_form_with(form, cycle, times), max(4, int(round(180 / bar_s / 4)) * 4))
    return [(n, b) for n, b in _form_with(form, cycle, times)]


def make_song(take, genre, key=None, bpm=None, skip=(), voices=None, swing=None, length=None):
    gen = G.GENRES[genre]
    rng = take.rng
    voices = voices or {}
    if key:
        root, mode = key
    else:
        mode = gen["mode"]
        root = rng.choice([0, 2, 4, 5, 7, 9]) if mode == "major" else rng.choice([9, 4, 2, 7, 0, 5])
    bpm = round(max(40.0, min(240.0, float(bpm))), 2) if bpm else gen["bpm"]
    meter = gen.get("meter", 4)
    form = song_form(genre, bpm, meter, **(length or {}))
    sections, bar = [], 0
    for name, n in form:
        sections.append({"name": name, "startBar": bar})
        bar += n
    song = {
        "version": 2,
        "bpm": bpm,
        "key": T.key_text(root, mode),
        "lengthBars": bar,
        "masterGainDb": 0,
        "sections": sections,
        "master": [{"id": "fx_truepeak", "params": {"ceiling": -1.0}}],
        "buses": [{"id": "verb", "gainDb": -3, "fx": [{"id": "fx_reverb", "params": {"mix": 1.0, "size": 3.0, "damp": 4500}}]}],
        "tracks": [],
    }
    if gen.get("swing", 0.5) > 0.5 or swing:
        song["swing"] = {"grid": "16th", "amount": max(gen.get("swing", 0.5), 0.62 if swing else 0.5)}
    if meter != 4:
        song["meterMap"] = [{"bar": 0, "num": meter, "den": 4}]
    keep = {k: v for k, v in take.base.items() if k not in song and k not in ("tracks", "chords", "tempoMap",
                                                                                   "automation", "meterMap", "swing",
                                                                                   "sections", "key", "bpm")}
    song.update(keep)
    take.song = song
    take.full_write = True
    take.touch(keys=list(song.keys()) + list(take.base.keys()))
    for t in take.base.get("tracks", []):
        if isinstance(t, dict):
            take.touch([t.get("name", "")])
    take.genre = genre
    h = take.harmony()
    take.write_harmony(h)
    h = take.harmony()
    secs = P.sections(song)
    # the drums, section by section: the chorus busier, the intro and outro thin
    drums = {}
    for name, b0, b1 in secs:
        part = P.drum_parts(song, h, genre, rng, b0, b1, density=1.3 if name == "chorus" else 1.0, available=take.available)
        for role, ns in part.items():
            drums.setdefault(role, []).extend(ns)
    for k, role in enumerate([] if "drums" in skip else gen["drums"]):
        voice = voices.get(role) or {"kick": gen["kick_voice"], "snare": gen["snare_voice"]}.get(role) \
            or G.DRUM_VOICE.get(role) or "hat"
        voice = take.voice([voice, "hat" if "hat" in role else "snare"])
        params = G.DRUM_PARAMS.get(role)
        if role == "kick" and voice == "kick_punch" and G.family(genre) in ("acoustic", "ballad", "ambient"):
            params = G.SOFT_KICK
        trk = P.new_track(song, role, voice, G.DRUM_GAIN.get(role, -12.0), _feel(take, drums.get(role, [])), k=k,
                          pan={"hat": 0.2, "open hat": -0.2, "shaker": 0.3, "ride": 0.25}.get(role, 0.0),
                          params=params)
        song["tracks"].append(trk)
    used = set()
    for role in ("bass", "chords", "pad", "melody"):
        if role in skip:
            continue
        if role in voices:
            voice = take.voice([voices[role]])
        else:
            # each part on a voice of its own where the genre offers another (the ballad's piano
            # plays bass, chords and tune by design)
            choices = gen[{"bass": "bass_voice", "chords": "chord_voice", "pad": "pad_voice", "melody": "lead_voice"}[role]]
            fresh = [v for v in choices if v not in used and (not take.available or v in take.available)]
            voice = fresh[0] if fresh and genre != "ballad" else None
        add_pitched(take, role, voice=voice)
        t = take.tracks_of(role)
        if t:
            used.add(S.source_id(t[-1]))
    _undouble(take)
    _solo_sections(take, secs)
    verb = _verb_bus(song)
    # a genre that brings its drums in late (the ballad's first verse is the piano alone)
    late = gen.get("drums_from")
    drums_in = next((b0 for sn, b0, _ in secs if sn == late), 0) if late else 0
    for t in song["tracks"]:
        role = S.track_role(t)
        keepers = []
        drum = S.is_drum_track(t)
        for n in t["notes"]:
            at = int(S.bar_at(song, n["start"]) + 1e-9)
            sec = next((sn for sn, b0, b1 in secs if b0 <= at < b1), "verse")
            allowed = SECTION_PARTS.get(sec)
            if allowed is not None and role not in allowed or drum and at < drums_in:
                continue
            n["vel"] = round(max(0.05, min(1.0, n["vel"] * SECTION_VEL.get(sec, 1.0))), 3)
            keepers.append(n)
        t["notes"] = keepers
        if role in ("pad", "chords", "melody") and verb and not t.get("sends"):
            t["sends"] = [{"bus": verb, "gainDb": -10.0 if role != "pad" else -6.0}]
    take.receipts = []
    minutes = S.total_beats(song) * 60.0 / song["bpm"]
    take.lines = [f"new {genre} song: {song['bpm']:g} BPM{'' if meter == 4 else f' in {meter}/4'}, {song['key']}, "
                  f"{song['lengthBars']} bars ({int(minutes // 60)}:{int(minutes % 60):02d}) - "
                  + ", ".join(f"{n} {b}" for n, b in form) + "; " + ", ".join(t["name"] for t in song["tracks"])
                  + (f" (no {', no '.join(skip)}, as asked)" if skip else "")]
    for t in song["tracks"]:
        take.touch([t["name"]])
        take.receipts.append(("add_track", [f"track:{t['name']}:source", f"track:{t['name']}:notes"],
                              f"added {t['name']} ({S.source_id(t)})", t["name"]))


def _solo_sections(take, secs):
    """In a new song's solo sections the lead takes a solo in place of the tune: running eighths
    in the lead's register, chord tones on the beats and scale steps between, each four-bar
    phrase turning at its top and resting on a long chord tone."""
    leads = [t for t in take.tracks_of("melody") if S.notes_of(t)]
    spans = [(b0, b1) for sn, b0, b1 in secs if sn == "solo"]
    if not leads or not spans:
        return
    lead = leads[0]
    song = take.song
    h = take.harmony()
    rng = take.rng
    inside = lambda n: any(S.bar_start(song, a) - 1e-9 <= _num(n.get("start")) < S.bar_start(song, b) - 1e-9
                           for a, b in spans)
    tune = [n for n in S.notes_of(lead) if not inside(n)]
    pitches = sorted(int(n.get("pitch", 72)) for n in tune) or [72]
    lo, hi = pitches[len(pitches) // 8] - 2, pitches[-1 - len(pitches) // 8] + 3
    if hi - lo < 12:
        lo, hi = (lo + hi) // 2 - 7, (lo + hi) // 2 + 7
    pool = [p for p in range(lo, hi + 1) if p % 12 in set(h.scale())]
    line = []
    for b0, b1 in spans:
        p = pool[len(pool) // 2]
        direction = 1
        for bar in range(b0, b1):
            bs, blen = S.bar_start(song, bar), S.bar_len_at(song, bar)
            if (bar - b0) % 4 == 3 or bar == b1 - 1:
                # the phrase comes to rest: a run down into a held chord tone
                for off in (0.0, 0.5):
                    p = pool[max(0, min(len(pool) - 1, pool.index(min(pool, key=lambda q: abs(q - p))) - 1))]
                    line.append(S.note(bs + off, 0.45, p, 0.72))
                tones = set(h.chord_tones(h.chord_at(bs + 1.0)))
                p = T.nearest_in_set(p - 1, tones, lo, hi)
                line.append(S.note(bs + 1.0, blen - 1.1, p, 0.76))
                direction = -direction
                continue
            off = 0.0
            while off < blen - 1e-9:
                t = bs + off
                if abs(off % 1.0) < 1e-9:
                    p = T.nearest_in_set(p + direction, set(h.chord_tones(h.chord_at(t))), lo, hi)
                else:
                    i = min(range(len(pool)), key=lambda k: abs(pool[k] - p)) + direction * rng.choice((1, 1, 2))
                    if not 0 <= i < len(pool):
                        direction = -direction
                        i = max(0, min(len(pool) - 1, i + 2 * direction))
                    p = pool[i]
                if p >= hi - 1 or p <= lo + 1:
                    direction = -1 if p >= hi - 1 else 1
                accent = 0.8 if abs(off % 1.0) < 1e-9 else 0.66
                line.append(S.note(t, 0.45, p, round(accent + rng.uniform(-0.03, 0.03), 3)))
                off += 0.5
    lead["notes"] = sorted(tune + _feel(take, line), key=lambda n: (n["start"], n["pitch"]))


# ---------------------------------------------------------------- asks about the parts that play

def revoice(take, names, voice):
    """The part plays on another voice: the same notes, register and level."""
    for n in names:
        t = take.track(n)
        old = S.source_id(t)
        if old == voice:
            take.lines.append(f"{n} already plays {voice}")
            continue
        t["source"] = {"kind": "faust", "id": voice}
        take.touch([n])
        take.receipt("set_source", [f"track:{n}:source"], f"{n}: {old} -> {voice} (same notes)", n)


def _onsets_clear(starts, t, gap=0.2):
    return all(abs(t - s) >= gap for s in starts)


def counter(take, voice=None):
    """A second line beside the lead: it moves where the lead holds or rests, a chord tone
    below the lead's register, in smooth steps."""
    leads = [t for t in take.tracks_of("melody") if S.plays(t)]
    if not leads:
        add_pitched(take, "melody", voice=voice)
        take.lines.append("no lead played, so this line is the tune itself - ask again for a counter-melody beside it")
        return
    lead = leads[0]
    h = take.harmony()
    starts = sorted(_num(n.get("start")) for n in S.notes_of(lead))
    lead_pitches = [int(n.get("pitch", 72)) for n in S.notes_of(lead)]
    top = min(76, (sorted(lead_pitches)[len(lead_pitches) // 4] if lead_pitches else 72) - 3)
    lo = max(50, top - 14)
    notes, prev = [], (lo + top) // 2
    for b0, b1 in take.ranges():
        for bar in range(b0, b1):
            bs, blen = S.bar_start(take.song, bar), S.bar_len_at(take.song, bar)
            cands = [bs + x for x in (0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5) if x < blen - 0.25]
            chosen = [t for t in cands if _onsets_clear(starts, t)]
            # a phrase of two or three notes, every second bar a little sparser
            chosen = chosen[:3] if bar % 2 == 0 else chosen[:2]
            for i, t in enumerate(chosen):
                nxt = chosen[i + 1] if i + 1 < len(chosen) else bs + blen
                tones = set(h.chord_tones(h.chord_at(t)))
                p = T.nearest_in_set(prev + (1 if i % 2 else -1), tones, lo, top)
                sounding = {int(n.get("pitch", 0)) % 12 for n in S.notes_of(lead)
                            if _num(n.get("start")) <= t < _num(n.get("start")) + _num(n.get("len"), 0.25)}
                if p % 12 in sounding:
                    p = T.nearest_in_set(p - 3, tones - sounding or tones, lo, top)
                notes.append(S.note(t, max(0.2, min(1.5, nxt - t - 0.05)), p, 0.6 if i else 0.66))
                prev = p
    gen = G.GENRES[take.genre]
    lead_voice = S.source_id(lead)
    choices = [v for v in (["strings_stacc", "vibraphone", "flute_lead", "harp", "pluck"] + gen["lead_voice"]) if v != lead_voice]
    v = voice or take.voice(choices)
    trk = P.new_track(take.song, "counter", v, G.ROLE_GAIN["melody"] - 3.0, _feel(take, notes),
                      k=len(take.song.get("tracks", [])), pan=-0.3)
    bus = _verb_bus(take.song)
    if bus:
        trk["sends"] = [{"bus": bus, "gainDb": -10.0}]
    take.add_track(trk, f"added a counter-melody ({v}) beside {lead['name']}, bars {take.bars_text()}")


def end_chord(take):
    """The song ends on the home chord held for the whole last bar: the harmony parts voice it,
    the bass takes the root, the drums hit once with a crash."""
    song = take.song
    n = S.length_bars(song)
    bs = S.bar_start(song, n - 1)
    end = S.total_beats(song)
    h = take.harmony()
    third = 3 if h.mode in ("minor", "dorian", "phrygian") else 4
    tones = [h.root, (h.root + third) % 12, (h.root + 7) % 12]
    harmony_parts = [t for t in take.song.get("tracks", []) if isinstance(t, dict) and S.plays(t) and not S.is_drum_track(t)]
    if not harmony_parts:
        take.lines.append("nothing pitched plays to hold a chord - add chords first")
        return
    crash_done = False
    for t in song.get("tracks", []):
        if not isinstance(t, dict) or not S.plays(t):
            continue
        role = S.track_role(t)
        before = [x for x in S.notes_of(t) if _num(x.get("start")) < bs - 1e-9]
        for x in before:
            if _num(x.get("start")) + _num(x.get("len"), 0.25) > bs:
                x["len"] = round(bs - _num(x.get("start")) - 0.02, 6)
        prev = [int(x.get("pitch", 60)) for x in before[-4:]]
        new = []
        if S.is_drum_track(t):
            if role == "kick":
                new.append(S.note(bs, 0.5, int(S.notes_of(t)[0].get("pitch", 36)), 0.95))
            elif role in ("crash", "ride", "open hat") and not crash_done:
                new.append(S.note(bs, 2.0, 49 if role == "crash" else int(S.notes_of(t)[0].get("pitch", 46)), 0.9))
                crash_done = role == "crash"
        elif role == "bass":
            new.append(S.note(bs, end - bs - 0.05, T.nearest_in_set(prev[-1] if prev else 40, {h.root}, 28, 52), 0.9))
        elif role == "melody":
            new.append(S.note(bs, end - bs - 0.05, T.nearest_in_set(prev[-1] if prev else 72, {h.root}, 60, 84), 0.8))
        else:
            for p in T.nearest_voicing(tones, sorted(prev[-3:]) if len(prev) >= 3 else None, 48, 79):
                new.append(S.note(bs, end - bs - 0.05, p, 0.78))
            if role == "chords":
                new.append(S.note(bs, end - bs - 0.05, T.nearest_in_set(43, {h.root}, 36, 50), 0.7))
        t["notes"] = sorted(before + new, key=lambda x: (_num(x.get("start")), int(x.get("pitch", 0))))
        take.touch([t["name"]])
    if not crash_done and any(S.is_drum_track(t) and S.plays(t) for t in song.get("tracks", []) if isinstance(t, dict)):
        trk = P.new_track(song, "crash", take.voice(["crash_noise", "rev_crash"]), -14.0, [S.note(bs, 3.0, 49, 0.85)],
                          k=len(song["tracks"]))
        song["tracks"].append(trk)
        take.touch([trk["name"]])
    chords = song.get("chords")
    if isinstance(chords, list) and chords:
        song["chords"] = [c for c in chords if not (isinstance(c, dict) and _num(c.get("bar"), 1) - 1 >= n - 1)]
        song["chords"].append({"bar": n, "chord": T.spelled_chord(h.root, [0, third, 7], h.root, h.mode)})
        take.touch(keys=["chords"])
    take.receipt("write_notes", [f"track:{t['name']}:notes" for t in harmony_parts],
                 f"the last bar ({n}) holds the home chord {T.spelled_chord(h.root, [0, third, 7], h.root, h.mode)}"
                 " - every part lands on it, a crash rings it in")


def _target_bar(take, target):
    secs = P.sections(take.song)
    if target:
        hits = [b0 for n, b0, _ in secs if n.lower() == target.lower() and b0 > 0]
        if hits:
            return hits[0], target
    for n, b0, _ in secs:
        if b0 > 0 and re.search(r"drop|chorus|hook", n.lower()):
            return b0, n
    n = S.length_bars(take.song)
    mid = [b0 for _, b0, _ in secs if b0 > 0]
    return (min(mid, key=lambda b: abs(b - n // 2)) if mid else max(1, n // 2)), "the middle"


def buildup(take, target=None):
    """The bars before a section rise into it: a snare roll that doubles its rate each bar and
    grows louder, a riser across them, and a beat of silence from kick and bass before the hit."""
    song = take.song
    at, name = _target_bar(take, target)
    span = 2 if at <= 8 else 4
    b0 = max(0, at - span)
    s0, s1 = S.bar_start(song, b0), S.bar_start(song, at)
    drums = [t for t in song.get("tracks", []) if isinstance(t, dict) and S.is_drum_track(t)]
    snare = next((t for t in drums if S.track_role(t) in ("snare", "clap") and S.plays(t)), None)
    roll = []
    for k, bar in enumerate(range(b0, at)):
        bs, blen = S.bar_start(song, bar), S.bar_len_at(song, bar)
        step = {span - 1: 0.25, span - 2: 0.5}.get(k, 1.0)
        x = 0.0
        while x < blen - 1e-9:
            frac = (bar - b0 + x / blen) / span
            roll.append(S.note(bs + x, min(step, 0.25), 38, round(0.35 + 0.6 * frac, 3)))
            x += step
    if snare is not None:
        kept = [x for x in S.notes_of(snare) if not (s0 - 1e-9 <= _num(x.get("start")) < s1 - 1e-9)]
        pitch = int(S.notes_of(snare)[0].get("pitch", 38))
        for x in roll:
            x["pitch"] = pitch
        snare["notes"] = sorted(kept + roll, key=lambda x: _num(x.get("start")))
        take.touch([snare["name"]])
        rolled = snare["name"]
    else:
        trk = P.new_track(song, "roll", take.voice(["snare"]), -9.0, roll, k=len(song.get("tracks", [])))
        song.setdefault("tracks", []).append(trk)
        take.touch([trk["name"]])
        rolled = trk["name"]
    riser = P.new_track(song, "riser", take.voice(["riser", "sine_siren"]), -14.0,
                        [S.note(s0, s1 - s0 - 0.05, 60, 0.8)], k=len(song.get("tracks", [])))
    song["tracks"].append(riser)
    take.touch([riser["name"]])
    for t in song.get("tracks", []):
        if isinstance(t, dict) and S.track_role(t) in ("kick", "bass") and S.plays(t):
            gap = s1 - min(1.0, S.bar_len_at(song, at - 1) / 4)
            kept = [x for x in S.notes_of(t) if not (gap - 1e-9 <= _num(x.get("start")) < s1 - 1e-9)]
            for x in kept:
                if _num(x.get("start")) < gap < _num(x.get("start")) + _num(x.get("len"), 0.25):
                    x["len"] = round(gap - _num(x.get("start")), 6)
            if len(kept) != len(S.notes_of(t)):
                t["notes"] = kept
                take.touch([t["name"]])
    where = f"the {name}" if name != "the middle" else "the middle"
    take.receipt("write_notes", [f"track:{rolled}:notes", f"track:{riser['name']}:source"],
                 f"a {span}-bar build-up into {where} (bars {b0 + 1}-{at}): a snare roll that speeds up and swells, "
                 "a riser, and a beat of air before the hit")


def strip(take, keep, bars=None):
    """Only the named parts play in the bars asked (the middle of the song when none are named)."""
    song = take.song
    if take.range == (None, None):
        n = S.length_bars(song)
        length = bars or 8
        at, _ = _target_bar(take, None)
        at = max(0, min(at, n - length))
        spans = [(at, min(n, at + length))]
        take.range = spans
    spans = take.ranges()
    beats = [(S.bar_start(song, a), S.bar_start(song, b)) for a, b in spans]
    inside = lambda x: any(a - 1e-9 <= _num(x.get("start")) < b - 1e-9 for a, b in beats)
    gone = []
    for t in song.get("tracks", []):
        if not isinstance(t, dict) or not S.plays(t):
            continue
        role = S.track_role(t)
        stays = role in keep or ("drums" in keep and S.is_drum_track(t))
        if stays:
            continue
        kept = [x for x in S.notes_of(t) if not inside(x)]
        if len(kept) != len(S.notes_of(t)):
            t["notes"] = kept
            take.touch([t["name"]])
            gone.append(t["name"])
    take.receipt("write_notes", [f"track:{n}:notes" for n in gone],
                 f"bars {take.bars_text()} stripped back to just the {' and '.join(keep)}"
                 + (f" ({', '.join(gone)} rest there)" if gone else ""))


def halftime(take):
    """A half-time feel: the backbeat moves to the third beat, the kick thins to one and the
    and of three; hats and the rest keep their time."""
    song = take.song
    done = []
    for t in song.get("tracks", []):
        if not isinstance(t, dict) or not S.is_drum_track(t) or not S.plays(t):
            continue
        role = S.track_role(t)
        notes = S.notes_of(t)
        if role in ("snare", "clap"):
            by_bar = {}
            for x in notes:
                bar = int(S.bar_at(song, _num(x.get("start"))) + 1e-9)
                by_bar.setdefault(bar, []).append(x)
            out = []
            for bar, xs in sorted(by_bar.items()):
                bs, blen = S.bar_start(song, bar), S.bar_len_at(song, bar)
                mid = bs + blen / 2
                back = [x for x in xs if abs((_num(x.get("start")) - bs) % 2.0 - 1.0) < 0.05 and blen == 4]
                rest = [x for x in xs if x not in back]
                out += rest
                if back and not any(abs(_num(x.get("start")) - mid) < 0.05 for x in rest):
                    y = dict(back[0])
                    y["start"] = round(mid, 6)
                    y["vel"] = max(_num(b.get("vel"), 0.8) for b in back)
                    out.append(y)
            t["notes"] = sorted(out, key=lambda x: _num(x.get("start")))
        elif role == "kick":
            def keep(x):
                pos = _pos_in_bar(song, _num(x.get("start")))
                return pos < 0.99 or 2.49 < pos < 2.99
            t["notes"] = [x for x in notes if keep(x)]
        else:
            continue
        if t["notes"] != notes:
            take.touch([t["name"]])
            done.append(t["name"])
    if not done:
        take.lines.append("no kick or snare plays to put in half time")
        return
    take.receipt("write_notes", [f"track:{n}:notes" for n in done], "half-time feel: the snare on three, the kick on one and the and of three")


def mood(take, which):
    """Sadder: the minor mode on the same tonic and a slower pulse; happier: major and a lift."""
    h = take.harmony()
    bpm = _num(take.song.get("bpm", 120), 120)
    if which == "sad":
        if h.mode not in ("minor", "dorian", "phrygian"):
            set_key(take, h.root, "minor")
        set_tempo(take, round(bpm * 0.94))
        energy(take, False, quiet=True, thin=False)
        take.lines.append("sadder: minor on the same tonic, a touch slower and softer")
    else:
        if h.mode not in ("major", "lydian", "mixolydian"):
            set_key(take, h.root, "major")
        set_tempo(take, round(bpm * 1.05))
        take.lines.append("happier: major on the same tonic, a little faster")


def energy(take, up, quiet=False, thin=True):
    """More energy where asked: busier drums, harder velocities and the chords' top an octave up;
    less: sparser drums (unless thin is False) and softer playing."""
    touched = []
    drums = [t["name"] for t in take.song.get("tracks", []) if isinstance(t, dict) and S.is_drum_track(t) and S.plays(t)]
    if drums and (up or thin):
        density(take, drums, 1.5 if up else 0.5)
    factor = 1.12 if up else 0.85
    for t in take.song.get("tracks", []):
        if not isinstance(t, dict) or not S.plays(t):
            continue
        notes = S.notes_of(t)
        for x in notes:
            x["vel"] = round(max(0.05, min(1.0, _num(x.get("vel"), 0.8) * factor)), 3)
        if up and S.track_role(t) in ("chords", "pad") and notes:
            by_t = {}
            for x in notes:
                by_t.setdefault(round(_num(x.get("start")), 4), []).append(x)
            extra = []
            for st, xs in by_t.items():
                top = max(xs, key=lambda x: int(x.get("pitch", 0)))
                if int(top.get("pitch", 60)) + 12 <= 88:
                    y = dict(top)
                    y["pitch"] = int(top["pitch"]) + 12
                    y["vel"] = round(_num(top.get("vel"), 0.7) * 0.8, 3)
                    extra.append(y)
            t["notes"] = sorted(notes + extra, key=lambda x: (_num(x.get("start")), int(x.get("pitch", 0))))
        take.touch([t["name"]])
        touched.append(t["name"])
    if not quiet:
        take.receipt("write_notes", [f"track:{n}:notes" for n in touched],
                     (f"more energy in bars {take.bars_text()}: busier drums, harder hits, the chords' top doubled an octave up"
                      if up else f"calmer in bars {take.bars_text()}: sparser drums, softer playing"))


def movement(take, names):
    """The part moves more and stays itself: held notes split, their second half stepping to a
    neighbouring tone (the fifth or octave for a bass, the next scale tone for the rest)."""
    h = take.harmony()
    scale = sorted(h.scale())
    for n in names:
        t = take.track(n)
        if t is None or S.is_drum_track(t):
            continue
        role = S.track_role(t)
        notes = S.notes_of(t)
        lo, hi = ROLE_RANGE.get(role, (0, 127))
        out, changed = [], 0
        for i, x in enumerate(notes):
            ln = _num(x.get("len"), 0.25)
            p = int(x.get("pitch", 60))
            if ln >= 0.9:
                half = round(ln / 2, 6)
                a = dict(x)
                a["len"] = round(half - 0.02, 6)
                b = dict(x)
                b["start"] = round(_num(x.get("start")) + half, 6)
                b["len"] = round(half, 6)
                if role == "bass":
                    q = p + 7 if p + 7 <= hi else p + 12 if p + 12 <= hi else p - 5
                else:
                    up = [c for c in range(p + 1, p + 5) if c % 12 in scale]
                    q = up[0] if up and up[0] <= hi else p
                b["pitch"] = q
                b["vel"] = round(_num(x.get("vel"), 0.8) * 0.88, 3)
                out += [a, b]
                changed += 1
            elif role == "bass" and i % 4 == 3 and p + 12 <= hi:
                y = dict(x)
                y["pitch"] = p + 12
                out.append(y)
                changed += 1
            else:
                out.append(x)
        if changed:
            t["notes"] = sorted(out, key=lambda x: (_num(x.get("start")), int(x.get("pitch", 0))))
            take.touch([n])
            take.receipt("write_notes", [f"track:{n}:notes"], f"{n} moves more ({changed} notes varied, same part and register)", n)
        else:
            take.lines.append(f"{n} has no held notes to vary")


def swing_notes(take, names, delta):
    """Swing on some parts only: their off-beat notes move later (or earlier for less)."""
    for n in names:
        t = take.track(n)
        notes = S.notes_of(t)
        sixteenths = any(abs((_pos_in_bar(take.song, _num(x.get("start"))) * 4) % 2 - 1) < 0.3 for x in notes)
        unit = 0.25 if sixteenths else 0.5
        moved = 0
        for x in notes:
            pos = _pos_in_bar(take.song, _num(x.get("start")))
            k = round(pos / unit)
            off = pos - k * unit
            if int(round((pos - off) / unit)) % 2 == 1 or (abs(off) > 1e-6 and int((pos / unit)) % 2 == 1):
                base = _num(x.get("start")) - pos + (pos // (2 * unit)) * 2 * unit + unit
                cur = _num(x.get("start")) - base
                new = max(0.0, min(unit * 0.5, cur + delta * 2 * unit))
                if abs(new - cur) > 1e-6:
                    x["start"] = round(base + new, 6)
                    moved += 1
        if moved:
            take.touch([n])
            take.receipt("write_notes", [f"track:{n}:notes"],
                         f"{n}: {'more' if delta > 0 else 'less'} swing on its {moved} off-beat notes (the rest of the song keeps its feel)", n)


def add_section_middle(take, name):
    """A section put in at the song's middle: at the section boundary nearest it inside the
    middle third of the longer song, never beside a section of the same name nor right before
    the outro; else at the 4-bar line nearest the middle that is."""
    secs = P.sections(take.song)
    n = S.length_bars(take.song)
    k = 4 if n <= 16 else 8
    total = n + k
    before = {b1: sn.lower() for sn, _, b1 in secs}
    after = {b0: sn.lower() for sn, b0, _ in secs}

    def fits(b):
        if not total / 3 <= b <= 2 * total / 3:
            return False
        prev = before.get(b) or next((sn.lower() for sn, b0, b1 in secs if b0 < b < b1), "")
        nxt = after.get(b) or next((sn.lower() for sn, b0, b1 in secs if b0 < b < b1), "")
        return name not in (prev, nxt) and not re.search(r"outro|ending", nxt) and "build" not in prev
    starts = [b0 for _, b0, _ in secs if 0 < b0 < n and fits(b0)]
    if not starts:
        # inside a section, on a phrase line: the section plays on after the new one
        starts = [b for b in range(k, n, k) if fits(b)] or [b for b in range(4, n, 4) if fits(b)] \
            or [min(range(1, n), key=lambda b: abs(b - n / 2))]
    at = min(starts, key=lambda b: abs(b - n / 2))
    add_section(take, name, at_bar=at)


def _remove_bars(take, a, b):
    """Takes bars a..b out of the song: their notes, chords and section marks go, the rest moves up."""
    song = take.song
    a_beat, b_beat = S.bar_start(song, a), S.bar_start(song, b)
    for t in song.get("tracks", []):
        if not isinstance(t, dict):
            continue
        notes = S.notes_of(t)
        kept = []
        for x in notes:
            st = _num(x.get("start"))
            if a_beat - 1e-9 <= st < b_beat - 1e-9:
                continue
            if st < a_beat and st + _num(x.get("len"), 0.25) > a_beat:
                x["len"] = round(a_beat - st, 6)
            kept.append(x)
        if len(kept) != len(notes):
            t["notes"] = kept
            take.touch([t["name"]])
    for key, field, base in (("sections", "startBar", 0), ("chords", "bar", 1)):
        items = song.get(key)
        if isinstance(items, list):
            at = lambda it: _num(it.get(field), -99) - base if isinstance(it, dict) else -99
            out = [it for it in items if not a <= at(it) < b]
            gone = [it for it in items if a <= at(it) < b]
            if gone and not any(abs(at(it) - b) < 1e-9 for it in items):
                # the mark of the section (or chord) that plays on past the cut starts where the cut was
                last = dict(max(gone, key=at))
                last[field] = b + base
                out.append(last)
            if out != items:
                song[key] = sorted(out, key=lambda it: at(it))
                take.touch(keys=[key])
    _drop_points(take, a_beat, b_beat)
    _shift_after(take, b_beat, b, -(b_beat - a_beat), -(b - a))
    song["lengthBars"] = S.length_bars(song) - (b - a)
    take.touch(keys=["lengthBars"])


def section_length(take, delta=0, to=None):
    """The named section made longer (its own last bars played again inside it) or shorter
    (its last bars taken out), by some bars or to a length; every section of that name, the
    rest of the song moving with it."""
    spans = sorted(take.ranges(), reverse=True)
    take.range = (None, None)
    old = S.length_bars(take.song)
    done = []
    if to is not None:
        to = max(1, min(64, int(to)))
        if all(b1 - b0 == to for b0, b1 in spans):
            take.lines.append(f"that section is {to} bars already")
            return
    for b0, b1 in spans:
        if to is not None:
            delta = to - (b1 - b0)
            if delta == 0:
                continue
        n = abs(int(delta))
        if delta > 0:
            end = b1
            while n > 0:
                # its own last bars again, as many times as the length asks
                k = min(n, end - b0)
                before = S.length_bars(take.song)
                _copy_bars(take, end - k, end, end)
                take.song["lengthBars"] = before + k
                # the copy belongs to the section it extends: no mark of its own
                take.song["sections"] = [x for x in take.song.get("sections", [])
                                         if not (isinstance(x, dict) and _num(x.get("startBar"), -1) == end)]
                end += k
                n -= k
            n = end - b1
            delta = n
        else:
            n = min(n, b1 - b0 - 1)
            if n <= 0:
                continue
            _remove_bars(take, b1 - n, b1)
            n = -n if to is not None else n
        done.append(n)
    if not done:
        take.lines.append("that section is too short to shorten")
        return
    if to is not None:
        take.receipt("set_length", ["lengthBars", "sections"],
                     f"{to} bars long now where it plays (" + ", ".join(
                         f"{abs(d)} bars {'of its end played again' if d > 0 else 'taken from its end'}" for d in done)
                     + f"); {old} -> {S.length_bars(take.song)} bars")
        return
    take.receipt("set_length", ["lengthBars", "sections"],
                 f"{'longer' if delta > 0 else 'shorter'} where it plays ({done[0]} bars {'added to' if delta > 0 else 'taken from'} "
                 f"the end of {'each of its ' + str(len(done)) + ' times' if len(done) > 1 else 'it'}); "
                 f"{old} -> {S.length_bars(take.song)} bars")


def fill(take, target=None):
    """A drum fill in the bar before each time the target section comes (every chorus or drop
    when none is named): the second half of that bar becomes a snare run in sixteenths that
    swells, the hats rest under it, and a crash marks the downbeat it lands on."""
    song = take.song
    secs = P.sections(song)
    if target:
        starts = [b0 for n, b0, _ in secs if n.lower() == target.lower() and b0 > 0]
    else:
        starts = [b0 for n, b0, _ in secs if b0 > 0 and _PEAK.search(n.lower())] or [b0 for _, b0, _ in secs if b0 > 0]
    drums = [t for t in song.get("tracks", []) if isinstance(t, dict) and S.is_drum_track(t) and S.plays(t)]
    if not drums:
        take.lines.append("no drums play to fill - add drums first")
        return
    if not starts:
        take.lines.append(f"no {target or 'section'} comes after the start to fill into")
        return
    snare = next((t for t in drums if S.track_role(t) in ("snare", "clap")), None)
    if snare is None:
        snare = P.new_track(song, "fill", take.voice(["snare"]), -9.0, [], k=len(song["tracks"]))
        song["tracks"].append(snare)
    crash = next((t for t in song.get("tracks", []) if isinstance(t, dict) and S.track_role(t) == "crash"), None)
    if crash is None:
        crash = P.new_track(song, "crash", take.voice(["crash_noise", "rev_crash"]), -14.0, [], k=len(song["tracks"]))
        song["tracks"].append(crash)
    pitch = int((S.notes_of(snare) or [{"pitch": 38}])[0].get("pitch", 38))
    for at in starts:
        bs, blen = S.bar_start(song, at - 1), S.bar_len_at(song, at - 1)
        f0, f1 = bs + blen / 2, bs + blen
        for t in drums:
            # the kick keeps its time under the run, the rest of the kit makes room for it
            if S.track_role(t) != "kick":
                t["notes"] = [x for x in S.notes_of(t) if not f0 - 1e-9 <= _num(x.get("start")) < f1 - 1e-9]
                take.touch([t["name"]])
        steps = int(round((f1 - f0) / 0.25))
        run = [S.note(f0 + i * 0.25, 0.2, pitch, round(0.45 + 0.5 * i / max(1, steps - 1), 3)) for i in range(steps)]
        snare["notes"] = sorted(S.notes_of(snare) + run, key=lambda x: _num(x.get("start")))
        land = S.bar_start(song, at)
        if not any(abs(_num(x.get("start")) - land) < 1e-6 for x in S.notes_of(crash)):
            crash["notes"] = sorted(S.notes_of(crash) + [S.note(land, 2.0, 49, 0.85)], key=lambda x: _num(x.get("start")))
    take.touch([snare["name"], crash["name"]])
    where = ", ".join(str(b) for b in starts)
    take.receipt("write_notes", [f"track:{snare['name']}:notes", f"track:{crash['name']}:notes"],
                 f"a drum fill in the bar before {'each ' + target if target else 'each peak'} (bar{'s' if len(starts) > 1 else ''} "
                 f"{where}): a snare run that swells over the last half bar, a crash on the downbeat; no bars added")


def solo(take, voice=None, label="solo"):
    """A solo in the bars asked: a new part, busier than a tune, in the lead's register; the lead
    rests under it there."""
    h = take.harmony()
    gen = G.GENRES[take.genre]
    leads = [t for t in take.tracks_of("melody") if S.plays(t)]
    v = voice or take.voice([x for x in gen["lead_voice"] + ["sax_reed", "lead_legato"]
                             if not leads or x != S.source_id(leads[0])])
    notes = []
    for b0, b1 in take.ranges():
        notes += P.melody_notes(take.song, h, take.genre, take.rng, b0, b1, density=1.6, lift=0)
    if leads:
        _keep_register(notes, S.notes_of(leads[0]), "melody")
    spans = [(S.bar_start(take.song, a), S.bar_start(take.song, b)) for a, b in take.ranges()]
    inside = lambda x: any(a - 1e-9 <= _num(x.get("start")) < b - 1e-9 for a, b in spans)
    rested = []
    for t in leads:
        kept = [x for x in S.notes_of(t) if not inside(x)]
        if len(kept) != len(S.notes_of(t)):
            t["notes"] = kept
            take.touch([t["name"]])
            rested.append(t["name"])
    trk = P.new_track(take.song, label, v, G.ROLE_GAIN["melody"], _feel(take, notes), k=len(take.song.get("tracks", [])),
                      pan=0.1)
    bus = _verb_bus(take.song)
    if bus:
        trk["sends"] = [{"bus": bus, "gainDb": -10.0}]
    take.add_track(trk, f"a {v} solo in bars {take.bars_text()}" + (f" ({', '.join(rested)} rests under it)" if rested else ""))


def backbeat(take, role="snare"):
    """The snare (or clap) on two and four of every bar it plays in; its other hits go, ghost notes
    between them stay soft. In three it lands on the third beat only."""
    song = take.song
    t = next((x for x in take.tracks_of(role) if S.plays(x)), None) or \
        next((x for x in song.get("tracks", []) if isinstance(x, dict) and S.plays(x) and S.track_role(x) in ("snare", "clap")), None)
    if t is None:
        take.lines.append(f"no {role} plays to put on two and four - add drums first")
        return
    notes = S.notes_of(t)
    pitch = int(notes[0].get("pitch", 38))
    vel = max(_num(x.get("vel"), 0.85) for x in notes)
    bars = sorted({int(S.bar_at(song, _num(x.get("start"))) + 1e-9) for x in notes})
    out = []
    for bar in bars:
        bs, blen = S.bar_start(song, bar), S.bar_len_at(song, bar)
        beats = [2.0] if abs(blen - 3) < 1e-6 else [b for b in (1.0, 3.0) if b < blen]
        out += [S.note(bs + b, 0.25, pitch, round(vel, 3)) for b in beats]
        # soft ghost notes off the beat stay: they are not hits on one or three
        out += [dict(x) for x in notes if int(S.bar_at(song, _num(x.get("start"))) + 1e-9) == bar
                and _num(x.get("vel"), 0.8) < 0.5 and abs((_num(x.get("start")) - bs) % 1.0) > 0.05]
    t["notes"] = sorted(out, key=lambda x: _num(x.get("start")))
    take.touch([t["name"]])
    take.receipt("write_notes", [f"track:{t['name']}:notes"],
                 f"{t['name']} on two and four in its {len(bars)} bars (its other hits out)", t["name"])


def doubletime(take):
    """A double-time feel at the same tempo: each bar's drum pattern plays twice in the bar, at
    half its length, so the groove runs twice as fast while the harmony keeps its pace."""
    song = take.song
    done = []
    for t in song.get("tracks", []):
        if not isinstance(t, dict) or not S.is_drum_track(t) or not S.plays(t):
            continue
        out = []
        for x in S.notes_of(t):
            st = _num(x.get("start"))
            bar = int(S.bar_at(song, st) + 1e-9)
            bs, blen = S.bar_start(song, bar), S.bar_len_at(song, bar)
            pos = (st - bs) / 2
            for half in (0.0, blen / 2):
                y = dict(x)
                y["start"] = round(bs + pos + half, 6)
                y["len"] = round(max(0.05, _num(x.get("len"), 0.25) / 2), 6)
                out.append(y)
        t["notes"] = sorted({(n["start"], int(n.get("pitch", 0))): n for n in out}.values(), key=lambda n: n["start"])
        take.touch([t["name"]])
        done.append(t["name"])
    if not done:
        take.lines.append("no drums play to put in double time")
        return
    take.receipt("write_notes", [f"track:{n}:notes" for n in done],
                 f"double-time feel at {_num(song.get('bpm', 120), 120):g} BPM: the drums play each bar's groove twice "
                 "as fast, the tempo and harmony stay (ask \"double the tempo\" for the tempo itself)")


def double_part(take, names, semis):
    """A part doubled by a copy of its notes some interval away, a little under it, on its voice."""
    for n in names:
        t = take.track(n)
        if t is None or not S.notes_of(t) or S.is_drum_track(t):
            continue
        notes = [dict(x, pitch=max(0, min(127, int(x.get("pitch", 60)) + semis))) for x in S.notes_of(t)]
        trk = P.new_track(take.song, f"{n} {'octave' if abs(semis) == 12 else 'double'}", S.source_id(t),
                          round(_num(t.get("gainDb", 0)) - 5.0, 1), notes, k=len(take.song.get("tracks", [])),
                          pan=_num(t.get("pan", 0)))
        if t.get("sends"):
            trk["sends"] = copy.deepcopy(t["sends"])
        take.add_track(trk, f"doubled {n} {abs(semis)} semitones {'up' if semis > 0 else 'down'} on a track of its own "
                            f"({len(notes)} notes, 5 dB under it)")


def match_levels(take, before, names):
    """Each named part, now on another voice, is set to sound as loud as it did on its old one:
    both play alone in one short render and the new one's level moves by the difference.
    Nothing changes without a renderer."""
    import os
    import subprocess
    import tempfile
    from vesk import paths, proc
    from . import analysis
    tq = paths.find_tq()
    pairs = [(n, next((t for t in before.get("tracks", []) if isinstance(t, dict) and t.get("name") == n), None))
             for n in names if take.track(n) is not None and S.notes_of(take.track(n))]
    pairs = [(n, old) for n, old in pairs if old is not None and S.source_id(old) != S.source_id(take.track(n))]
    if not tq or not pairs:
        return
    probe = copy.deepcopy(take.song)
    for n, old in pairs:
        o = copy.deepcopy(old)
        o["name"] = n + " (before)"
        probe["tracks"].append(o)
    order = [x for n, _ in pairs for x in (n + " (before)", n)]
    song, slots = analysis.solo_probe(probe, order)
    bpm = _num(song.get("bpm", 120), 120)
    with tempfile.TemporaryDirectory(prefix="vesk-voice-") as scratch:
        path, out = os.path.join(scratch, "probe.json"), os.path.join(scratch, "probe.wav")
        S.save_song(song, path)
        try:
            r = proc.run([tq, "render", path, out, "--rate", "32000", "--bits", "16", "--tail", "0.5"],
                         capture_output=True, timeout=120, env=dict(os.environ, VESKDAW_IPC=os.path.join(scratch, "ipc")))
        except (OSError, subprocess.TimeoutExpired):
            return
        if r.returncode != 0 or not os.path.exists(out):
            return
        m = analysis.ffmpeg_measure(out, frames=True, hf=False)
    if not m or not m.get("frames"):
        return
    level = [analysis.window_loudness(m["frames"], a * 60.0 / bpm, b * 60.0 / bpm) for a, b in slots]
    for i, (n, _) in enumerate(pairs):
        was, now = level[2 * i], level[2 * i + 1]
        if was < -65 or now < -65 or abs(was - now) < 0.3:
            continue
        t = take.track(n)
        old_gain = _num(t.get("gainDb", 0))
        t["gainDb"] = round(max(-40.0, min(12.0, old_gain + max(-18.0, min(18.0, was - now)))), 1)
        take.lines.append(f"{n} at {t['gainDb']:g} dB to sound as loud as it did ({was - now:+.1f} dB)")
