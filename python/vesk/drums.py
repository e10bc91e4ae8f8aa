"""Imported drum lanes as the program's kit.

An importer gives every drum part one lane with a stand-in voice. Here each
note of such a lane gets the drum role of its General MIDI drum note (the
table below); a note the table does not hold gets the role of the nearest
note it does hold. A lane whose notes all share one role plays that role's
voice; a lane of several roles becomes a kit: one lane per role, named after
the lane and the role, next to each other. The notes keep their pitches, so
the score draws each by its own drum.
"""


# General MIDI drum notes and the program's own voice of each role.
KIT_VOICES = [
    ("kick", "kick_808", (35, 36)),
    ("snare", "snare", (37, 38, 40)),
    ("clap", "clap_909", (39,)),
    ("hat", "hat", (42, 44)),
    ("open hat", "hat_metal", (46,)),
    ("tom", "conga", (41, 43, 45, 47, 48, 50)),
    ("crash", "crash_noise", (49, 52, 55, 57)),
    ("ride", "ride_cymbal", (51, 53, 59)),
    ("shaker", "shaker", (54, 69, 70, 82)),
    ("cowbell", "cowbell", (56,)),
    ("conga", "conga", (60, 61, 62, 63, 64, 65, 66, 67, 68)),
    ("clave", "clave", (75, 76, 77)),
]
KIT_OF_NOTE = {n: (role, voice) for role, voice, notes in KIT_VOICES for n in notes}

# The voice importers give a drum part before its drums are known.
STAND_IN = "kick_808"

# General MIDI names of the drum notes 27..87, for the import summary.
GM_NAMES = {
    27: "High Q", 28: "Slap", 29: "Scratch Push", 30: "Scratch Pull", 31: "Sticks", 32: "Square Click",
    33: "Metronome Click", 34: "Metronome Bell", 35: "Acoustic Bass Drum", 36: "Bass Drum", 37: "Side Stick",
    38: "Acoustic Snare", 39: "Hand Clap", 40: "Electric Snare", 41: "Low Floor Tom", 42: "Closed Hi-Hat",
    43: "High Floor Tom", 44: "Pedal Hi-Hat", 45: "Low Tom", 46: "Open Hi-Hat", 47: "Low-Mid Tom",
    48: "Hi-Mid Tom", 49: "Crash Cymbal", 50: "High Tom", 51: "Ride Cymbal", 52: "Chinese Cymbal",
    53: "Ride Bell", 54: "Tambourine", 55: "Splash Cymbal", 56: "Cowbell", 57: "Crash Cymbal 2",
    58: "Vibraslap", 59: "Ride Cymbal 2", 60: "Hi Bongo", 61: "Low Bongo", 62: "Mute Hi Conga",
    63: "Open Hi Conga", 64: "Low Conga", 65: "High Timbale", 66: "Low Timbale", 67: "High Agogo",
    68: "Low Agogo", 69: "Cabasa", 70: "Maracas", 71: "Short Whistle", 72: "Long Whistle", 73: "Short Guiro",
    74: "Long Guiro", 75: "Claves", 76: "Hi Wood Block", 77: "Low Wood Block", 78: "Mute Cuica",
    79: "Open Cuica", 80: "Mute Triangle", 81: "Open Triangle", 82: "Shaker", 83: "Jingle Bell",
    84: "Bell Tree", 85: "Castanets", 86: "Mute Surdo", 87: "Open Surdo",
}


def role_of(pitch):
    """(role, voice, in the table) of a drum note; off the table, the role of
    the nearest note in it (the lower one when two are as near)."""
    if pitch in KIT_OF_NOTE:
        return (*KIT_OF_NOTE[pitch], True)
    nearest = min(KIT_OF_NOTE, key=lambda p: (abs(p - pitch), p))
    return (*KIT_OF_NOTE[nearest], False)


def _note_name(pitch):
    return f"{pitch} {GM_NAMES[pitch]}" if pitch in GM_NAMES else str(pitch)


def kit_lanes(song):
    """Gives every drum lane of an imported song its kit voices, in place.
    Returns the summary notes of what changed (each starts with "drum")."""
    split, voiced, guessed = [], [], {}
    tracks = []
    taken = {t.get("name") for t in song.get("tracks") or []}
    for t in song.get("tracks") or []:
        notes = t.get("notes") or []
        if (t.get("source") or {}).get("id") != STAND_IN or not notes:
            tracks.append(t)
            continue
        groups = {}
        for n in notes:
            role, voice, known = role_of(n["pitch"])
            if not known:
                guessed[n["pitch"]] = role
            groups.setdefault((role, voice), []).append(n)
        if len(groups) == 1:
            ((role, voice),) = groups
            if voice != STAND_IN:
                voiced.append(f"{t['name']} ({role})")
            tracks.append(dict(t, source={"kind": "faust", "id": voice}))
            continue
        split.append(t["name"])
        taken.discard(t["name"])
        for (role, voice), group in sorted(groups.items(), key=lambda kv: min(n["pitch"] for n in kv[1])):
            name = base = f"{t['name']} {role}"
            k = 2
            while name in taken:
                name = f"{base}_{k}"
                k += 1
            taken.add(name)
            tracks.append(dict(t, name=name, source={"kind": "faust", "id": voice}, notes=group))
    song["tracks"] = tracks
    out = []
    if split:
        out.append("drum tracks split into kit lanes: " + ", ".join(split))
    if voiced:
        out.append("drum lanes given their drum's voice: " + ", ".join(voiced))
    if guessed:
        out.append("drum notes off the kit table played as the nearest drum: "
                   + ", ".join(f"{_note_name(p)} as {r}" for p, r in sorted(guessed.items())))
    return out
