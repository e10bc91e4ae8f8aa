#!/usr/bin/env python3
"""A Rekordbox collection (the XML the DJ program exports) read into a DJ set
plan.

    rekordbox_import.py COLLECTION.xml [--playlist NAME] [--out PLAN.json]

Each track of the collection (or of the named playlist) is read with its
tempo, its key as a Camelot code, its first beat and first downbeat (from
the beat grid), its length and its file. The plan orders the tracks for a
set: it starts from the slowest track and each next track is the one whose
key sits next to the current one on the Camelot wheel (same code, one step
round, or the relative major/minor) with the nearest tempo; a track that
has no such neighbour comes after the others at the nearest tempo. Each
step says how the keys relate, how far the tempo moves and where to mix:
in on the incoming track's first downbeat, out 32 bars before the outgoing
track's end on its grid.

The plan is written as JSON to songs/sets/<collection name>.json of the
payload (or --out); the last line printed sums it up.
"""

import json
import os
import re
import sys
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "python"))

from vesk import connect_common  # noqa: E402
from vesk.connect_common import ConnectError, song_io  # noqa: E402

MAX_TRACKS = 100_000

# Camelot codes of keys written as letters (minor keys end in "m").
_MAJOR = {"B": 1, "F#": 2, "Gb": 2, "Db": 3, "C#": 3, "Ab": 4, "G#": 4, "Eb": 5, "D#": 5, "Bb": 6, "A#": 6,
          "F": 7, "C": 8, "G": 9, "D": 10, "A": 11, "E": 12, "Cb": 1, "Fb": 12, "E#": 7, "B#": 8}
_MINOR = {"G#": 1, "Ab": 1, "D#": 2, "Eb": 2, "A#": 3, "Bb": 3, "F": 4, "E#": 4, "C": 5, "G": 6, "D": 7,
          "A": 8, "E": 9, "B": 10, "Cb": 10, "F#": 11, "Gb": 11, "C#": 12, "Db": 12}
# Open Key notation (1d = C major = 8B, 1m = A minor = 8A).
_OPEN_SHIFT = 7


def camelot(tonality):
    """The Camelot code ("8A") of a key as the collection writes it: letter
    names ("Am", "F#m", "Eb", "C major", "Bbmin"), Camelot itself ("8A") or
    Open Key ("1m"). Empty when unknown."""
    t = (tonality or "").strip().replace("\u266f", "#").replace("\u266d", "b")
    if not t:
        return ""
    m = re.fullmatch(r"(1[0-2]|[1-9])\s*([ABab])", t)
    if m:
        return f"{int(m.group(1))}{m.group(2).upper()}"
    m = re.fullmatch(r"(1[0-2]|[1-9])\s*([dmDM])", t)
    if m:
        n = (int(m.group(1)) + _OPEN_SHIFT - 1) % 12 + 1
        return f"{n}{'A' if m.group(2).lower() == 'm' else 'B'}"
    m = re.fullmatch(r"([A-Ga-g])([#b]?)\s*(m|min|minor|maj|major|M)?", t)
    if not m:
        return ""
    name = m.group(1).upper() + m.group(2)
    minor = (m.group(3) or "") in ("m", "min", "minor")
    table = _MINOR if minor else _MAJOR
    if name not in table:
        return ""
    return f"{table[name]}{'A' if minor else 'B'}"


def key_relation(a, b):
    """How two Camelot codes sit on the wheel: "same key", "one step",
    "relative", "energy boost" (+2), or "clash"; "unknown" without keys."""
    if not a or not b:
        return "unknown"
    na, la = int(a[:-1]), a[-1]
    nb, lb = int(b[:-1]), b[-1]
    step = min((na - nb) % 12, (nb - na) % 12)
    if la == lb and step == 0:
        return "same key"
    if la == lb and step == 1:
        return "one step"
    if la != lb and step == 0:
        return "relative"
    if la == lb and (nb - na) % 12 == 2:
        return "energy boost"
    return "clash"


