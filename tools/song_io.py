"""Shared helpers of the connector tools: reading and writing VESK songs,
the bar/beat arithmetic of the meter map and the tick grid.

A song's note starts and lengths are quarter-note beats; its tempo map and
meter map are placed in (0-based) bars. Every converter works on the
quarter-note tick grid of PPQ ticks per beat, so a round trip keeps each
note to the tick.
"""

import json
import os
import stat
import tempfile

PPQ = 960
MAX_SONG_BYTES = 64 * 1024 * 1024
MAX_INPUT_BYTES = 256 * 1024 * 1024


class ConnectError(Exception):
    """A fault the tool reports in one line and exits non-zero for."""


def check_size(path, limit=MAX_INPUT_BYTES):
    # Only regular files: opening a FIFO blocks until a writer comes, and a
    # device never ends.
    st = os.stat(path)
    if not stat.S_ISREG(st.st_mode):
        raise ConnectError(f"{os.path.basename(path)} is not a regular file")
    size = st.st_size
    if size > limit:
        raise ConnectError(f"{os.path.basename(path)} is too large ({size} bytes)")
    return size


def read_song(path):
    check_size(path, MAX_SONG_BYTES)
    with open(path, "r", encoding="utf-8") as f:
        song = json.load(f)
    if not isinstance(song, dict):
        raise ConnectError("the song file holds no JSON object")
    return song


def write_atomic(path, data):
    """Writes bytes to a temporary file beside path and renames it over."""
    folder = os.path.dirname(os.path.abspath(path))
    fd, tmp = tempfile.mkstemp(prefix=".connect-", dir=folder)
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(data)
        os.replace(tmp, path)
    except BaseException:
        if os.path.exists(tmp):
            os.unlink(tmp)
        raise


def write_song(path, song):
    # compact: the fast encoder, and a 50,000-note song is written in ~0.1 s
    write_atomic(path, (json.dumps(song, separators=(",", ":")) + "\n").encode("utf-8"))


def ticks(beat):
    return int(round(float(beat) * PPQ))


def beats(tick):
    return tick / PPQ


def finite_or(v, default):
    """v as a finite float, or default."""
    try:
        f = float(v)
    except (TypeError, ValueError):
        return default
    return f if f == f and abs(f) != float("inf") else default


def meter_points(song):
    """The meter map as [(bar, num, den)] sorted by bar."""
    out = []
    for m in song.get("meterMap") or []:
        if not isinstance(m, dict):
            continue
        bar = finite_or(m.get("bar"), 0.0)
        num = int(finite_or(m.get("num"), 4))
        den = int(finite_or(m.get("den"), 4))
        if bar < 0 or not 1 <= num <= 32 or den not in (1, 2, 4, 8, 16):
            continue
        out.append((bar, num, den))
    out.sort(key=lambda p: p[0])
    return out


def bar_start_beat(meters, bar):
    """Quarter-note beat at which a fractional 0-based bar starts."""
    total, per_bar, last = 0.0, 4.0, 0.0
    for (b, num, den) in meters:
        if bar <= b:
            break
        if b > last:
            total += (b - last) * per_bar
        per_bar = 4.0 * num / den
        if b > last:
            last = b
    return (bar - last) * per_bar + total


def bar_at_beat(meters, beat):
    per_bar, bar, start = 4.0, 0.0, 0.0
    for (b, num, den) in meters:
        s = bar_start_beat(meters, b)
        if beat + 1e-9 <= s:
            break
        per_bar = 4.0 * num / den
        bar, start = b, s
    return (beat - start) / per_bar + bar


def tempo_ticks(song):
    """The tempo map as [(tick, bpm)], sorted, always with a point at tick 0."""
    meters = meter_points(song)
    base = finite_or(song.get("bpm"), 120.0)
    pts = []
    for p in song.get("tempoMap") or []:
        if isinstance(p, dict):
            bpm = finite_or(p.get("bpm"), base)
            if bpm > 0:
                pts.append((ticks(bar_start_beat(meters, max(0.0, finite_or(p.get("bar"), 0.0)))), bpm))
    pts.sort(key=lambda p: p[0])
    if not pts or pts[0][0] > 0:
        pts.insert(0, (0, base))
    out = []
    for t, bpm in pts:
        if out and out[-1][0] == t:
            out[-1] = (t, bpm)
        else:
            out.append((t, bpm))
    return out


def meter_ticks(song):
    """The meter map as [(tick, num, den)], always with a point at tick 0."""
    meters = meter_points(song)
    out = [(ticks(bar_start_beat(meters, b)), n, d) for (b, n, d) in meters]
    if not out or out[0][0] > 0:
        out.insert(0, (0, 4, 4))
    return out


def song_notes(track):
    """The notes of a track as [(start_tick, len_tick, pitch, vel 0..1)]."""
    out = []
    for n in track.get("notes") or []:
        if not isinstance(n, dict):
            continue
        start = ticks(max(0.0, finite_or(n.get("start"), 0.0)))
        length = max(1, ticks(finite_or(n.get("len"), 0.25)))
        pitch = int(finite_or(n.get("pitch"), 60))
        if not 0 <= pitch <= 127:
            continue
        vel = min(1.0, max(0.0, finite_or(n.get("vel"), 0.8)))
        out.append((start, length, pitch, vel))
    out.sort()
    return out


