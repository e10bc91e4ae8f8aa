"""Song files kept as plain dicts, so that every key the producer does not
know survives a take untouched."""
import json
import os
import re
import tempfile

DRUM_IDS = {
    "kick_808", "kick_punch", "kick_punch_tight", "hardkick", "kick_psy", "kick_gabber", "blast_kick",
    "snare", "brush_snare", "clap_909", "hat", "hat_metal", "ride_cymbal", "crash_noise", "rev_crash",
    "shaker", "conga", "clave", "cowbell", "darbuka", "dhol", "log_drum", "guira", "timpani", "chip_noise",
}
_DRUM_WORDS = re.compile(r"kick|snare|clap|hat|hihat|drum|perc|ride|crash|shaker|conga|tom|cymbal|rim|beat")


def load_song_text(text):
    song = json.loads(text)
    if not isinstance(song, dict):
        raise ValueError("a song file holds one JSON object")
    song.setdefault("tracks", [])
    if not isinstance(song["tracks"], list):
        raise ValueError("the song's tracks are not a list")
    return song


def load_song(path):
    with open(path, "r", encoding="utf-8") as f:
        return load_song_text(f.read())


def _clean(value):
    if isinstance(value, float):
        return round(value, 6) if value == value and abs(value) != float("inf") else 0.0
    if isinstance(value, dict):
        return {k: _clean(v) for k, v in value.items()}
    if isinstance(value, list):
        return [_clean(v) for v in value]
    return value


def song_text(song):
    """The file text: two-space indentation, CRLF line ends, no line end at the end."""
    return json.dumps(_clean(song), indent=2, ensure_ascii=False).replace("\n", "\r\n")


_TEMPORARY = re.compile(r"^\..+\.tmp-[A-Za-z0-9_]{8}$")


def sweep_temporaries(folder):
    """Deletes the temporaries write_atomic left in folder when a producer was
    killed mid-write. Only for the producer that holds the payload (no other
    producer writes there then). Returns the names deleted."""
    gone = []
    try:
        names = os.listdir(folder)
    except OSError:
        return gone
    for name in names:
        path = os.path.join(folder, name)
        if _TEMPORARY.match(name) and os.path.isfile(path) and not os.path.islink(path):
            try:
                os.unlink(path)
                gone.append(name)
            except OSError:
                pass
    return gone


def write_atomic(path, data):
    """Replaces path with data (bytes or text) through a temporary file and a rename."""
    if isinstance(data, str):
        data = data.encode("utf-8")
    folder = os.path.dirname(os.path.abspath(path))
    os.makedirs(folder, exist_ok=True)
    fd, tmp = tempfile.mkstemp(prefix="." + os.path.basename(path) + ".tmp-", dir=folder)
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(data)
            f.flush()
            os.fsync(f.fileno())
        os.replace(tmp, path)
    except BaseException:
        try:
            os.unlink(tmp)
        except OSError:
            pass
        raise


def save_song(song, path):
    write_atomic(path, song_text(song))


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


def bar_len_at(song, bar):
    """Length in quarter beats of the bar with this 0-based index."""
    length = 4.0
    for b, num, den in meter_points(song):
        if b <= bar + 1e-9:
            length = 4.0 * num / den
    return length


def bar_start(song, bar):
    """Quarter beat at which 0-based whole bar `bar` starts."""
    beat = 0.0
    for i in range(int(bar)):
        beat += bar_len_at(song, i)
    frac = bar - int(bar)
    return beat + frac * bar_len_at(song, int(bar))


def bar_at(song, beat):
    b, acc = 0, 0.0
    while True:
        length = bar_len_at(song, b)
        if acc + length > beat + 1e-9:
            return b + (beat - acc) / length
        acc += length
        b += 1
        if b > 100000:
            return float(b)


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
    """A song name fit to stand in a file name inside songs/; None when it is not."""
    if not isinstance(name, str) or not name or len(name) > 120:
        return None
    if name in (".", "..") or "/" in name or "\\" in name or "\0" in name or name.startswith("."):
        return None
    return name
