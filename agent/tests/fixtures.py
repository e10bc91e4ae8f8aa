"""Small songs for the producer's tests."""
import copy
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

AGENT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCE_ROOT = os.path.dirname(AGENT)


def _notes(pairs, length=0.5, vel=0.8):
    return [{"start": float(s), "len": length, "pitch": p, "vel": vel} for s, p in pairs]


# 8 bars of A minor with its chords, a kick, a keys part and a reverb bus
MINOR = {
    "version": 2, "bpm": 120, "key": "A minor", "lengthBars": 8, "masterGainDb": 0,
    "sections": [{"name": "verse", "startBar": 0}, {"name": "chorus", "startBar": 4}],
    "buses": [{"id": "verb", "gainDb": -3, "fx": [{"id": "fx_reverb", "params": {"mix": 1.0}}]}],
    "tracks": [
        {"name": "kick", "source": {"kind": "faust", "id": "kick_808"}, "gainDb": -3, "pan": 0,
         "notes": _notes([(b, 36) for b in range(0, 32, 2)], 0.25, 0.9)},
        {"name": "keys", "source": {"kind": "faust", "id": "rhodes"}, "gainDb": -10, "pan": -0.3,
         "notes": _notes([(b * 4 + o, p) for b in range(8) for o, p in ((0, 57), (0, 60), (0, 64))], 3.5, 0.6)},
    ],
    "chords": [{"bar": 1, "chord": "Am"}, {"bar": 2, "chord": "F"}, {"bar": 3, "chord": "C"}, {"bar": 4, "chord": "G"}],
    "customKey": {"kept": True},
}

# 4 bars in D major with no key and no chords: both come from its notes
NO_KEY = {
    "bpm": 96, "lengthBars": 4,
    "tracks": [
        {"name": "piano", "source": {"kind": "faust", "id": "jazz_piano"}, "gainDb": -8, "pan": 0,
         "notes": _notes([(b * 4, p) for b in range(4) for p in (62, 66, 69)] + [(b * 4 + 2, 73) for b in range(4)], 1.5)},
        {"name": "pad a", "source": {"kind": "faust", "id": "pad_evolve"}, "gainDb": -14, "pan": 0, "notes": []},
        {"name": "pad b", "source": {"kind": "faust", "id": "pad_motion"}, "gainDb": -14, "pan": 0, "notes": []},
    ],
}

# 6 bars of 3/4
WALTZ = {
    "bpm": 140, "key": "F major", "lengthBars": 6, "meterMap": [{"bar": 0, "num": 3, "den": 4}],
    "tracks": [{"name": "bells", "source": {"kind": "faust", "id": "fmbell"}, "gainDb": -10, "pan": 0,
                "notes": _notes([(b * 3, 65) for b in range(6)], 1.0)}],
}


def song(which):
    return copy.deepcopy(which)


# 16 bars of a band in C major: intro, verse, chorus and outro of 4 bars each, with drums,
# bass, keys and a lead, chords named, a master set by the user
BAND = {
    "version": 2, "bpm": 100, "key": "C major", "lengthBars": 16, "masterGainDb": -4.5,
    "sections": [{"name": "intro", "startBar": 0}, {"name": "verse", "startBar": 4},
                 {"name": "chorus", "startBar": 8}, {"name": "outro", "startBar": 12}],
    "chords": [{"bar": b + 1, "chord": c} for b, c in enumerate(["C", "G", "Am", "F"] * 4)],
    "tracks": [
        {"name": "kick", "source": {"kind": "faust", "id": "kick_punch"}, "gainDb": -4, "pan": 0,
         "notes": _notes([(b, 36) for b in range(0, 64, 2)], 0.25, 0.9)},
        {"name": "snare", "source": {"kind": "faust", "id": "snare"}, "gainDb": -7, "pan": 0,
         "notes": _notes([(b, 38) for b in range(1, 64, 2)], 0.25, 0.85)},
        {"name": "hats", "source": {"kind": "faust", "id": "hat"}, "gainDb": -13, "pan": 0.2,
         "notes": _notes([(b * 0.5, 42) for b in range(128)], 0.1, 0.5)},
        {"name": "bass", "source": {"kind": "faust", "id": "bass_warm"}, "gainDb": -8, "pan": 0,
         "notes": _notes([(b * 4 + o, p) for b, p in enumerate([36, 43, 45, 41] * 4) for o in (0, 2)], 1.5, 0.8)},
        {"name": "keys", "source": {"kind": "faust", "id": "rhodes"}, "gainDb": -11, "pan": -0.25,
         "notes": _notes([(b * 4, p) for b, ch in enumerate([(60, 64, 67), (59, 62, 67), (60, 64, 69), (60, 65, 69)] * 4)
                          for p in ch], 3.5, 0.6)},
        {"name": "lead", "source": {"kind": "faust", "id": "pluck"}, "gainDb": -9, "pan": 0.1,
         "notes": _notes([(b * 4 + o, p) for b in range(16) for o, p in ((0, 72), (1, 74), (2, 76), (3, 74))], 0.9, 0.75)},
    ],
}
