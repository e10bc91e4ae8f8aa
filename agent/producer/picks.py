"""The user's picks on KEEP: which items of the take stay and which notes are
held back, named by track identity. The window writes the kept take already;
the producer applies the same picks again so that a take file written by an
older window (or left half-picked) still becomes exactly what was kept.
Applying them twice changes nothing."""
import copy

from vesk.numbers import finite

SETTINGS_KEYS = ("bpm", "swing", "masterGainDb", "lengthBars", "key",
                 "master", "buses", "sections", "automation", "tempoMap")


def _tracks(song):
    t = song.get("tracks")
    return t if isinstance(t, list) else []


def _name(track):
    return str(track.get("name", "")) if isinstance(track, dict) else ""


def _find(tracks, name, hint=None):
    if isinstance(hint, int) and 0 <= hint < len(tracks) and _name(tracks[hint]) == name:
        return hint
    for i, t in enumerate(tracks):
        if _name(t) == name:
            return i
    return -1


# the window's reader's defaults for a note that leaves a field out
_NOTE_DEFAULTS = {"start": 0.0, "len": 0.25, "pitch": 60, "vel": 0.8}


def _num(note, key):
    """The note's field by the package's finite rule (a numeric text counts
    as its number, as the window's reader takes it); NaN, infinities and
    anything else give the reader's default."""
    d = float(_NOTE_DEFAULTS[key])
    return finite(note.get(key, d), d) if isinstance(note, dict) else d


def note_key(start, pitch, length, vel):
    """The window's key of a note: start and length in thousandths of a beat,
    the pitch, the velocity in hundredths, each rounded half away from zero."""
    def r(x):
        return int(x + 0.5) if x >= 0 else -int(-x + 0.5)
    return (r(start * 1000), int(pitch), r(length * 1000), r(vel * 100))


def _reverted(item):
    return isinstance(item, dict) and item.get("kept") is False


def apply_picks(take, current, items, held_back_notes):
    """Applies the picks to the take (a song dict, changed in place).
    Returns (reverted item texts, number of notes held back now)."""
    take_tracks = _tracks(take)
    cur_tracks = _tracks(current)
    said = []
    for item in items if isinstance(items, list) else []:
        if not _reverted(item):
            continue
        kind = str(item.get("kind", ""))
        track = str(item.get("track", "") or "")
        take_track = str(item.get("take_track", "") or "")
        if kind == "settings":
            for k in SETTINGS_KEYS:
                if k in current:
                    take[k] = copy.deepcopy(current[k])
                else:
                    take.pop(k, None)
            said.append("song settings")
            continue
        if kind == "added":
            at = _find(take_tracks, take_track, item.get("take_index"))
            if at >= 0:
                del take_tracks[at]
            said.append("new " + take_track)
            continue
        src = _find(cur_tracks, track, item.get("index"))
        if src < 0:
            continue
        if kind == "removed":
            if _find(take_tracks, track) < 0:
                # back after the nearest track before it that the take still has
                pos = 0
                for c in range(src - 1, -1, -1):
                    at = _find(take_tracks, _name(cur_tracks[c]))
                    if at >= 0:
                        pos = at + 1
                        break
                take_tracks.insert(pos, copy.deepcopy(cur_tracks[src]))
            said.append("removal of " + track)
        elif kind in ("changed", "renamed"):
            at = _find(take_tracks, take_track, item.get("take_index"))
            if at >= 0:
                take_tracks[at] = copy.deepcopy(cur_tracks[src])
            said.append(("rename of " if kind == "renamed" else "changes to ") + track)

    held = 0
    for n in held_back_notes if isinstance(held_back_notes, list) else []:
        if not isinstance(n, dict):
            continue
        at = _find(take_tracks, str(n.get("take_track", "")), n.get("take_index"))
        if at < 0 or not isinstance(take_tracks[at].get("notes"), list):
            continue
        key = note_key(_num(n, "start"), _num(n, "pitch"), _num(n, "len"), _num(n, "vel"))
        notes = take_tracks[at]["notes"]
        keep = [x for x in notes
                if note_key(_num(x, "start"), _num(x, "pitch"), _num(x, "len"), _num(x, "vel")) != key]
        held += len(notes) - len(keep)
        take_tracks[at]["notes"] = keep
    return said, held


def reverted_tracks(items):
    """The names of the tracks whose items were left out (both names of a rename)."""
    out = []
    for item in items if isinstance(items, list) else []:
        if _reverted(item):
            for k in ("track", "take_track"):
                name = str(item.get(k, "") or "")
                if name and name not in out:
                    out.append(name)
    return out
