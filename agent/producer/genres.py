"""What each genre asks of the parts: tempo, feel, drum grid, bass line,
chord rhythm, voices and the chord progression it leans on."""

# Drum patterns on a 16-step grid of one 4/4 bar: role -> {step: velocity}.
# "o" marks an open hat (its own track with a longer decay).
_FOUR_FLOOR = {0: 1.0, 4: 0.95, 8: 1.0, 12: 0.95}

GENRES = {
    "house": dict(
        bpm=124, mode="minor", swing=0.5, grid_locked=True,
        drums={"kick": _FOUR_FLOOR, "clap": {4: 0.9, 12: 0.9},
               "hat": {0: 0.5, 4: 0.42, 8: 0.5, 12: 0.42},
               "open hat": {2: 0.75, 6: 0.7, 10: 0.75, 14: 0.7}},
        bass="pushed", bass_voice=["bass_warm", "sub_clean"],
        chords="pushstab", chord_voice=["organ_soul", "rhodes", "brass_stab"],
        pad_voice=["pad_motion", "pad_evolve"], lead_voice=["pluck", "lead_legato"],
        kick_voice="kick_punch", snare_voice="snare", prog={"minor": [0, 6, 5, 6], "major": [0, 4, 5, 3]}),
    "techno": dict(
        bpm=130, mode="minor", swing=0.5, grid_locked=True,
        drums={"kick": _FOUR_FLOOR, "hat": {2: 0.8, 6: 0.8, 10: 0.8, 14: 0.8},
               "clap": {4: 0.7, 12: 0.7}, "shaker": {s: (0.5 if s % 4 else 0.3) for s in range(16)}},
        bass="rolling", bass_voice=["acid303", "bass_warm"],
        chords="pushstab", chord_voice=["fm4_keys", "brass_stab", "keys_dark"],
        pad_voice=["pad_evolve"], lead_voice=["fmbell", "pluck2"],
        kick_voice="kick_punch_tight", snare_voice="clap_909", prog={"minor": [0, 0, 5, 6], "major": [0, 0, 3, 4]}),
    "pop": dict(
        bpm=108, mode="major", swing=0.5, grid_locked=False,
        drums={"kick": {0: 1.0, 7: 0.7, 8: 0.95, 10: 0.6}, "snare": {4: 0.95, 12: 0.95},
               "hat": {s: (0.75 if s % 4 == 0 else 0.55) for s in range(0, 16, 2)}},
        bass="eighths", bass_voice=["bass_warm", "sub_clean"],
        chords="keys", chord_voice=["ep_bright", "rhodes", "jazz_piano"],
        pad_voice=["pad_motion", "vox_pad"], lead_voice=["pluck", "lead_legato", "flute_lead"],
        kick_voice="kick_punch", snare_voice="snare", prog={"major": [0, 4, 5, 3], "minor": [0, 5, 2, 6]}),
    "rock": dict(
        bpm=120, mode="major", swing=0.5, grid_locked=False,
        drums={"kick": {0: 1.0, 8: 0.95, 10: 0.75}, "snare": {4: 1.0, 12: 1.0},
               "hat": {s: (0.8 if s % 4 == 0 else 0.6) for s in range(0, 16, 2)}},
        bass="eighths", bass_voice=["bass_warm", "upright_bass"],
        chords="strum", chord_voice=["guitar_grit", "highgain_guitar", "hammond_organ"],
        pad_voice=["hammond_organ", "strings_disco"], lead_voice=["fuzz_guitar", "lead_legato"],
        kick_voice="kick_punch", snare_voice="snare", prog={"major": [0, 3, 4, 3], "minor": [0, 6, 5, 6]}),
    "hiphop": dict(
        bpm=90, mode="minor", swing=0.58, grid_locked=False,
        drums={"kick": {0: 1.0, 7: 0.75, 10: 0.85}, "snare": {4: 1.0, 12: 1.0, 15: 0.3, 9: 0.25},
               "hat": {s: (0.7 if s % 4 == 0 else (0.5 if s % 2 == 0 else 0.3)) for s in range(16)}},
        bass="hiphop", bass_voice=["sub_clean", "bass_warm"],
        chords="comp", chord_voice=["rhodes", "jazz_piano", "keys_dark"],
        pad_voice=["vox_pad", "pad_evolve"], lead_voice=["vibraphone", "flute_lead", "kalimba"],
        kick_voice="kick_808", snare_voice="snare", prog={"minor": [0, 5, 3, 4], "major": [1, 4, 0, 5]}),
    "trap": dict(
        bpm=140, mode="minor", swing=0.5, grid_locked=True,
        drums={"kick": {0: 1.0, 6: 0.8, 10: 0.9}, "snare": {8: 1.0},
               "hat": {s: (0.7 if s % 2 == 0 else 0.45) for s in range(16)}},
        bass="trap", bass_voice=["sub_808_slide", "sub_clean"],
        chords="sustain", chord_voice=["keys_dark", "strings_stacc", "fmbell"],
        pad_voice=["pad_evolve", "vox_pad"], lead_voice=["fmbell", "pluck2", "flute_lead"],
        kick_voice="kick_808", snare_voice="clap_909", half_time=True,
        prog={"minor": [0, 5, 3, 4], "major": [5, 3, 0, 4]}),
    "dnb": dict(
        bpm=172, mode="minor", swing=0.5, grid_locked=True,
        drums={"kick": {0: 1.0, 10: 0.9}, "snare": {4: 1.0, 12: 1.0, 15: 0.3},
               "hat": {s: (0.65 if s % 4 == 2 else 0.4) for s in range(0, 16, 2)}},
        bass="long", bass_voice=["reese", "sub_clean"],
        chords="sustain", chord_voice=["pad_motion", "rhodes"],
        pad_voice=["pad_evolve", "vox_pad"], lead_voice=["lead_legato", "pluck"],
        kick_voice="kick_punch", snare_voice="snare", prog={"minor": [0, 5, 2, 6], "major": [0, 5, 3, 4]}),
    "lofi": dict(
        bpm=78, mode="major", swing=0.6, grid_locked=False,
        drums={"kick": {0: 0.95, 7: 0.6, 10: 0.8}, "snare": {4: 0.85, 12: 0.85},
               "hat": {s: (0.5 if s % 4 == 0 else 0.35) for s in range(0, 16, 2)}},
        bass="walk", bass_voice=["upright_bass", "bass_warm"],
        chords="comp", chord_voice=["rhodes", "jazz_piano"], sevenths=True,
        pad_voice=["vox_pad", "pad_evolve"], lead_voice=["vibraphone", "kalimba", "flute_lead"],
        kick_voice="kick_808", snare_voice="brush_snare", prog={"major": [1, 4, 0, 5], "minor": [0, 3, 6, 2]}),
    "jazz": dict(
        bpm=132, mode="major", swing=0.64, grid_locked=False,
        drums={"ride": {0: 0.8, 4: 0.8, 6: 0.5, 8: 0.8, 12: 0.8, 14: 0.5}, "hat": {4: 0.6, 12: 0.6},
               "kick": {0: 0.45}},
        bass="walk", bass_voice=["upright_bass"],
        chords="comp", chord_voice=["jazz_piano", "rhodes"], sevenths=True,
        pad_voice=["strings_disco"], lead_voice=["sax_reed", "trumpet_lead", "vibraphone"],
        kick_voice="kick_punch", snare_voice="brush_snare", prog={"major": [1, 4, 0, 0], "minor": [1, 4, 0, 0]}),
    "funk": dict(
        bpm=104, mode="dorian", swing=0.55, grid_locked=False,
        drums={"kick": {0: 1.0, 3: 0.6, 10: 0.85}, "snare": {4: 1.0, 12: 1.0, 7: 0.3, 9: 0.3, 15: 0.3},
               "hat": {s: (0.7 if s % 4 == 0 else (0.55 if s % 2 == 0 else 0.35)) for s in range(16)}},
        bass="funk", bass_voice=["bass_warm", "clav_funk"],
        chords="stab", chord_voice=["clav_funk", "organ_soul", "brass_stab"], sevenths=True,
        pad_voice=["strings_disco"], lead_voice=["sax_section", "lead_legato"],
        kick_voice="kick_punch", snare_voice="snare", prog={"dorian": [0, 3, 0, 3], "minor": [0, 3], "major": [0, 3]}),
    "disco": dict(
        bpm=118, mode="minor", swing=0.5, grid_locked=True,
        drums={"kick": _FOUR_FLOOR, "snare": {4: 0.9, 12: 0.9},
               "hat": {0: 0.45, 4: 0.4, 8: 0.45, 12: 0.4},
               "open hat": {2: 0.7, 6: 0.7, 10: 0.7, 14: 0.7}},
        bass="octave", bass_voice=["bass_warm"],
        chords="stab", chord_voice=["strings_disco", "ep_bright", "brass_stab"],
        pad_voice=["strings_disco", "pad_motion"], lead_voice=["lead_legato", "supersaw"],
        kick_voice="kick_punch", snare_voice="clap_909", prog={"minor": [0, 3, 6, 5], "major": [0, 5, 1, 4]}),
    "ambient": dict(
        bpm=70, mode="major", swing=0.5, grid_locked=False,
        drums={"kick": {0: 0.6}, "shaker": {s: 0.3 for s in range(2, 16, 4)}},
        bass="long", bass_voice=["sub_clean"],
        chords="sustain", chord_voice=["pad_evolve", "vox_pad"],
        pad_voice=["pad_evolve", "vox_pad", "pad_motion"], lead_voice=["fmbell", "kalimba", "harp"],
        kick_voice="kick_punch", snare_voice="snare", prog={"major": [0, 3, 5, 4], "minor": [0, 5, 3, 6]}),
    "ballad": dict(
        bpm=72, mode="minor", swing=0.5, grid_locked=False,
        # brushes at most: a soft swish on two and four and a felt kick on one, nothing else
        drums={"kick": {0: 0.5}, "snare": {4: 0.45, 12: 0.5}},
        drums_from="chorus",
        # a piano ballad: the piano's left hand is the bass, its right hand the tune
        bass="long", bass_voice=["jazz_piano", "upright_bass"],
        chords="ballad", chord_voice=["jazz_piano", "ep_bright", "rhodes"],
        pad_voice=["strings_disco", "pad_evolve"], lead_voice=["jazz_piano", "flute_lead", "vibraphone"],
        kick_voice="kick_punch", snare_voice="brush_snare", prog={"minor": [0, 5, 2, 6], "major": [0, 5, 3, 4]}),
    "reggae": dict(
        bpm=76, mode="major", swing=0.54, grid_locked=False,
        # one drop: kick and rim together on the third beat, the hats skip along
        drums={"kick": {8: 1.0}, "snare": {8: 0.85}, "hat": {s: (0.55 if s % 4 == 2 else 0.35) for s in range(0, 16, 2)}},
        bass="reggae", bass_voice=["bass_warm", "sub_clean"],
        chords="skank", chord_voice=["organ_soul", "guitar_grit", "ep_bright"],
        pad_voice=["hammond_organ", "organ_soul"], lead_voice=["harmonica", "sax_reed", "trumpet_lead"],
        kick_voice="kick_punch", snare_voice="snare", prog={"major": [0, 3, 4, 3], "minor": [0, 3, 0, 4]}),
    "bossa": dict(
        bpm=128, mode="major", swing=0.5, grid_locked=False,
        # the bossa clave on a rim, a soft kick on one and the and of two, brushed eighths
        drums={"kick": {0: 0.7, 6: 0.55, 8: 0.7, 14: 0.55}, "snare": {0: 0.45, 6: 0.4, 10: 0.35, 12: 0.45},
               "shaker": {s: (0.4 if s % 4 == 0 else 0.28) for s in range(0, 16, 2)}},
        bass="bossa", bass_voice=["upright_bass", "bass_warm"],
        chords="bossa", chord_voice=["clean_chime_guitar", "jazz_piano", "rhodes"], sevenths=True,
        pad_voice=["strings_disco", "pad_evolve"], lead_voice=["flute_lead", "sax_reed", "vibraphone"],
        kick_voice="kick_punch", snare_voice="brush_snare", prog={"major": [1, 4, 0, 0], "minor": [0, 3, 4, 0]}),
    "waltz": dict(
        bpm=150, mode="major", swing=0.5, grid_locked=False, meter=3,
        # in three: the bass on one, the chords on two and three
        drums={"kick": {0: 0.8}, "snare": {4: 0.5, 8: 0.45}, "hat": {0: 0.4, 4: 0.32, 8: 0.32}},
        bass="long", bass_voice=["upright_bass", "tuba"],
        chords="waltz", chord_voice=["jazz_piano", "accordion", "harp"],
        pad_voice=["strings_disco", "pad_evolve"], lead_voice=["fiddle", "flute_lead", "accordion"],
        kick_voice="kick_punch", snare_voice="brush_snare", prog={"major": [0, 3, 4, 0], "minor": [0, 3, 4, 0]}),
    "synthwave": dict(
        bpm=100, mode="minor", swing=0.5, grid_locked=True,
        drums={"kick": {0: 1.0, 8: 1.0}, "snare": {4: 1.0, 12: 1.0},
               "hat": {s: (0.6 if s % 4 == 2 else 0.4) for s in range(0, 16, 2)}},
        bass="rolling", bass_voice=["bass_warm", "acid303"],
        chords="sustain", chord_voice=["supersaw_jp", "fm4_keys", "pad_motion"],
        pad_voice=["pad_motion", "pad_evolve"], lead_voice=["supersaw", "lead_legato", "wt_morph"],
        kick_voice="kick_punch", snare_voice="snare", prog={"minor": [0, 5, 2, 6], "major": [0, 4, 5, 3]}),
    "country": dict(
        bpm=110, mode="major", swing=0.5, grid_locked=False,
        # the train beat: kick on one and three, snare on two and four, brushed eighths
        drums={"kick": {0: 1.0, 8: 0.9}, "snare": {4: 0.9, 12: 0.9},
               "hat": {s: (0.6 if s % 4 == 0 else 0.45) for s in range(0, 16, 2)}},
        bass="country", bass_voice=["upright_bass", "bass_warm"],
        chords="strum", chord_voice=["banjo", "clean_chime_guitar", "guitar_grit"],
        pad_voice=["fiddle", "strings_disco"], lead_voice=["fiddle", "harmonica", "clean_chime_guitar"],
        kick_voice="kick_punch", snare_voice="brush_snare", prog={"major": [0, 3, 4, 0], "minor": [0, 5, 6, 4]}),
    "afrobeat": dict(
        bpm=108, mode="dorian", swing=0.53, grid_locked=False,
        drums={"kick": {0: 1.0, 6: 0.7, 10: 0.8}, "snare": {4: 0.8, 12: 0.9, 7: 0.3, 15: 0.3},
               "hat": {s: (0.6 if s % 4 == 0 else (0.5 if s % 2 == 0 else 0.35)) for s in range(16)},
               "perc": {2: 0.6, 5: 0.5, 8: 0.6, 11: 0.5, 14: 0.55}},
        bass="funk", bass_voice=["bass_warm"],
        chords="stab", chord_voice=["organ_soul", "clav_funk", "guitar_grit"], sevenths=True,
        pad_voice=["hammond_organ"], lead_voice=["sax_section", "trumpet_lead", "sax_reed"],
        kick_voice="kick_punch", snare_voice="snare", prog={"dorian": [0, 3, 0, 3], "minor": [0, 3], "major": [0, 3]}),
}