DRUM_NAMES = ("drum", "kick", "snare", "hat", "perc", "clap", "kit")


def guess_source(name, pitches, drums=False):
    """An instrument of the program's own for an imported part: a drum kit
    piece for drum parts, a bass below C3, else keys."""
    low = name.lower()
    if drums or any(w in low for w in DRUM_NAMES):
        return {"kind": "faust", "id": "kick_808"}
    if pitches and sum(pitches) / len(pitches) < 48:
        return {"kind": "faust", "id": "bass_warm"}
    return {"kind": "faust", "id": "rhodes"}


def build_song(tracks, tempos, meters, key=""):
    """A song from imported parts.

    tracks: [{"name", "notes": [(start_tick, len_tick, pitch, vel)], "drums"}]
    tempos: [(tick, bpm)]; meters: [(tick, num, den)].
    """
    meters = sorted(meters) or [(0, 4, 4)]
    meter_bars = []
    for (t, num, den) in meters:
        bar = bar_at_beat(meter_bars, beats(t))
        if meter_bars and abs(meter_bars[-1][0] - bar) < 1e-9:
            meter_bars[-1] = (bar, num, den)
        else:
            meter_bars.append((round(bar, 9), num, den))
    tempos = sorted(tempos) or [(0, 120.0)]
    # a point that repeats the tempo before it (a meter-only change) says nothing
    tempos = [p for i, p in enumerate(tempos) if i == 0 or p[1] != tempos[i - 1][1]]
    bpm0 = tempos[0][1] if tempos[0][0] == 0 else 120.0
    song = {"version": 2, "bpm": round(bpm0, 6)}
    if key:
        song["key"] = key
    tempo_map = [{"bar": round(bar_at_beat(meter_bars, beats(t)), 9), "bpm": round(b, 6)}
                 for (t, b) in tempos]
    if len(tempo_map) > 1:
        song["tempoMap"] = tempo_map
    if meter_bars != [(0.0, 4, 4)] and meter_bars != [(0, 4, 4)]:
        song["meterMap"] = [{"bar": b, "num": n, "den": d} for (b, n, d) in meter_bars]
    end = 0
    out_tracks = []
    taken = set()
    for tr in tracks:
        notes = sorted(tr.get("notes") or [])
        name = (tr.get("name") or "").strip() or f"track {len(out_tracks) + 1}"
        base, k = name, 2
        while name in taken:
            name = f"{base}_{k}"
            k += 1
        taken.add(name)
        out_notes = []
        for (s, l, p, v) in notes:
            out_notes.append({"start": beats(s), "len": beats(max(1, l)), "pitch": int(p),
                              "vel": round(min(1.0, max(0.0, v)), 4)})
            end = max(end, s + l)
        t = {"name": name,
             "source": tr.get("source") or guess_source(name, [n[2] for n in notes], tr.get("drums", False)),
             "gainDb": 0, "pan": 0, "notes": out_notes}
        if tr.get("audioClips"):
            t["audioClips"] = tr["audioClips"]
        out_tracks.append(t)
    song["lengthBars"] = max(1, int(-(-bar_at_beat(meter_bars, beats(end)) // 1)))
    song["tracks"] = out_tracks
    return song


def song_parts(song):
    """The note tracks of a song for the exporters:
    [{"name", "notes": [(start_tick, len_tick, pitch, vel)], "drums"}]."""
    parts = []
    for tr in song.get("tracks") or []:
        if not isinstance(tr, dict):
            continue
        name = str(tr.get("name") or f"track {len(parts) + 1}")
        src = tr.get("source") if isinstance(tr.get("source"), dict) else {}
        sid = str(src.get("id", "")).lower()
        drums = any(w in sid or w in name.lower() for w in DRUM_NAMES)
        parts.append({"name": name, "notes": song_notes(tr), "drums": drums,
                      "muted": bool(tr.get("muted", False))})
    return parts


def fail(message):
    print(f"error: {message}", flush=True)
    return 2


def positional(argv):
    """The arguments with the first "--" separator removed: callers put it
    before the paths so that no path is ever read as an option."""
    argv = list(argv)
    if "--" in argv:
        argv.remove("--")
    return argv


def run_import(argv, usage, read, unit="lanes", errors=()):
    """The body of every FILE -> SONG.json importer: read(path) gives the
    song and what was left out; the song is written atomically and a line
    says what came in."""
    argv = positional(argv)
    if len(argv) != 2:
        print(f"usage: {usage}")
        return 2
    try:
        song, left = read(argv[0])
        write_song(argv[1], song)
    except (ConnectError, OSError, ValueError) + tuple(errors) as e:
        return fail(str(e))
    notes = sum(len(t["notes"]) for t in song["tracks"])
    tail = "; left out: " + ", ".join(left) if left else ""
    print(f"imported {len(song['tracks'])} {unit}, {notes} notes{tail}")
    return 0


def run_export(argv, usage, write):
    """The body of every SONG.json -> FILE exporter: write(song, path) gives
    the notes written and an optional remark for the summary line."""
    argv = positional(argv)
    if len(argv) != 2:
        print(f"usage: {usage}")
        return 2
    try:
        count, remark = write(read_song(argv[0]), argv[1])
    except (ConnectError, OSError, ValueError) as e:
        return fail(str(e))
    tail = f"; {remark}" if remark else ""
    print(f"wrote {os.path.basename(argv[1])}: {count} notes{tail}")
    return 0