def _num(text, default=0.0):
    return song_io.finite_or(text, default)


def _path_of(location):
    if not location:
        return ""
    if location.startswith("file://"):
        p = urllib.parse.urlparse(location)
        return urllib.parse.unquote(p.path)
    return location


def read_collection(path, playlist=None):
    """The tracks of a collection (or of one playlist) and what was left out."""
    connect_common.require_regular(path)
    song_io.check_size(path, connect_common.MAX_XML_BYTES)
    with open(path, "rb") as f:
        data = f.read(connect_common.MAX_XML_BYTES + 1)
    root = connect_common.parse_xml(data, "the collection")
    if root.tag != "DJ_PLAYLISTS":
        raise ConnectError(f"not a Rekordbox collection (root element {root.tag})")
    coll = root.find("COLLECTION")
    if coll is None:
        raise ConnectError("the collection has no COLLECTION element")
    left = set()
    tracks = {}
    order = []
    for el in coll.findall("TRACK"):
        if len(order) >= MAX_TRACKS:
            left.add(f"tracks after the first {MAX_TRACKS}")
            break
        tid = el.get("TrackID") or str(len(order) + 1)
        tempos = el.findall("TEMPO")
        bpm = _num(el.get("AverageBpm"), 0.0)
        first_beat = first_down = None
        if tempos:
            t0 = tempos[0]
            first_beat = max(0.0, _num(t0.get("Inizio"), 0.0))
            grid_bpm = _num(t0.get("Bpm"), bpm)
            if bpm <= 0:
                bpm = grid_bpm
            beat_no = int(_num(t0.get("Battito"), 1))
            metro = t0.get("Metro") or "4/4"
            per_bar = int(_num(metro.split("/")[0], 4)) if "/" in metro else 4
            per_bar = per_bar if 1 <= per_bar <= 32 else 4
            if grid_bpm > 0 and 1 <= beat_no <= per_bar:
                first_down = first_beat + ((per_bar - beat_no + 1) % per_bar) * 60.0 / grid_bpm
            else:
                first_down = first_beat
            if len({t.get("Bpm") for t in tempos}) > 1:
                left.add("tempo changes inside tracks (the first tempo is used)")
        else:
            left.add("tracks without a beat grid")
        if not 0 < bpm <= 999:
            bpm = 0.0
        tonality = el.get("Tonality") or ""
        cues = [round(_num(pm.get("Start")), 3) for pm in el.findall("POSITION_MARK")
                if int(_num(pm.get("Num"), -1)) >= 0]
        track = {
            "id": tid,
            "title": (el.get("Name") or "").strip()[:256],
            "artist": (el.get("Artist") or "").strip()[:256],
            "file": _path_of(el.get("Location") or "")[:4096],
            "seconds": round(max(0.0, _num(el.get("TotalTime"), 0.0)), 3),
            "bpm": round(bpm, 2),
            "key": tonality[:16],
            "camelot": camelot(tonality),
            "firstBeat": round(first_beat, 3) if first_beat is not None else None,
            "firstDownbeat": round(first_down, 3) if first_down is not None else None,
            "hotCues": sorted(cues)[:16],
        }
        if tonality and not track["camelot"]:
            left.add("keys that are not key names")
        tracks[tid] = track
        order.append(tid)
    if playlist:
        node = None
        for n in root.iter("NODE"):
            if n.get("Name") == playlist and n.get("Type") == "1":
                node = n
                break
        if node is None:
            raise ConnectError(f"the collection has no playlist named {playlist!r}")
        ids = []
        for t in node.findall("TRACK"):
            k = t.get("Key")
            if k in tracks:
                ids.append(k)
            else:
                left.add("playlist entries missing from the collection")
        order = ids
    return [tracks[t] for t in order], left