ALIASES = {
    "hip hop": "hiphop", "hip-hop": "hiphop", "boom bap": "hiphop", "boombap": "hiphop", "rap": "hiphop",
    "drum and bass": "dnb", "drum & bass": "dnb", "drum n bass": "dnb", "jungle": "dnb",
    "lo-fi": "lofi", "lo fi": "lofi", "chillhop": "lofi", "deep house": "house", "tech house": "house",
    "edm": "house", "dance": "house", "rock and roll": "rock", "indie": "rock", "punk": "rock",
    "lo-fi hip hop": "lofi", "lofi hip hop": "lofi", "lo fi hip hop": "lofi", "lo-fi hip-hop": "lofi",
    "lofi hip-hop": "lofi", "chillhop beat": "lofi", "dnb": "dnb", "d&b": "dnb", "drum'n'bass": "dnb",
    "piano ballad": "ballad", "power ballad": "ballad", "hiphop": "hiphop", "trap beat": "trap",
    "soul": "funk", "r&b": "funk", "bossa nova": "bossa", "bossanova": "bossa", "samba": "bossa",
    "waltzes": "waltz", "in three": "waltz", "three four": "waltz", "dub": "reggae", "ska": "reggae", "roots reggae": "reggae",
    "retrowave": "synthwave", "outrun": "synthwave", "80s synth": "synthwave", "eighties": "synthwave",
    "country and western": "country", "bluegrass": "country", "americana": "country", "folk": "country",
    "afrobeats": "afrobeat", "afro beat": "afrobeat", "afro": "afrobeat", "highlife": "afrobeat",
    "jazz trio": "jazz", "swing jazz": "jazz", "bebop": "jazz", "ambient piece": "ambient", "drone": "ambient",
    "sad piano": "ballad", "rnb": "funk", "nu disco": "disco", "chill": "lofi", "drill": "trap",
}

