#!/usr/bin/env python3
"""Makes the three stage files of the ghost run from a song: the take as it
streams in at stages 1, 2 and 3 (the third is also the finished take).

    ghost_fixtures.py SONGS_DIR SONG_NAME

Stage 1 adds two notes to track 1, stage 2 four, stage 3 six, and stage 3
also adds three notes to track 2 and drops its first note. The files are
written next to the song as SONG.s1.json, SONG.s2.json and SONG.s3.json.
"""
import copy
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "python"))

from vesk import paths, song as vsong  # noqa: E402


def take_at(song, stage):
    take = copy.deepcopy(song)
    tracks = take.get("tracks", [])
    if len(tracks) > 1:
        notes = tracks[1].setdefault("notes", [])
        for i in range(2 * stage):
            notes.append({"start": 0.5 + i, "len": 0.5, "pitch": 36 + (i % 5), "vel": 0.8})
    if stage == 3 and len(tracks) > 2:
        notes = tracks[2].setdefault("notes", [])
        if notes:
            notes.pop(0)
        for i in range(3):
            notes.append({"start": 8.0 + 2 * i, "len": 1.0, "pitch": 64 + 2 * i, "vel": 0.7})
    return take


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    folder, name = argv[1], argv[2]
    if not paths.is_plain_name(name):
        print("ghost_fixtures: the song name must be a plain file stem", file=sys.stderr)
        return 2
    try:
        song = vsong.read_song(os.path.join(folder, name + ".json"))
        for stage in (1, 2, 3):
            vsong.write_song(os.path.join(folder, f"{name}.s{stage}.json"), take_at(song, stage), pretty=True)
    except (vsong.SongError, OSError) as e:
        print("ghost_fixtures: %s" % e, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