def _tempo_gap(a, b):
    """The relative tempo move from a to b, counting half and double time
    as the same tempo."""
    if a <= 0 or b <= 0:
        return 1.0
    return min(abs(b * f / a - 1.0) for f in (0.5, 1.0, 2.0))


def plan_set(tracks):
    """The tracks in set order with how each one is mixed into the next."""
    if not tracks:
        return []
    left = list(tracks)
    known = [t for t in left if t["bpm"] > 0]
    first = min(known, key=lambda t: t["bpm"]) if known else left[0]
    order = [first]
    left.remove(first)
    while left:
        cur = order[-1]
        good = [t for t in left if key_relation(cur["camelot"], t["camelot"]) in ("same key", "one step", "relative")]
        pool = good or left
        nxt = min(pool, key=lambda t: (_tempo_gap(cur["bpm"], t["bpm"]), t["bpm"]))
        order.append(nxt)
        left.remove(nxt)
    steps = []
    for i, t in enumerate(order):
        step = {"track": t}
        if i + 1 < len(order):
            n = order[i + 1]
            fold = min((0.5, 1.0, 2.0), key=lambda f: abs(n["bpm"] * f / t["bpm"] - 1.0)) if t["bpm"] > 0 else 1.0
            step["next"] = {
                "keys": key_relation(t["camelot"], n["camelot"]),
                # half or double time counts as the same tempo
                "tempoChangePct": (round(100.0 * (n["bpm"] * fold / t["bpm"] - 1.0), 2)
                                   if t["bpm"] > 0 and n["bpm"] > 0 else None),
                "halfOrDoubleTime": fold != 1.0 and t["bpm"] > 0 and n["bpm"] > 0,
                "mixOut": _mix_out(t),
                "mixIn": n["firstDownbeat"] if n["firstDownbeat"] is not None else 0.0,
            }
        steps.append(step)
    return steps


def _mix_out(t):
    """32 bars before the end of a track, on its grid (4/4)."""
    if t["bpm"] <= 0 or t["seconds"] <= 0:
        return max(0.0, t["seconds"] - 60.0)
    bar = 4 * 60.0 / t["bpm"]
    start = t["firstDownbeat"] or 0.0
    out = t["seconds"] - 32 * bar
    if out <= start:
        return round(start, 3)
    return round(start + int((out - start) / bar) * bar, 3)


def main(argv):
    argv = song_io.positional(argv)
    playlist = out = None
    files = []
    i = 0
    while i < len(argv):
        if argv[i] == "--playlist" and i + 1 < len(argv):
            playlist = argv[i + 1]
            i += 2
        elif argv[i] == "--out" and i + 1 < len(argv):
            out = argv[i + 1]
            i += 2
        else:
            files.append(argv[i])
            i += 1
    if len(files) != 1:
        print("usage: rekordbox_import.py COLLECTION.xml [--playlist NAME] [--out PLAN.json]")
        return 2
    src = files[0]
    tracks, left = read_collection(src, playlist)
    if not tracks:
        raise ConnectError("the collection holds no tracks")
    steps = plan_set(tracks)
    name = os.path.splitext(os.path.basename(src))[0] or "collection"
    if out is None:
        from vesk import paths
        folder = os.path.join(paths.payload_root(), "songs", "sets")
        os.makedirs(folder, exist_ok=True)
        out = os.path.join(folder, paths.safe_stem(name) + ".json")
    plan = {"collection": os.path.basename(src), "playlist": playlist, "tracks": len(steps), "set": steps}
    text = json.dumps(plan, indent=1, allow_nan=False) + "\n"
    connect_common.write_output(out, text.encode("utf-8"))
    clashes = sum(1 for s in steps if s.get("next", {}).get("keys") == "clash")
    tail = "; left out: " + ", ".join(sorted(left)) if left else ""
    print(f"read {len(steps)} tracks; DJ set plan ({clashes} key clashes) -> {out}{tail}")
    return 0


if __name__ == "__main__":
    sys.exit(connect_common.guarded(main, sys.argv[1:]))
