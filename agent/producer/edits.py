"""Operations on a take. Each one changes only what it names, records its
scope (the tracks and song keys it may touch) and leaves one receipt."""
import copy
import re

from . import genres as G
from . import parts as P
from . import songdoc as S
from . import theory as T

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


def set_key(take, root, mode):
    h = take.harmony()
    old_root, old_mode = h.root, h.mode
    shift = (root - old_root) % 12
    if shift > 6:
        shift -= 12
    old_scale = T.scale_pcs(old_root, old_mode)
    new_scale = T.scale_pcs(root, mode)

    def map_pitch(p):
        pc = p % 12
        if pc in old_scale:
            d = old_scale.index(pc)
            q = p + shift
            # move to the same degree of the new scale, by the smallest step
            target = new_scale[d]
            delta = (target - q) % 12
            if delta > 6:
                delta -= 12
            return q + delta
        return p + shift

    for t in take.song.get("tracks", []):
        if not isinstance(t, dict) or S.is_drum_track(t) or not S.notes_of(t):
            continue
        for note in S.notes_of(t):
            note["pitch"] = max(0, min(127, map_pitch(int(note.get("pitch", 60)))))
        take.touch([t["name"]])
        take.receipts.append(("set_key", [f"track:{t['name']}:notes"], f"{t['name']} moved to {T.key_text(root, mode)}", t["name"]))
    chords = take.song.get("chords")
    if isinstance(chords, list):
        for c in chords:
            if isinstance(c, dict):
                ch = T.parse_chord(str(c.get("chord", "")))
                if ch:
                    nr = map_pitch(ch[0] + 60) % 12
                    d = T.degree_of(root, mode, nr)
                    if d is not None:
                        tri = T.diatonic_triad(root, mode, d)
                        c["chord"] = T.chord_symbol(tri[0], tri[1])
                    else:
                        c["chord"] = T.NOTE_NAMES[nr] + ("m" if ch[1][:2] == [0, 3] else "")
        take.touch(keys=["chords"])
    old = take.song.get("key", "")
    take.song["key"] = T.key_text(root, mode)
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
    try:
        return float(v)
    except (TypeError, ValueError):
        return d


def set_bars(take, bars):
    bars = max(1, min(512, int(bars)))
    old = S.length_bars(take.song)
    if bars == old:
        return
    song = take.song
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
    # longer: new bars go in before the outro (or the fade-out), repeating the music before it
    add = bars - old
    at_bar = old
    secs = P.sections(song)
    if len(secs) > 1 and re.search(r"outro|ending|end\b", secs[-1][0].lower()):
        at_bar = secs[-1][1]
    else:
        fs = _fade_out_start(song)
        if fs is not None:
            at_bar = max(1, int(S.bar_at(song, fs) + 1e-6))
    at_beat = S.bar_start(song, at_bar)
    loop_bars = min(8 if at_bar >= 8 else 4, at_bar) or 1
    loop_start = S.bar_start(song, at_bar - loop_bars)
    loop_len = at_beat - loop_start
    song["lengthBars"] = bars
    take.touch(keys=["lengthBars"])
    beats = S.bar_start(song, at_bar + add) - at_beat
    if at_bar < old:
        _shift_after(take, at_beat, at_bar, beats, add)
    # the repeated bars bring their chords and section marks with them
    for key, field, base in (("chords", "bar", 1), ("sections", "startBar", 0)):
        items = song.get(key)
        if not isinstance(items, list):
            continue
        src = [it for it in items if isinstance(it, dict) and at_bar - loop_bars <= _num(it.get(field, -99)) - base < at_bar]
        if key == "sections" and src and not any(_num(it.get(field)) - base == at_bar - loop_bars for it in src):
            cur = [sn for sn, b0, b1 in secs if b0 <= at_bar - loop_bars < b1]
            if cur:
                src.insert(0, {"name": cur[0], "startBar": at_bar - loop_bars + base})
        k = 1
        new = []
        while src and at_bar - loop_bars + k * loop_bars < at_bar + add:
            for it in src:
                b = _num(it.get(field)) + k * loop_bars
                if at_bar <= b - base < at_bar + add:
                    m = dict(it)
                    m[field] = b
                    new.append(m)
            k += 1
        if new:
            song[key] = sorted(items + new, key=lambda it: _num(it.get(field, 0)) if isinstance(it, dict) else 0)
            take.touch(keys=[key])
    for t in song.get("tracks", []):
        if not isinstance(t, dict):
            continue
        notes = S.notes_of(t)
        src = [n for n in notes if loop_start - 1e-9 <= float(n.get("start", 0)) < at_beat - 1e-9]
        added = []
        k = 0
        while src and loop_len > 0:
            offset = loop_len * (k + 1)
            if loop_start + offset >= at_beat + beats - 1e-9:
                break
            for n in src:
                st = float(n["start"]) + offset
                if at_beat - 1e-9 <= st < at_beat + beats - 1e-9:
                    m = dict(n)
                    m["start"] = round(st, 6)
                    m["len"] = round(min(float(n.get("len", 0.25)), at_beat + beats - st), 6)
                    added.append(m)
            k += 1
        if added:
            t["notes"] = sorted(notes + added, key=lambda x: (float(x.get("start", 0)), int(x.get("pitch", 0))))
            take.touch([t["name"]])
    where = f"before the {secs[-1][0]}" if at_bar < old else "at the end"
    take.receipt("set_length", ["lengthBars"], f"length {old} -> {bars} bars ({add} bars {where}, repeating bars {at_bar - loop_bars + 1}-{at_bar})")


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
    if which == "in":
        pts = [p for p in pts if float(p.get("beat", 0)) > span + 1e-9]
        pts += [{"beat": 0, "v": -40}, {"beat": round(span, 6), "v": 0}]
    else:
        a = max(0.0, total - span)
        pts = [p for p in pts if float(p.get("beat", 0)) < a - 1e-9]
        pts += [{"beat": round(a, 6), "v": 0}, {"beat": round(total, 6), "v": -40}]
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
        take.touch([n])
        take.receipt("set_gain", [f"track:{n}:gainDb"], f"{n} {old:g} -> {t['gainDb']:g} dB", n)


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
        ids = {id(n) for n in drop}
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
    return notes + added, added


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