DRUM_VOICE = {"kick": None, "snare": None, "clap": "clap_909", "hat": "hat", "open hat": "hat",
              "ride": "ride_cymbal", "shaker": "shaker", "perc": "conga"}
DRUM_PITCH = {"kick": 36, "snare": 38, "clap": 39, "hat": 42, "open hat": 46, "ride": 51, "shaker": 70, "perc": 63}
DRUM_GAIN = {"kick": -3.0, "snare": -6.0, "clap": -8.0, "hat": -12.0, "open hat": -15.0, "ride": -13.0, "shaker": -16.0,
             "perc": -12.0}
DRUM_PARAMS = {"open hat": {"decay": 0.22}}

# how a genre's parts sit against each other: each role's loudness heard alone, in LU under
# the loudest part. Club and beat music lead with the kick and the bass; a band's tune and
# harmony sit over its drums; an acoustic group keeps its drums far back; a piano ballad is
# the piano and its tune, with brushes under them if anything.
FAMILY = {"house": "club", "techno": "club", "dnb": "club", "disco": "club", "synthwave": "club",
          "trap": "beat", "hiphop": "beat", "lofi": "beat",
          "pop": "band", "rock": "band", "funk": "band", "reggae": "band", "afrobeat": "band",
          "bossa": "acoustic", "waltz": "acoustic", "jazz": "acoustic", "country": "acoustic",
          "ballad": "ballad", "ambient": "ambient"}
