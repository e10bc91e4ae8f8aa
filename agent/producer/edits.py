"""Operations on a take. Each one changes only what it names, records its
scope (the tracks and song keys it may touch) and leaves one receipt."""
import copy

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


def transpose(take, semis, names=None):
    semis = int(semis)
    if semis == 0:
        return
    targets = names or [t["name"] for t in take.song.get("tracks", []) if isinstance(t, dict) and not S.is_drum_track(t)]
    for n in targets:
        t = take.track(n)
        if t is None or S.is_drum_track(t) and names is None:
            continue
        for note in S.notes_of(t):
            p = int(note.get("pitch", 60)) + semis
            while p > 127:
                p -= 12
            while p < 0:
                p += 12
            note["pitch"] = p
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


def set_bars(take, bars):
    bars = max(1, min(512, int(bars)))
    old = S.length_bars(take.song)
    if bars == old:
        return
    old_end = S.total_beats(take.song)
    take.song["lengthBars"] = bars
    new_end = S.total_beats(take.song)
    take.touch(keys=["lengthBars"])
    for t in take.song.get("tracks", []):
        if not isinstance(t, dict):
            continue
        notes = S.notes_of(t)
        if bars < old:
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
        elif notes:
            # the new bars repeat the song's last four bars (or all of it when shorter)
            loop_bars = min(4, old)
            loop_start = S.bar_start(take.song, old - loop_bars)
            loop_len = old_end - loop_start
            src = [n for n in notes if loop_start - 1e-9 <= float(n.get("start", 0)) < old_end - 1e-9]
            added = []
            k = 0
            while src:
                offset = old_end - loop_start + k * loop_len
                if loop_start + offset >= new_end - 1e-9:
                    break
                for n in src:
                    st = float(n["start"]) + offset
                    if st < new_end - 1e-9:
                        m = dict(n)
                        m["start"] = round(st, 6)
                        added.append(m)
                k += 1
            if added:
                t["notes"] = notes + added
                take.touch([t["name"]])
    take.receipt("set_length", ["lengthBars"], f"length {old} -> {bars} bars")


def fade(take, which, bars=None):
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
    take.receipt("fade", ["automation"], f"fade {which} over {bars} bars")


# ---------------------------------------------------------------- track settings

def gain(take, names, delta):
    for n in names:
        t = take.track(n)
        old = float(t.get("gainDb", 0) or 0)
        t["gainDb"] = round(max(-60.0, min(12.0, old + delta)), 2)
        take.touch([n])
        take.receipt("set_gain", [f"track:{n}:gainDb"], f"{n} {old:g} -> {t['gainDb']:g} dB", n)


def master_gain(take, delta):
    old = float(take.song.get("masterGainDb", 0) or 0)
    take.song["masterGainDb"] = round(max(-24.0, min(6.0, old + delta)), 2)
    take.touch(keys=["masterGainDb"])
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


def density(take, names, factor):
    for n in names:
        t = take.track(n)
        notes = S.notes_of(t)
        if not notes:
            continue
        drum = S.is_drum_track(t)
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
            starts = {round(float(x.get("start", 0)), 4) for x in notes}
            if drum:
                pitch = int(notes[0].get("pitch", 42))
                end = S.total_beats(take.song)
                first = min(float(x.get("start", 0)) for x in notes)
                last = max(float(x.get("start", 0)) for x in notes)
                step = 0.25
                k = int(first / step)
                while k * step <= last + 1e-9 and k * step < end:
                    s = k * step
                    if round(s, 4) not in starts and (k % 2 == 1) and take.rng.random() < 0.6:
                        added.append(S.note(s, 0.125, pitch, 0.35 + take.rng.uniform(0, 0.1)))
                    k += 1
            else:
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


# ---------------------------------------------------------------- a whole song

def make_song(take, genre):
    gen = G.GENRES[genre]
    rng = take.rng
    root = rng.choice([0, 2, 4, 5, 7, 9]) if gen["mode"] == "major" else rng.choice([9, 4, 2, 7, 0, 5])
    song = {
        "version": 2,
        "bpm": gen["bpm"],
        "key": T.key_text(root, gen["mode"]),
        "lengthBars": 16,
        "masterGainDb": 0,
        "sections": [{"name": "intro", "startBar": 0}, {"name": "verse", "startBar": 4},
                     {"name": "chorus", "startBar": 8}, {"name": "outro", "startBar": 12}],
        "master": [{"type": "limiter", "params": {"ceiling": -1}}],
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
    add_drums(take)
    add_pitched(take, "bass")
    add_pitched(take, "chords")
    add_pitched(take, "pad")
    add_pitched(take, "melody")
    # the lead waits for the verse
    lead = take.song["tracks"][-1]
    v0 = S.bar_start(song, 4)
    lead["notes"] = [n for n in lead["notes"] if n["start"] >= v0 - 1e-9]
    pad = take.song["tracks"][-2]
    for t in take.song["tracks"]:
        # a new song has no loudness to keep: every part sits at its role's level
        role = t["name"].split(" ")[0]
        t["gainDb"] = G.DRUM_GAIN.get(t["name"], G.ROLE_GAIN.get({"keys": "chords", "lead": "melody"}.get(role, role), t["gainDb"]))
    del pad
    take.lines.insert(0, f"new {genre} song: {song['bpm']} BPM, {song['key']}, 16 bars")
