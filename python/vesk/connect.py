"""What the connector tools share: songs read through the one reader and
written through the gate, the tick grid, songs built from imported parts,
and the mains of every importer and exporter.

A song's note starts and lengths are quarter-note beats; its tempo map and
meter map are placed in (0-based) bars. Every converter works on the
quarter-note tick grid of PPQ ticks per beat, so a round trip keeps each
note to the tick.
"""

import os
import stat

from . import song as _song
from .numbers import finite as finite_or
from .song import MAX_NAME_CHARS, MAX_SONG_BYTES, SongError, write_atomic  # noqa: F401 (the connectors use them)
from .timeline import bar_at_beat, bar_start_beat, meter_points  # noqa: F401

PPQ = 960
MAX_INPUT_BYTES = 256 * 1024 * 1024


class ConnectError(SongError):
    """A fault the tool reports in one line and exits non-zero for."""


def check_size(path, limit=MAX_INPUT_BYTES):
    """The size of a regular file of at most `limit` bytes; a FIFO, device or
    folder is refused (a reader would block on it or never end)."""
    try:
        st = os.stat(path)
    except OSError as e:
        raise ConnectError(f"cannot read {os.path.basename(path)}: {e.strerror or e}") from None
    if not stat.S_ISREG(st.st_mode):
        raise ConnectError(f"{os.path.basename(path)} is not a regular file")
    if st.st_size > limit:
        raise ConnectError(f"{os.path.basename(path)} is too large ({st.st_size} bytes)")
    return st.st_size


def read_song(path):
    """The song file through the one song reader."""
    return _song.read_song(path)


def write_song(path, song):
    """The song through the gate of written songs, written atomically
    (compact: a 50,000-note song is written in ~0.1 s)."""
    _song.write_song(path, song)


def ticks(beat):
    return int(round(float(beat) * PPQ))


def beats(tick):
    return tick / PPQ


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
        name = (tr.get("name") or "").strip()[:MAX_NAME_CHARS].strip() or f"track {len(out_tracks) + 1}"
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
    """Prints the one line of a failure; the tool exits with 2."""
    print("error: " + (" ".join(str(message).split()) or "failed"), flush=True)
    return 2


def reason(e):
    """The one-line text of a failure: the message of the faults a tool
    expects, the kind and message of any other."""
    if isinstance(e, (ValueError, OSError, LookupError)) and str(e):
        return str(e)
    return f"{type(e).__name__}: {e}" if str(e) else type(e).__name__


def positional(argv):
    """The arguments with the first "--" separator removed: callers put it
    before the paths so that no path is ever read as an option."""
    argv = list(argv)
    if "--" in argv:
        argv.remove("--")
    return argv