LEVELS = {
    "club": {"kick": 0.0, "bass": -1.5, "snare": -3.0, "clap": -4.0, "hat": -11.0, "open hat": -11.0,
             "shaker": -13.0, "ride": -11.0, "crash": -12.0, "perc": -8.0, "chords": -6.0, "pad": -9.0,
             "melody": -3.5},
    "beat": {"kick": 0.0, "bass": -1.0, "snare": -2.5, "clap": -3.5, "hat": -11.0, "open hat": -12.0,
             "shaker": -13.0, "ride": -12.0, "crash": -12.0, "perc": -8.0, "chords": -6.5, "pad": -10.0,
             "melody": -4.0},
    "band": {"melody": 0.0, "kick": -2.5, "snare": -3.5, "clap": -5.0, "bass": -3.0, "chords": -4.0,
             "pad": -8.0, "hat": -13.0, "open hat": -13.0, "shaker": -15.0, "ride": -13.0, "crash": -13.0,
             "perc": -9.0},
    "acoustic": {"melody": 0.0, "chords": -2.5, "bass": -3.5, "pad": -8.0, "kick": -8.0, "snare": -9.0,
                 "clap": -10.0, "ride": -11.0, "hat": -14.0, "open hat": -14.0, "shaker": -15.0,
                 "crash": -13.0, "perc": -10.0},
    "ballad": {"melody": 0.0, "chords": -2.0, "bass": -3.0, "pad": -7.0, "snare": -12.0, "kick": -13.0,
               "shaker": -17.0, "hat": -17.0, "ride": -15.0, "open hat": -17.0, "crash": -15.0, "perc": -14.0,
               "clap": -14.0},
    "ambient": {"pad": 0.0, "melody": -0.5, "chords": -1.5, "bass": -5.0, "kick": -9.0, "snare": -11.0,
                "clap": -12.0, "shaker": -14.0, "hat": -15.0, "open hat": -15.0, "ride": -14.0, "crash": -14.0,
                "perc": -12.0},
}
# a genre's own turn on its family's table
LEVEL_TWEAKS = {"jazz": {"ride": -8.0, "kick": -11.0, "hat": -13.0}, "country": {"kick": -6.0, "snare": -6.0},
                "reggae": {"bass": -1.5, "kick": -3.0}, "funk": {"bass": -2.0}, "lofi": {"kick": -1.5, "chords": -5.0}}
