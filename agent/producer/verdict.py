"""The surgical verdict: what a take touched, measured against the song, and
whether that stayed inside what the request named."""
import collections
import json

from vesk.numbers import finite


def note_key(n):
    """A note's identity in the count of changed notes; a field that is
    missing or not a finite number counts as the reader's default."""
    def num(k, d):
        return finite(n.get(k, d), d)
    return "%d:%d:%d:%d" % (round(num("start", 0) * 1000), round(num("pitch", 60)), round(num("len", 0.25) * 1000),
                            round(num("vel", 0.8) * 100))


def _tracks(song):
    out = collections.OrderedDict()
    for t in song.get("tracks", []):
        if isinstance(t, dict):
            out.setdefault(str(t.get("name", "")), t)
    return out


def _canon(v):
    return json.dumps(v, sort_keys=True)


def diff(base, take):
    """(note changes, touched track names, changed song keys)."""
    bt, tt = _tracks(base), _tracks(take)
    changes = 0
    touched = []
    for name in list(tt) + [n for n in bt if n not in tt]:
        a, b = bt.get(name), tt.get(name)
        an = collections.Counter(note_key(n) for n in (a or {}).get("notes", []) if isinstance(n, dict))
        bn = collections.Counter(note_key(n) for n in (b or {}).get("notes", []) if isinstance(n, dict))
        changes += sum(((an - bn) + (bn - an)).values())
        if a is None or b is None or _canon(a) != _canon(b):
            touched.append(name)
    keys = [k for k in list(take) + [k for k in base if k not in take]
            if k != "tracks" and _canon(base.get(k)) != _canon(take.get(k))]
    return changes, touched, keys


def verdict(base, take, scope_tracks, scope_song, receipts, full_write=False):
    changes, touched, keys = diff(base, take)
    out = [f"track {n}" for n in touched if n not in scope_tracks]
    out += [k for k in keys if k not in scope_song]
    return {
        "clean": not out,
        "full_write": bool(full_write),
        "note_changes": changes,
        "touched_tracks": touched,
        "receipts": [f"{tool}: {summary}" for tool, _, summary, _ in receipts],
        "out_of_scope": out,
    }