def add_section(take, name):
    """A new section before the outro (or at the end): a chorus lifts the music before it,
    a breakdown drops the drums and the bass and leaves the harmony."""
    song = take.song
    old = S.length_bars(song)
    n = 4 if old <= 16 else 8
    secs = P.sections(song)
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
    song["sections"] = sorted(sections, key=lambda x: _num(x.get("startBar"), 0) if isinstance(x, dict) else 0)
    take.touch(keys=["sections"])
    where = f"before the {secs[-1][0]}" if at_bar < old else "at the end"
    how = "drums and bass out" if name == "breakdown" else (f"from bars {src0 + 1}-{src1}, lifted" if lift > 1 else f"from bars {src0 + 1}-{src1}")
    take.receipt("add_section", ["sections", "lengthBars"], f"wrote a {n}-bar {name} {where} ({how}); {old} -> {old + n} bars")


# ---------------------------------------------------------------- a whole song

# a new song's form: the parts each section keeps and how hard they play
FORM = [("intro", 4), ("verse", 4), ("chorus", 4), ("breakdown", 4), ("chorus", 4), ("outro", 4)]
SECTION_PARTS = {
    "intro": {"kick", "hat", "shaker", "ride", "pad", "chords"},
    "verse": {"kick", "snare", "clap", "hat", "ride", "shaker", "bass", "chords", "melody"},
    "chorus": None,   # everything
    "breakdown": {"shaker", "pad", "chords", "melody"},
    "outro": {"kick", "hat", "ride", "chords", "pad"},
}
SECTION_VEL = {"intro": 0.8, "verse": 0.9, "chorus": 1.06, "breakdown": 0.78, "outro": 0.8}


def make_song(take, genre, key=None, bpm=None):
    gen = G.GENRES[genre]
    rng = take.rng
    if key:
        root, mode = key
    else:
        mode = gen["mode"]
        root = rng.choice([0, 2, 4, 5, 7, 9]) if mode == "major" else rng.choice([9, 4, 2, 7, 0, 5])
    bpm = round(max(40.0, min(240.0, float(bpm))), 2) if bpm else gen["bpm"]
    sections, bar = [], 0
    for name, n in FORM:
        sections.append({"name": name, "startBar": bar})
        bar += n
    song = {
        "version": 2,
        "bpm": bpm,
        "key": T.key_text(root, mode),
        "lengthBars": bar,
        "masterGainDb": 0,
        "sections": sections,
        "master": [{"id": "fx_brickwall", "params": {"ceiling": -1.0}}],
        "buses": [{"id": "verb", "gainDb": -3, "fx": [{"id": "fx_reverb", "params": {"mix": 1.0, "size": 3.0, "damp": 4500}}]}],
        "tracks": [],
    }
    if gen.get("swing", 0.5) > 0.5:
        song["swing"] = {"grid": "16th", "amount": gen["swing"]}
    keep = {k: v for k, v in take.base.items() if k not in song and k not in ("tracks", "chords", "tempoMap",
                                                                                   "automation", "meterMap", "swing")}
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
    for k, role in enumerate(gen["drums"]):
        voice = {"kick": gen["kick_voice"], "snare": gen["snare_voice"]}.get(role) or G.DRUM_VOICE.get(role) or "hat"
        voice = take.voice([voice, "hat" if "hat" in role else "snare"])
        trk = P.new_track(song, role, voice, G.DRUM_GAIN.get(role, -12.0), _feel(take, drums.get(role, [])), k=k,
                          pan={"hat": 0.2, "open hat": -0.2, "shaker": 0.3, "ride": 0.25}.get(role, 0.0),
                          params=G.DRUM_PARAMS.get(role))
        song["tracks"].append(trk)
    for role in ("bass", "chords", "pad", "melody"):
        add_pitched(take, role)
    verb = _verb_bus(song)
    for t in song["tracks"]:
        role = S.track_role(t)
        keepers = []
        for n in t["notes"]:
            at = int(S.bar_at(song, n["start"]) + 1e-9)
            sec = next((sn for sn, b0, b1 in secs if b0 <= at < b1), "verse")
            allowed = SECTION_PARTS.get(sec)
            if allowed is not None and role not in allowed:
                continue
            n["vel"] = round(max(0.05, min(1.0, n["vel"] * SECTION_VEL.get(sec, 1.0))), 3)
            keepers.append(n)
        t["notes"] = keepers
        if role in ("pad", "chords", "melody") and verb and not t.get("sends"):
            t["sends"] = [{"bus": verb, "gainDb": -10.0 if role != "pad" else -6.0}]
    take.receipts = []
    take.lines = [f"new {genre} song: {song['bpm']:g} BPM, {song['key']}, {song['lengthBars']} bars - "
                  + ", ".join(f"{n} {b}" for n, b in FORM) + "; " + ", ".join(t["name"] for t in song["tracks"])]
    for t in song["tracks"]:
        take.touch([t["name"]])
        take.receipts.append(("add_track", [f"track:{t['name']}:source", f"track:{t['name']}:notes"],
                              f"added {t['name']} ({S.source_id(t)})", t["name"]))