# a kit played softly: a round kick with little click under an acoustic group
SOFT_KICK = {"punch": 0.15, "drive": 0.7, "drop": 3.0, "decay": 0.25}


def family(genre):
    return FAMILY.get(genre, "club")


def levels(genre):
    """Each role's loudness heard alone in this genre, in LU under its loudest part."""
    out = dict(LEVELS[family(genre)])
    out.update(LEVEL_TWEAKS.get(genre, {}))
    return out


# a new song's form: (section, bars) at the genre's phrase lengths, and the run of sections
# (first, end) that plays again when the tempo asks for more bars to last about three minutes
FORMS = {
    # a club track: a long beat-only intro and outro for the mix, two drops around a breakdown
    "house": ([("intro", 16), ("groove", 8), ("build", 8), ("drop", 16), ("breakdown", 16), ("build", 8),
               ("drop", 16), ("outro", 16)], (2, 5)),
    "techno": ([("intro", 16), ("groove", 16), ("build", 8), ("drop", 16), ("breakdown", 8), ("build", 8),
                ("drop", 16), ("outro", 16)], (1, 4)),
    "dnb": ([("intro", 16), ("build", 8), ("drop", 16), ("breakdown", 16), ("build", 8), ("drop", 16),
             ("outro", 8)], (1, 4)),
    "disco": ([("intro", 8), ("verse", 16), ("chorus", 16), ("verse", 16), ("chorus", 16), ("breakdown", 8),
               ("chorus", 16), ("outro", 8)], (1, 3)),
    "synthwave": ([("intro", 8), ("verse", 8), ("chorus", 16), ("verse", 8), ("chorus", 16), ("solo", 8),
                   ("chorus", 8), ("outro", 8)], (3, 5)),
    # beats: verses with a hook between, short ends
    "trap": ([("intro", 8), ("chorus", 16), ("verse", 16), ("chorus", 16), ("verse", 16), ("chorus", 16),
              ("outro", 8)], (2, 4)),
    "hiphop": ([("intro", 4), ("verse", 16), ("chorus", 8), ("verse", 16), ("chorus", 8), ("outro", 4)], (3, 5)),
    "lofi": ([("intro", 4), ("verse", 8), ("chorus", 8), ("verse", 8), ("chorus", 8), ("outro", 4)], (3, 5)),
    # songs: verses and choruses with a bridge or a solo before the last chorus
    "pop": ([("intro", 4), ("verse", 16), ("chorus", 8), ("verse", 16), ("chorus", 8), ("bridge", 8),
             ("chorus", 16), ("outro", 4)], (3, 5)),
    "rock": ([("intro", 8), ("verse", 16), ("chorus", 16), ("verse", 16), ("chorus", 16), ("solo", 8),
              ("chorus", 16), ("outro", 4)], (3, 5)),
    "funk": ([("intro", 4), ("verse", 16), ("chorus", 8), ("verse", 16), ("chorus", 8), ("bridge", 8),
              ("chorus", 8), ("outro", 4)], (3, 5)),
    "reggae": ([("intro", 4), ("verse", 8), ("chorus", 8), ("verse", 8), ("chorus", 8), ("bridge", 8),
                ("chorus", 8), ("outro", 4)], (3, 5)),
    "afrobeat": ([("intro", 8), ("verse", 16), ("chorus", 8), ("verse", 16), ("chorus", 8), ("solo", 16),
                  ("chorus", 8), ("outro", 4)], (3, 5)),
    "country": ([("intro", 4), ("verse", 16), ("chorus", 8), ("verse", 16), ("chorus", 8), ("solo", 8),
                 ("chorus", 8), ("outro", 4)], (3, 5)),
    # the tune in two strains (A the verse, B the chorus), a solo over them, the tune again
    "bossa": ([("intro", 4), ("verse", 16), ("chorus", 8), ("verse", 16), ("chorus", 8), ("solo", 16),
               ("verse", 16), ("chorus", 8), ("outro", 4)], (5, 6)),
    "waltz": ([("intro", 8), ("verse", 16), ("chorus", 16), ("verse", 16), ("chorus", 16), ("solo", 16),
               ("verse", 16), ("chorus", 16), ("outro", 8)], (1, 3)),
    # a head in AABA (the B its bridge), solos over the same form, the head out
    "jazz": ([("intro", 4), ("head", 16), ("bridge", 8), ("head", 8), ("solo", 16), ("bridge", 8), ("solo", 8),
              ("head", 16), ("outro", 4)], (4, 7)),
    # a short intro, the piano alone for the first verse, a last chorus and a short end
    "ballad": ([("intro", 4), ("verse", 8), ("chorus", 8), ("verse", 8), ("chorus", 8), ("bridge", 8),
                ("chorus", 8), ("outro", 4)], (3, 5)),
    "ambient": ([("intro", 8), ("verse", 16), ("bridge", 8), ("verse", 16), ("outro", 8)], (1, 3)),
}

ROLE_GAIN = {"bass": -6.0, "chords": -11.0, "pad": -15.0, "melody": -9.0}


def canonical(word):
    """The genre a word names, or None."""
    if not word:
        return None
    w = word.strip().lower()
    if w in GENRES:
        return w
    return ALIASES.get(w)


def from_tempo(bpm):
    if bpm < 84:
        return "lofi"
    if bpm < 100:
        return "hiphop"
    if bpm < 115:
        return "pop"
    if bpm < 128:
        return "house"
    if bpm < 137:
        return "techno"
    if bpm < 160:
        return "trap"
    return "dnb"


def voice(choices, available):
    for v in choices:
        if not available or v in available:
            return v
    return choices[0]
