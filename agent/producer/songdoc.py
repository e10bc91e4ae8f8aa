"""Song files kept as plain dicts, so that every key the producer does not
know survives a take untouched."""
import json
import re

from vesk import paths as _paths
from vesk import song as _song
from vesk.numbers import finite
from vesk.song import SongError, read_bytes, write_atomic  # noqa: F401 (the producer's modules read and write through them)

DRUM_IDS = {
    "kick_808", "kick_punch", "kick_punch_tight", "hardkick", "kick_psy", "kick_gabber", "blast_kick",
    "snare", "brush_snare", "clap_909", "hat", "hat_metal", "ride_cymbal", "crash_noise", "rev_crash",
    "shaker", "conga", "clave", "cowbell", "darbuka", "dhol", "log_drum", "guira", "timpani", "chip_noise",
}
_DRUM_WORDS = re.compile(r"kick|snare|clap|hat|hihat|drum|perc|ride|crash|shaker|conga|tom|cymbal|rim|beat")


def load_song_text(text):
    """The song in text (or bytes) through the one song reader."""
    song = _song.parse_song(text)
    song.setdefault("tracks", [])
    if not isinstance(song["tracks"], list):
        raise SongError("the song's tracks are not a list")
    return song


def load_song(path):
    return load_song_text(_song.read_bytes(path))


def _clean(value):
    if isinstance(value, float):
        # NaN and infinities become 0: a written song holds finite numbers only
        value = round(finite(value, 0.0), 6)
        # a whole number is written as one ("32", not "32.0"), as the program writes it
        return int(value) if value.is_integer() and abs(value) < 2 ** 53 else value
    if isinstance(value, dict):
        return {k: _clean(v) for k, v in value.items()}
    if isinstance(value, list):
        return [_clean(v) for v in value]
    return value


def song_text(song):
    """The file text: two-space indentation, CRLF line ends, no line end at the end."""
    return json.dumps(_clean(song), indent=2, ensure_ascii=False).replace("\n", "\r\n")


_OLD_TEMPORARY = re.compile(r"^\..+\.tmp-[A-Za-z0-9_]{8}$")   # the mkstemp names of earlier writers


def sweep_temporaries(folder):
    """Deletes the temporaries of atomic writes in folder whose writer is gone
    (a producer or tool killed mid-write). Returns the names deleted."""
    return _song.sweep_temporaries(folder, also=_OLD_TEMPORARY)


def save_song(song, path):
    """Writes the song in the program's layout, through the gate of written songs."""
    write_atomic(path, _song.encode_song(_clean(song), pretty=True))


# ---------------------------------------------------------------- time

def meter_points(song):
    pts = []
    for p in song.get("meterMap") or []:
        if not isinstance(p, dict):
            continue
        bar = float(p.get("bar", 0) or 0)
        if bar < 0:
            continue
        num = int(p.get("num", 4) or 4)
        den = int(p.get("den", 4) or 4)
        num = 32 if num > 32 else (1 if num < 2 else num)
        den = den if den in (1, 2, 4, 8, 16) else 4
        pts.append((bar, num, den))
    pts.sort()
    return pts


GRID_BUILDS = [0]   # how many times bar boundaries were worked out from the meter points
LOOKUPS = [0]       # bar look-ups (bar_start, bar_at, bar_len_at) since the counter was reset
_GRIDS = {}
_BY_MAP = {}        # id of a song's meterMap list -> (the list, its length, its grid)


class BarGrid:
    """Bar boundaries of one meter map, worked out once and extended on demand."""

    def __init__(self, points):
        GRID_BUILDS[0] += 1
        self.points = points
        self.starts = [0.0]
        self.lens = []

    def _len_of(self, bar):
        length = 4.0
        for b, num, den in self.points:
            if b <= bar + 1e-9:
                length = 4.0 * num / den
            else:
                break
        return length

    def _extend(self, bar):
        if bar > 200000:
            raise ValueError("bar out of range")
        while len(self.lens) <= bar:
            i = len(self.lens)
            length = self._len_of(i)
            self.lens.append(length)
            self.starts.append(self.starts[-1] + length)

    def bar_len(self, bar):
        bar = max(0, int(bar))
        self._extend(bar)
        return self.lens[bar]

    def start(self, bar):
        whole = max(0, int(bar))
        self._extend(whole)
        return self.starts[whole] + (bar - whole) * self.lens[whole] if bar > whole else self.starts[whole]

    def bar_at(self, beat):
        import bisect
        while self.starts[-1] <= beat + 1e-9:
            self._extend(len(self.lens) + 64)
        i = bisect.bisect_right(self.starts, beat + 1e-9) - 1
        i = max(0, i)
        return i + (beat - self.starts[i]) / self.lens[i]


def grid(song):
    """The bar grid of a song's meter map (shared by every song with the same map)."""
    LOOKUPS[0] += 1
    mm = song.get("meterMap")
    if not mm:
        key = ()
    else:
        hit = _BY_MAP.get(id(mm))
        if hit is not None and hit[0] is mm and hit[1] == len(mm) and hit[3] == repr(mm[0]):
            return hit[2]
        key = tuple(meter_points(song))
    g = _GRIDS.get(key)
    if g is None:
        if len(_GRIDS) > 64:
            _GRIDS.clear()
        g = _GRIDS[key] = BarGrid(list(key))
    if mm:
        if len(_BY_MAP) > 256:
            _BY_MAP.clear()
        _BY_MAP[id(mm)] = (mm, len(mm), g, repr(mm[0]))
    return g


