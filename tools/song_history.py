#!/usr/bin/env python3
"""Per-version statistics of one song for the time machine.

  song_history.py SONG [--limit N] [--root ROOT]

Reads the git history of songs/SONG.json in the payload root (ROOT, else the
folder above this script's) and the song's local journal copies
(songs/.journal/SONG-<ms>.json), and prints one JSON object per version on
its own line, newest first, at most N (150) of them:

  sha      short commit id, or "journal-<ms>" for a journal copy
  epoch    commit (or copy) time, seconds since 1970 UTC
  age      relative age, e.g. "3 hours ago"
  subject  commit subject
  kind     0 accepted take, 1 other commit, 2 other commit naming this song,
           3 a take that was let go, 4 a take reshaped by feedback
  path     the song file at that version, relative to the root
  added, removed   notes added and removed against the version before it
  touched  names of the tracks this version changed
  beats    the song's length in beats
  mass     the number of notes in the song
  strips   one per track: {"n": name, "pr": 1 when the track's sound, gain or
           pan changed (or it is new), "g": [density row of 48 hex digits],
           "a": [[start, pitch, len] added], "r": [[start, pitch, len] removed]}

Nothing is ever written; git is only read. Lines that are not JSON objects
(warnings) may appear and are skipped by the reader.
"""

import argparse
import json
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "python"))

from vesk import paths, song as vsong  # noqa: E402

CELLS = 48
MAX_POINTS = 400


def run_git(root, args, data=None):
    """git in the payload's own repository only: never one above the root
    (a payload inside a larger checkout has no history), never one named by
    the environment."""
    if not os.path.exists(os.path.join(root, ".git")):
        return subprocess.CompletedProcess(args, 128, b"", b"")
    env = {k: v for k, v in os.environ.items()
           if k not in ("GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE", "GIT_OBJECT_DIRECTORY", "GIT_COMMON_DIR")}
    env["GIT_CEILING_DIRECTORIES"] = os.path.dirname(os.path.realpath(root))
    return subprocess.run(["git", "-C", root] + args, input=data, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, timeout=60, env=env)


def log_rows(root, rel, limit):
    r = run_git(root, ["log", "--format=%h|%ct|%ar|%s", "-%d" % limit, "--", rel])
    if r.returncode != 0:
        return []
    rows = []
    for line in r.stdout.decode("utf-8", "replace").splitlines():
        parts = line.strip().split("|", 3)
        if len(parts) < 4:
            continue
        try:
            epoch = int(parts[1])
        except ValueError:
            epoch = 0
        rows.append({"sha": parts[0], "epoch": epoch, "age": parts[2], "subject": parts[3], "path": rel})
    return rows


def read_versions(root, specs):
    """The bytes of each "sha:path" (None when missing), through one git cat-file."""
    if not specs:
        return []
    r = run_git(root, ["cat-file", "--batch"], ("\n".join(specs) + "\n").encode())
    out, pos, texts = r.stdout, 0, []
    for _ in specs:
        end = out.find(b"\n", pos)
        if end < 0:
            texts.append(None)
            continue
        header = out[pos:end].decode("utf-8", "replace").split()
        pos = end + 1
        if len(header) == 3 and header[1] == "blob":
            size = int(header[2])
            texts.append(out[pos:pos + size])
            pos += size + 1
        else:
            texts.append(None)
    return texts


def journal_rows(root, song):
    folder = os.path.join(root, "songs", ".journal")
    pattern = re.compile(re.escape(song) + r"-(\d+)\.json$")
    rows = []
    try:
        names = os.listdir(folder)
    except OSError:
        return rows
    for name in names:
        m = pattern.match(name)
        if not m:
            continue
        ms = int(m.group(1))
        rows.append({"sha": "journal-%d" % ms, "epoch": ms // 1000, "age": relative_age(ms // 1000),
                     "subject": "local journal copy", "path": "songs/.journal/" + name})
    return rows


def relative_age(epoch, now=None):
    d = max(0, int((now or time.time()) - epoch))
    for size, unit in ((86400 * 365, "year"), (86400 * 30, "month"), (86400 * 7, "week"), (86400, "day"),
                       (3600, "hour"), (60, "minute")):
        if d >= size:
            n = d // size
            return "%d %s%s ago" % (n, unit, "" if n == 1 else "s")
    return "%d seconds ago" % d


def kind_of(subject, song):
    low = subject.lower()
    if subject.startswith("accept proposal on "):
        return 0
    if subject.startswith("reject take on "):
        return 3
    if subject.startswith("revise take on "):
        return 4
    return 2 if song.lower() in low else 1


def parse_song(data):
    """The song of a version through the one song reader; None when it is none."""
    if data is None:
        return None
    try:
        return vsong.parse_song(data)
    except vsong.SongError:
        return None


