"""Loudness targets of a master by genre, and the true-peak ceiling."""

import re


GENRE_TARGETS = {
    # genre: (integrated LUFS, loudness range upper bound LU)
    "generic": (-14.0, 14.0),
    "pop": (-11.0, 10.0), "rock": (-11.0, 10.0), "rnb": (-12.0, 10.0), "funk": (-12.0, 12.0),
    "hiphop": (-10.0, 10.0), "trap": (-9.0, 9.0), "drill": (-9.0, 9.0),
    "house": (-9.0, 8.0), "techno": (-9.0, 8.0), "edm": (-8.0, 8.0), "trance": (-9.0, 8.0),
    "dnb": (-8.0, 8.0), "dubstep": (-8.0, 8.0), "garage": (-9.0, 9.0), "psytrance": (-8.0, 7.0),
    "hardstyle": (-7.0, 7.0), "gabber": (-7.0, 7.0), "synthwave": (-11.0, 10.0),
    "lofi": (-14.0, 10.0), "ambient": (-18.0, 16.0), "jazz": (-16.0, 16.0),
    "classical": (-18.0, 20.0), "cinematic": (-16.0, 18.0), "folk": (-14.0, 14.0),
}
CEILING_DBTP = -1.0


def genre_target(genre):
    """(target name, integrated LUFS, upper LRA bound) of a genre hint."""
    g = re.sub(r"[^a-z0-9]", "", (genre or "").lower())
    for key in GENRE_TARGETS:
        if g and (g == key or g.startswith(key) or key in g):
            lufs, lra = GENRE_TARGETS[key]
            return key, lufs, lra
    lufs, lra = GENRE_TARGETS["generic"]
    return "generic", lufs, lra