def bar_len_at(song, bar):
    """Length in quarter beats of the bar with this 0-based index."""
    return grid(song).bar_len(bar)


def bar_start(song, bar):
    """Quarter beat at which 0-based whole bar `bar` starts."""
    return grid(song).start(bar)


def bar_at(song, beat):
    return grid(song).bar_at(beat)


def length_bars(song):
    try:
        n = float(song.get("lengthBars", 4) or 4)
    except (TypeError, ValueError):
        n = 4.0
    return max(1, int(round(n)))


def total_beats(song):
    return bar_start(song, length_bars(song))


def beats_per_bar(song):
    return bar_len_at(song, 0)


def meter(song):
    pts = meter_points(song)
    return (pts[0][1], pts[0][2]) if pts and pts[0][0] <= 0 else (4, 4)


# ---------------------------------------------------------------- tracks

def source_id(track):
    src = track.get("source")
    if isinstance(src, dict):
        for k in ("id", "kit", "plugin"):
            if k in src:
                return str(src[k])
        return ""
    return str(track.get("instrument", "kick_808"))


def is_drum_track(track):
    sid = source_id(track)
    if sid in DRUM_IDS:
        return True
    if isinstance(track.get("source"), dict) and track["source"].get("kind") == "sample":
        return True
    return bool(_DRUM_WORDS.search(str(track.get("name", "")).lower())) and sid not in (
        "bass_warm", "rhodes", "pad_evolve")


def notes_of(track):
    n = track.get("notes")
    return [x for x in n if isinstance(x, dict)] if isinstance(n, list) else []


def track_names(song):
    return [str(t.get("name", "")) for t in song.get("tracks", []) if isinstance(t, dict)]


def unique_name(song, base):
    names = set(track_names(song))
    if base not in names:
        return base
    i = 2
    while f"{base} {i}" in names:
        i += 1
    return f"{base} {i}"


def note(start, length, pitch, vel):
    return {"start": round(start, 6), "len": round(max(0.01, length), 6),
            "pitch": int(max(0, min(127, pitch))), "vel": round(max(0.05, min(1.0, vel)), 3)}


def safe_stem(name):
    """The name itself when it can stand as a song's file name inside songs/
    (the package's plain-name rule: no separators or control characters, no
    leading dot, at most 120 characters); None when it cannot."""
    return name if _paths.is_plain_name(name) else None


# ---------------------------------------------------------------- roles

BASS_IDS = {"bass_warm", "sub_clean", "sub_808_slide", "reese", "acid303", "acid303_slide", "acid_devilfish",
            "upright_bass", "chip_bass", "tuba", "wobble", "fx_bass_grit"}
PAD_IDS = {"pad_evolve", "pad_motion", "vox_pad", "strings_disco", "tanpura_drone"}
LEAD_IDS = {"lead_legato", "pluck", "pluck2", "flute_lead", "sax_reed", "trumpet_lead", "fmbell", "kalimba",
            "vibraphone", "marimba", "harp", "steel_pan", "fuzz_guitar", "supersaw_jp"}
_NAME_ROLES = [("open hat", r"open ?hat|\bohh?\b"), ("kick", r"kick|\bbd\b"), ("snare", r"snare|\bsd\b"),
               ("clap", r"clap"), ("hat", r"hat|hihat|\bhh\b"), ("ride", r"ride"), ("shaker", r"shaker"),
               ("crash", r"crash|cymbal"), ("bass", r"bass|\bsub\b|808"), ("pad", r"pad|string|choir|atmos"),
               ("chords", r"keys|chord|piano|stab|organ|rhodes|comp|guitar"),
               ("melody", r"lead|melod|hook|topline|arp|riff|vocal|bell")]
DRUM_ROLES = ("kick", "snare", "clap", "hat", "open hat", "ride", "shaker", "crash", "perc")
_ID_ROLES = {"kick_808": "kick", "kick_punch": "kick", "kick_punch_tight": "kick", "hardkick": "kick", "kick_psy": "kick",
             "kick_gabber": "kick", "blast_kick": "kick", "snare": "snare", "brush_snare": "snare", "clap_909": "clap",
             "hat": "hat", "hat_metal": "hat", "ride_cymbal": "ride", "shaker": "shaker", "crash_noise": "crash",
             "rev_crash": "crash"}


def track_role(track):
    """The part a track plays: a drum role (kick, snare, clap, hat, open hat, ride, shaker, crash, perc)
    or bass, chords, pad, melody. The name speaks first, then the voice."""
    name = str(track.get("name", "")).lower()
    sid = source_id(track)
    drum = is_drum_track(track)
    for role, pat in _NAME_ROLES:
        if re.search(pat, name):
            if role in DRUM_ROLES and not drum and role != "crash":
                continue
            if role not in DRUM_ROLES and drum and sid in _ID_ROLES:
                break
            return role
    if sid in _ID_ROLES:
        return _ID_ROLES[sid]
    if drum:
        return "perc"
    if sid in BASS_IDS:
        return "bass"
    if sid in PAD_IDS:
        return "pad"
    if sid in LEAD_IDS:
        return "melody"
    return "chords"


def plays(track):
    """A track counts as present only when it has notes (or audio) and is not muted."""
    return isinstance(track, dict) and not track.get("muted") and (bool(notes_of(track)) or bool(track.get("audioClips")))