def note_key(n):
    try:
        return (round(float(n.get("start", 0)), 4), int(n.get("pitch", 0)), round(float(n.get("len", 0)), 4))
    except (TypeError, ValueError, AttributeError):
        return None


def tracks_of(song):
    out = {}
    for t in (song or {}).get("tracks", []) or []:
        if isinstance(t, dict):
            name = str(t.get("name", ""))
            keys = [k for k in (note_key(n) for n in t.get("notes", []) or []) if k is not None]
            sound = json.dumps([t.get("source"), t.get("gainDb"), t.get("pan")], sort_keys=True)
            out.setdefault(name, (keys, sound))
    return out


def song_beats(song):
    try:
        bars = float(song.get("lengthBars", 0))
    except (TypeError, ValueError):
        bars = 0
    beats = bars * 4
    for t in song.get("tracks", []) or []:
        for n in (t.get("notes", []) if isinstance(t, dict) else []) or []:
            k = note_key(n)
            if k:
                beats = max(beats, k[0] + k[2])
    return beats


def density(keys, beats):
    cells = [0] * CELLS
    for start, _pitch, _len in keys:
        i = int(start / max(beats, 1) * CELLS)
        if 0 <= i < CELLS:
            cells[i] += 1
    top = max(cells) if cells else 0
    if top == 0:
        return "0" * CELLS
    return "".join("%x" % (0 if c == 0 else max(1, min(15, round(15 * c / top)))) for c in cells)


def multiset_diff(a, b):
    """Items of a not in b, counting repeats."""
    left = {}
    for k in b:
        left[k] = left.get(k, 0) + 1
    out = []
    for k in a:
        if left.get(k, 0) > 0:
            left[k] -= 1
        else:
            out.append(k)
    return out


def stats(song, before):
    now_tracks = tracks_of(song)
    old_tracks = tracks_of(before) if before is not None else {}
    beats = song_beats(song)
    added_total = removed_total = mass = 0
    touched, strips = [], []
    for name, (keys, sound) in now_tracks.items():
        old_keys, old_sound = old_tracks.get(name, ([], None))
        added = multiset_diff(keys, old_keys)
        removed = multiset_diff(old_keys, keys)
        sound_changed = before is not None and sound != old_sound
        mass += len(keys)
        added_total += len(added)
        removed_total += len(removed)
        if added or removed or sound_changed:
            touched.append(name)
        strips.append({"n": name, "pr": 1 if sound_changed else 0, "g": [density(keys, beats)],
                       "a": [[s, p, l] for s, p, l in added[:MAX_POINTS]],
                       "r": [[s, p, l] for s, p, l in removed[:MAX_POINTS]]})
    for name, (old_keys, _sound) in old_tracks.items():
        if name not in now_tracks:
            removed_total += len(old_keys)
            touched.append(name)
    return {"added": added_total, "removed": removed_total, "touched": touched, "beats": beats, "mass": mass,
            "strips": strips}


def main(argv=None):
    p = argparse.ArgumentParser(description="Per-version statistics of one song.")
    p.add_argument("song")
    p.add_argument("--limit", type=int, default=150)
    p.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    args = p.parse_args(argv)
    if not paths.is_plain_name(args.song):
        print("song_history: not a song name: %r" % args.song, file=sys.stderr)
        return 2
    root = args.root
    rel = "songs/%s.json" % args.song
    limit = max(1, args.limit)

    rows = log_rows(root, rel, limit) + journal_rows(root, args.song)
    rows.sort(key=lambda r: r["epoch"], reverse=True)
    rows = rows[:limit]

    commits = [r for r in rows if not r["sha"].startswith("journal")]
    texts = dict(zip((r["sha"] for r in commits), read_versions(root, ["%s:%s" % (r["sha"], rel) for r in commits])))
    songs = []
    for r in rows:
        if r["sha"].startswith("journal"):
            try:
                songs.append(parse_song(vsong.read_bytes(os.path.join(root, r["path"]))))
            except vsong.SongError:
                songs.append(None)
        else:
            songs.append(parse_song(texts.get(r["sha"])))

    # The version before the oldest listed one, so that it too has a difference.
    oldest_before = None
    if commits and len(rows) == limit:
        parent = read_versions(root, ["%s^:%s" % (commits[-1]["sha"], rel)])
        oldest_before = parse_song(parent[0]) if parent else None

    for i, r in enumerate(rows):
        song = songs[i]
        if song is None:
            continue
        before = next((s for s in songs[i + 1:] if s is not None), oldest_before)
        out = {"sha": r["sha"], "age": r["age"], "subject": r["subject"], "kind": kind_of(r["subject"], args.song),
               "path": r["path"], "epoch": r["epoch"]}
        out.update(stats(song, before))
        print(json.dumps(out, separators=(",", ":")))
    sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
