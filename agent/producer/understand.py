"""From the user's words to a list of operations on the song."""
import re

from . import genres as G
from . import songdoc as S
from . import theory as T

CAPABILITIES = (
    "add drums, bass, chords, a pad or a melody (or a named voice like rhodes, marimba or strings); "
    "tempo (\"tempo 124\", faster, slower); transpose (\"transpose up 2\"); key (\"key of D minor\"); "
    "louder/quieter, pan, mute/unmute or remove a track; reverb, delay, chorus, saturation, compression, "
    "filter or width on a track; send a track to a reverb or delay bus; fade in/out; length (\"make it 16 bars\"); "
    "busier/sparser; humanize, quantize, swing; a whole new song (\"make a house track\")")

_NUM_WORDS = {"one": 1, "two": 2, "three": 3, "four": 4, "five": 5, "six": 6, "seven": 7, "eight": 8,
              "nine": 9, "ten": 10, "eleven": 11, "twelve": 12, "a": 1, "an": 1, "half": 0.5}

ROLE_WORDS = [
    ("drums", r"drums?|beat|percussion|groove|kit"),
    ("bass", r"bass ?line|bass|sub ?bass|808s?"),
    ("pad", r"pads?|atmosphere|ambience|drone|texture"),
    ("chords", r"chords?|keys|piano|comping|stabs?|harmony"),
    ("melody", r"melod(?:y|ies)|lead|top ?line|hook|riff|arp(?:eggio)?"),
]
DRUM_ROLE_WORDS = [("kick", r"kicks?|bass ?drum"), ("snare", r"snares?"), ("clap", r"claps?"),
                   ("open hat", r"open ?hats?"), ("hat", r"hi-?hats?|hats?"), ("ride", r"rides?"),
                   ("shaker", r"shakers?")]
VOICE_WORDS = {
    "rhodes": ("chords", "rhodes"), "electric piano": ("chords", "ep_bright"), "organ": ("chords", "organ_soul"),
    "hammond": ("chords", "hammond_organ"), "clav": ("chords", "clav_funk"), "harpsichord": ("chords", "harpsichord"),
    "guitar": ("chords", "guitar_grit"), "strings": ("pad", "strings_disco"), "brass": ("chords", "brass_stab"),
    "supersaw": ("chords", "supersaw"), "marimba": ("melody", "marimba"), "vibraphone": ("melody", "vibraphone"),
    "vibes": ("melody", "vibraphone"), "kalimba": ("melody", "kalimba"), "flute": ("melody", "flute_lead"),
    "sax": ("melody", "sax_reed"), "saxophone": ("melody", "sax_reed"), "trumpet": ("melody", "trumpet_lead"),
    "bell": ("melody", "fmbell"), "bells": ("melody", "fmbell"), "pluck": ("melody", "pluck"), "harp": ("melody", "harp"),
    "steel pan": ("melody", "steel_pan"), "choir": ("pad", "vox_pad"), "acid": ("bass", "acid303"),
    "reese": ("bass", "reese"), "808": ("bass", "sub_808_slide"), "upright": ("bass", "upright_bass"), "jazz piano": ("chords", "jazz_piano"),
    "piano": ("chords", "jazz_piano"), "grand piano": ("chords", "jazz_piano"), "accordion": ("chords", "accordion"),
    "banjo": ("chords", "banjo"), "fiddle": ("melody", "fiddle"), "violin": ("melody", "fiddle"),
    "harmonica": ("melody", "harmonica"), "synth": ("chords", "supersaw_jp"), "saw": ("melody", "supersaw"),
    "tuba": ("bass", "tuba"), "strings section": ("pad", "strings_disco"), "string": ("pad", "strings_disco"),
    "acoustic guitar": ("chords", "clean_chime_guitar"), "electric guitar": ("chords", "guitar_grit"),
    "sub": ("bass", "sub_clean"), "sub bass": ("bass", "sub_clean"),
}
FX_WORDS = [
    ("fx_reverb", r"reverb|verb|room|hall|space"), ("fx_delay", r"delay|echo"), ("fx_chorus", r"chorus"),
    ("fx_saturate", r"distortion|distort\w*|saturat\w*|drive|grit\w*|warmth|warm|crunch\w*|dirt\w*|fuzz\w*|overdrive\w*"), ("fx_comp", r"compress\w*|glue|punch"),
    ("fx_filter", r"low-?pass|filter|muffle\w*|darker"), ("fx_hipass", r"high-?pass|thin out|brighter|brighten|less muddy"),
    ("fx_flanger", r"flanger|flange"), ("fx_tremolo", r"tremolo"), ("fx_widen", r"wider|widen|stereo width"),
]


class Op:
    def __init__(self, _kind, **args):
        self.kind = _kind
        self.args = args

    def __repr__(self):
        return f"Op({self.kind}, {self.args})"


class Ambiguous(Exception):
    def __init__(self, query, options):
        super().__init__(query)
        self.query = query
        self.options = options  # [(track, why, score)]


def split_clauses(text, song=None):
    t = text.strip()
    parts = re.split(r"\s*(?:;|\.\s+|,?\s+(?:and )?then\s+|,\s*and\s+|\s+also\s+)\s*", t)
    out = []
    for p in parts:
        # "add drums and bass" stays one clause; "add drums and make it faster" splits at "and" before a verb
        sub = re.split(r"\s+and\s+(?=(?:add|make|set|change|transpose|pan|mute|unmute|remove|delete|drop|put|give|"
                       r"turn|fade|swing|humani[sz]e|quanti[sz]e|send|bring|lower|raise|boost|extend|shorten|slow|speed)\b)",
                       p, flags=re.I)
        for s in sub:
            out.extend(_split_described(s.strip(" ,.!?"), song))
    return [s for s in out if s]


# how a clause says what a part or the song should become: "louder", "left", "more swing"
_DESCRIBED = re.compile(
    r"\b(?:louder|quieter|softer|left|right|cent(?:er|re)|bigger|smaller|thinner|fuller|busier|sparser|simpler|denser|"
    r"slower|faster|darker|brighter|warmer|colder|wider|narrower|punchier|harder|drier|wetter|higher|lower|longer|"
    r"shorter|heavier|lighter|cleaner|dirtier|tighter|looser|sadder|happier|calmer|deeper|up|down|muted|"
    r"(?:more|less|too) [a-z]+)\b", re.I)
_LEAD_VERB = re.compile(r"^(make|pan|turn|set|give|put|bring|push|move|get)\b\s*", re.I)


def _names_own(half, song):
    """Whether half a clause names a part, section, bar or amount of its own."""
    h = half.lower()
    pats = [pat for _, pat in ROLE_WORDS + DRUM_ROLE_WORDS]
    if song is not None:
        pats += [re.escape(str(n).lower()) for n in S.track_names(song) if n]
        pats += [re.escape(n.lower()) for n, _, _ in _sections(song) if n]
    pats += [r"intro|verse|chorus|bridge|drop|breakdown|build|outro|bars? \d+|\d+"]
    return any(re.search(rf"\b(?:{p})s?\b", h) for p in pats)


def _split_described(clause, song):
    """"make the bass louder and the keys quieter" is two asks: a clause splits at "and" or a
    comma when both halves say what something should become and the second names its own part,
    section or amount (or the first speaks of the whole song); the verb, and where the second
    half names nothing, the first half's object, carry over."""
    for m in re.finditer(r"\s*,\s*|\s+and\s+", clause):
        left, right = clause[:m.start()], clause[m.end():]
        if not right or not _DESCRIBED.search(left) or not _DESCRIBED.search(right):
            continue
        verb = _LEAD_VERB.match(left)
        if re.match(r"\s*(?:add|make|set|change|transpose|pan|mute|unmute|remove|delete|put|give|turn|fade|send|"
                    r"bring|lower|raise|boost)\b", right, re.I):
            return [left] + _split_described(right, song)
        body = left[verb.end():] if verb else left
        first = _DESCRIBED.search(body)
        obj = body[:first.start()].strip() if first else ""
        if _names_own(right, song):
            carried = right
        elif not obj or re.fullmatch(r"(?:it|the song|the mix|the track|everything)", obj, re.I):
            carried = right
        elif re.fullmatch(r"(?:a )?(?:little |lot |bit )*(?:more|less)? ?[a-z]+", right.strip(), re.I) and obj:
            carried = obj + " " + right
        else:
            continue
        if verb:
            carried = verb.group(1) + " " + carried
        return [left] + _split_described(carried, song)
    return [clause]


def _number(text):
    m = re.search(r"(-?\d+(?:\.\d+)?)", text)
    if m:
        return float(m.group(1))
    for w, v in _NUM_WORDS.items():
        if re.search(rf"\b{w}\b", text):
            return float(v)
    return None


def find_genre(text):
    t = text.lower()
    for alias in sorted(G.ALIASES, key=len, reverse=True):
        if re.search(rf"(?<![\w-]){re.escape(alias)}(?![\w-])", t):
            return G.ALIASES[alias]
    for g in G.GENRES:
        if re.search(rf"\b{g}\b", t):
            return g
    return None


def _plural_pattern(name):
    n = re.escape(name.lower())
    return rf"(?<![\w]){n}(?:s|es)?(?![\w])"


def find_tracks(song, clause, selection=None, pin=None):
    """Track names the clause talks about: exact names first, then role words,
    then the selection. Raises Ambiguous when a word matches several tracks."""
    c = clause.lower()
    names = [n for n in S.track_names(song) if n]
    if pin and pin in names:
        return [pin]
    hits = [n for n in sorted(names, key=len, reverse=True) if re.search(_plural_pattern(n), c)]
    # a longer name that contains a shorter hit wins ("open hat" over "hat")
    hits = [h for h in hits if not any(h != o and h.lower() in o.lower() and re.search(_plural_pattern(o), c) for o in hits)]
    if hits:
        if re.search(r"\b(drums|drum kit|the kit|percussion)\b", c):
            hits += [t["name"] for t in song.get("tracks", []) if isinstance(t, dict) and S.is_drum_track(t)
                     and t["name"] not in hits]
        return sorted(hits, key=names.index)
    if re.search(r"\b(everything|all tracks|every track|whole mix|all instruments)\b", c):
        return names
    tracks = [t for t in song.get("tracks", []) if isinstance(t, dict)]
    if re.search(r"\b(drums|drum kit|the kit|percussion)\b", c):
        d = [t["name"] for t in tracks if S.is_drum_track(t)]
        if d:
            return d
    # partial words: "pad" in "pad warm" and "pad 2"
    words = [w for w in re.findall(r"[a-z0-9]+", c) if len(w) >= 3 and w not in _STOP]
    for w in words:
        part = [n for n in names if re.search(rf"(?<![a-z0-9]){re.escape(w)}", n.lower())]
        if len(part) == 1:
            return part
        if len(part) > 1:
            raise Ambiguous(w, [(n, f"name contains '{w}'", round(len(w) / max(len(n), 1), 3)) for n in part])
    roles = {"bass": lambda t: S.source_id(t) in {"bass_warm", "sub_clean", "sub_808_slide", "reese", "acid303", "upright_bass", "chip_bass", "tuba", "wobble"},
             "pad": lambda t: S.source_id(t).startswith("pad") or S.source_id(t) == "vox_pad",
             "lead": lambda t: S.source_id(t).startswith("lead") or "lead" in str(t.get("name", "")).lower()}
    for role, test in roles.items():
        if re.search(rf"\b{role}\b", c):
            r = [t["name"] for t in tracks if test(t)]
            if len(r) == 1:
                return r
            if len(r) > 1:
                raise Ambiguous(role, [(n, f"a {role} voice", 0.5) for n in r])
    if selection and re.search(r"\b(it|this|these|those|them|selected|selection)\b", c):
        return [n for n in selection if n in names]
    return []


_STOP = {"the", "and", "add", "make", "more", "less", "with", "some", "track", "tracks", "louder", "quieter",
         "softer", "left", "right", "pan", "mute", "unmute", "remove", "delete", "drop", "reverb", "delay", "echo",
         "chorus", "send", "bus", "turn", "down", "please", "little", "bit", "lot", "this", "that", "into", "from",
         "center", "centre", "middle", "put", "get", "rid", "give", "more", "all", "song", "mix", "much", "way",
         "too", "just", "can", "you", "bar", "bars", "its", "volume", "level", "boost", "lower", "raise",
         "reduce", "busier", "sparser", "humanize", "humanise", "quantize", "quantise", "swing", "only", "one",
         "two", "fade", "out", "has", "have", "want", "need", "lets", "let", "over", "like", "for", "bring"}


def parse(text, song, context=None, pin=None):
    """The operations the text asks for, in order; [] when nothing was understood."""
    context = context or {}
    selection = []
    time_range = None
    for s in context.get("selections", []) if isinstance(context.get("selections"), list) else []:
        if not isinstance(s, dict):
            continue
        if s.get("type") == "tracks" and isinstance(s.get("names"), list):
            selection += [str(x) for x in s["names"]]
        elif s.get("type") == "notes" and s.get("track"):
            selection.append(str(s["track"]))
        elif s.get("type") == "timeRange":
            try:
                time_range = (float(s.get("startBeat", 0)), float(s.get("endBeat", 0)))
            except (TypeError, ValueError):
                pass
    ops = []
    last = []
    for clause in split_clauses(text, song):
        got = _parse_clause(clause, song, selection or last, time_range, pin)
        for op in got:
            if op.args.get("names"):
                last = list(op.args["names"])
        ops.extend(got)
    return ops


def _bar_range(clause, song, time_range):
    """(first bar, end bar) the clause names, and the clause without those words."""
    r, words = _bar_range_words(clause, song, time_range)
    return r, (clause.replace(words, " ") if words else clause)


def _bar_range_words(clause, song, time_range):
    c = clause.lower()
    m = re.search(r"\b(?:in |for |during )?bars? (\d+)\s*(?:-|to|through|–)\s*(\d+)", c)
    if m:
        a, b = int(m.group(1)), int(m.group(2))
        return [(max(0, min(a, b) - 1), max(a, b))], clause[m.start():m.end()]
    m = re.search(r"\b(?:in|for|during) the (?:last|final) (\d+|\w+) bars?", c)
    if m:
        n = int(_number(m.group(1)) or 4)
        total = S.length_bars(song)
        return [(max(0, total - n), total)], clause[m.start():m.end()]
    m = re.search(r"\b(?:in |for |during |on )?the (first|opening) (\d+|\w+) bars?", c)
    if m and _number(m.group(2)):
        n = int(_number(m.group(2)))
        return [(0, max(1, min(n, S.length_bars(song))))], clause[m.start():m.end()]
    m = re.search(r"\b(?:the )?(?:last|final) (\d+|\w+) bars?", c)
    if m and _number(m.group(1)) and not re.search(r"\bfade\b", c):
        n = int(_number(m.group(1)))
        total = S.length_bars(song)
        return [(max(0, total - n), total)], clause[m.start():m.end()]
    for name in sorted({n for n, _, _ in _sections(song) if n}, key=len, reverse=True):
        m = re.search(rf"\b(?:(?:in|for|during|on) )?(?:the )?(first|1st|second|2nd|third|3rd|fourth|4th|fifth|5th|last|final|"
                      rf"opening|closing) {re.escape(name.lower())}\b", c)
        if m and not re.search(rf"\b(?:before|after|into|to) the \w+ {re.escape(name.lower())}", c):
            spans = [(b0, b1) for n, b0, b1 in _sections(song) if n == name]
            word = m.group(1)
            i = -1 if word in ("last", "final", "closing") else \
                {"first": 0, "1st": 0, "opening": 0, "second": 1, "2nd": 1, "third": 2, "3rd": 2, "fourth": 3, "4th": 3,
                 "fifth": 4, "5th": 4}[word]
            if -len(spans) <= i < len(spans):
                return [spans[i]], clause[m.start():m.end()]
        m = re.search(rf"\b(?:(?:in|for|during|on) )?(?:the|every|each|all the|all|both) {re.escape(name.lower())}s?\b", c)
        creating = re.search(rf"\b(?:write|add|give (?:it|me)|need|want|insert|put)\b(?: it| me)? (?:a|an|another|new|one more)"
                             rf"(?: \w+)? {re.escape(name.lower())}\b", c)
        if m and not creating \
                and not re.search(rf"\b(?:before|after|into|to) the {re.escape(name.lower())}", c) \
                and not re.search(r"\bchorus (?:effect|fx)\b", c):
            spans = [(b0, b1) for n, b0, b1 in _sections(song) if n == name]
            return spans, clause[m.start():m.end()]
    if time_range and time_range[1] > time_range[0]:
        b0 = int(S.bar_at(song, time_range[0]) + 1e-6)
        b1 = int(-(-S.bar_at(song, time_range[1]) // 1))
        return [(b0, max(b0 + 1, b1))], ""
    return None, ""


def _sections(song):
    from .parts import sections
    return sections(song)


_NEW_SONG_FILLER = re.compile(
    r"\b(?:a|an|the|some|new|fresh|whole|full|little|quick|short|sad|happy|dark|chill|chilled|upbeat|mellow|moody|"
    r"slow|fast|dreamy|groovy|classic|old ?school|simple|cool|nice|banging|driving|deep|minimal|melodic|emotional|"
    r"epic|funky|jazzy|soulful|uplifting|piano|instrumental|track|song|tune|beat|beats|ballad|groove|jam|banger|one|"
    r"please|me|us|give|make|create|write|start|compose|produce|build|lets|let's|do|i|want|can|you|could|how|about|"
    r"style|vibe|type|kind|of|with|around|at|in|bpm|tempo|key|like|sort|something|for|by|my|maybe|just|go|try|"
    r"arrangement|complete|proper|another|version|genre|this)\b")


def new_song_ask(clause, genre):
    """(key, bpm) when the clause asks for a new song ("a new house track", "drum and bass at 174",
    "a pop song in G major", "make a track in the genre of this song"); None otherwise."""
    c = clause.lower().strip()
    key = None
    m = re.search(r"\bin (?:the key of )?([a-g](?:#|b|♯|♭| sharp| flat)?)\s*(major|minor|maj|min|m|dorian|mixolydian|phrygian|lydian)?\b", c)
    rest = c
    if m:
        root = m.group(1).replace(" sharp", "#").replace(" flat", "b")
        if not (root == "a" and not m.group(2)):
            key = T.parse_key(root.upper() + " " + (m.group(2) or "major"))
            if key:
                rest = rest[:m.start()] + " " + rest[m.end():]
    bpm = None
    mb = re.search(r"(?:\bat |@ ?|\btempo )?(\d{2,3}(?:\.\d+)?)\s*(?:bpm\b)?", rest)
    if mb and (re.search(r"bpm|\bat \d|@|tempo", mb.group(0)) or (genre and re.fullmatch(r"\d{2,3}", mb.group(1)))):
        v = float(mb.group(1))
        if 40 <= v <= 240:
            bpm = v
            rest = rest[:mb.start()] + " " + rest[mb.end():]
    if genre:
        for alias in sorted(list(G.ALIASES) + list(G.GENRES), key=len, reverse=True):
            rest = re.sub(rf"(?<![\w-]){re.escape(alias)}(?![\w-])", " ", rest)
    left = _NEW_SONG_FILLER.sub(" ", re.sub(r"[^\w#'& -]", " ", rest)).split()
    if genre and not left:
        return key, bpm
    # "make a track ...", "write a new song", "start a song from scratch"
    if re.search(r"\b(?:new|whole|fresh|full) (?:song|track|tune|project)\b|\bfrom scratch\b", c) or (
            re.search(r"\b(?:make|create|write|start|compose|produce|build|give me)\b(?: me)? (?:a|an|another|one more|new)\b"
                      r"(?: \w+){0,3}? (?:song|track|tune|banger|jam)\b", c)
            and not re.search(r"\b(?:add|bass|drum|chord|pad|melody|lead|piano|keys|kick|snare|hat)s? (?:song|track|tune)\b|\bthe \w+ track\b", c)):
        return key, bpm
    return None


def _parse_clause(clause, song, selection, time_range, pin):
    rng, rest = _bar_range(clause, song, time_range)
    c = rest.lower()
    if rng and re.search(r"\b(no|without)\b|\b(take|leave|pull|drop|cut|remove|get)\b.*\bout\b|\bremove\b|\bdelete\b"
                         r"|\bget rid of\b|^drop\b|^cut\b|\blose\b|\bkill\b", c) and not re.search(r"\bfade\b", c):
        # "no drums in the intro": the part rests in those bars and plays everywhere else
        names = find_tracks(song, re.sub(r"\b(no|without|take|out|of|from|remove|delete|drop|cut)\b", " ", rest),
                            selection, pin)
        if names:
            return [Op("clear", names=names, range=rng)]
    ops = _parse_clause_in(clause, rest, rng, song, selection, pin)
    if rng:
        for i, op in enumerate(ops):
            op.args.setdefault("range", rng)
            # a level or a mute inside some bars is played there, not set on the whole track
            if op.kind == "gain":
                ops[i] = Op("scoped_gain", names=op.args["names"], delta=op.args["delta"], range=op.args["range"])
            elif op.kind == "master_gain":
                ops[i] = Op("scoped_gain", names=None, delta=op.args["delta"], range=op.args["range"])
            elif op.kind in ("mute", "remove") and op.args.get("on", True):
                ops[i] = Op("clear", names=op.args["names"], range=op.args["range"])
    return ops


_EDIT_VERB = re.compile(r"\b(add|put|remove|delete|mute|unmute|louder|quieter|pan|reverb|delay|transpose|swap|replace|"
                        r"busier|sparser|humani[sz]e|quanti[sz]e|fade|the (?:drums|bass|kick|snare|hats?|keys|chords|pad|lead|melody))\b")


def _new_song_extras(c):
    """What a new-song ask says of its parts: the roles left out and voices asked for."""
    skip, voices = set(), {}
    for role, pat in (("drums", r"drums?|beat|percussion"), ("bass", r"bass"), ("pad", r"pads?|strings"),
                      ("melody", r"melody|lead|tune"), ("chords", r"chords|keys")):
        if re.search(rf"\b(?:no|without|minus|skip the|drop the) (?:{pat})\b", c):
            skip.add(role)
    if re.search(r"\btrio\b", c):
        skip.update({"pad", "melody"})
    if re.search(r"\b(?:solo|just|only) piano\b", c):
        skip.update({"drums", "pad", "melody"})
    if re.search(r"\b808s?\b", c):
        voices["bass"] = "sub_808_slide"
        voices["kick"] = "kick_808"
    for word, (role, vid) in sorted(VOICE_WORDS.items(), key=lambda kv: -len(kv[0])):
        if word not in ("808", "sub", "sub bass") and re.search(rf"\b{re.escape(word)}s?\b", c) and role not in voices:
            voices[role] = vid
    return sorted(skip), voices


def _section_named(song, c):
    """The song's section a clause names after "before/into the", else a bare section word."""
    names = {n.lower(): n for n, _, _ in _sections(song) if n}
    m = re.search(r"\b(?:before|into|ahead of|leading into|up to|to) the (\w+)", c)
    if m and m.group(1).rstrip("s") in names:
        return names[m.group(1).rstrip("s")]
    for w in ("drop", "chorus", "hook"):
        if w in names and re.search(rf"\b{w}\b", c):
            return names[w]
    return None


def _section_word(song, c):
    """The song's section a clause names by its word ("fills before every chorus")."""
    for n, _, _ in _sections(song):
        if n and re.search(rf"\b{re.escape(n.lower())}s?\b", c):
            return n
    return None


def _role_of_word(c):
    for role, pat in ROLE_WORDS:
        if re.search(rf"\b(?:{pat})\b", c):
            return role
    return None


def _parse_clause_in(full, clause, rng, song, selection, pin):
    c = clause.lower().strip()
    genre = find_genre(c)
    fresh = new_song_ask(c, genre)
    if fresh is None and genre and not _EDIT_VERB.search(c) and not re.search(r"\b(more|less|like|feel|style)\b", c):
        # a genre with words around it ("jazz trio, swinging, 160"): a new song all the same
        fresh = new_song_ask(re.sub(r"[^\w#' ]", " ", c), genre) or _loose_new_song(c)
    if fresh is not None:
        skip, voices = _new_song_extras(c)
        mb = re.search(r"\b(\d+)\s*bars?\b", c)
        mm = re.search(r"\b(\d+(?:\.\d+)?|one|two|three|four|five|six)\s*(?:-\s*)?min(?:ute)?s?\b", c)
        length = {"bars": int(mb.group(1))} if mb else ({"seconds": 60.0 * (_number(mm.group(1)) or 3)} if mm else {})
        return [Op("make_song", genre=genre, key=fresh[0], bpm=fresh[1], skip=skip, voices=voices,
                   swing=bool(re.search(r"\bswing(?:ing|y)?\b|\bswung\b", c)), length=length)]
    m = re.search(r"\btranspose\b.*?(-?\d+)|\b(?:up|down) (\d+) (?:semitones?|half ?steps?)", c)
    if m and abs(int(m.group(1) or m.group(2))) > 24:
        n = int(m.group(1) or m.group(2))
        return [Op("refuse", text=f"transposing by {n} semitones would take every note off the keyboard - "
                                  "did you mean a few semitones (\"transpose up 2\") or an octave (\"up an octave\")?")]
    if re.search(r"\bcounter[- ]?melod(?:y|ies)\b|\bsecond melody\b|\bharmony line\b|\banswer(?:ing)? (?:line|melody)\b", c):
        voice = next((vid for w, (role, vid) in VOICE_WORDS.items() if role == "melody" and re.search(rf"\b{re.escape(w)}\b", c)), None)
        return [Op("counter", voice=voice)]
    if re.search(r"\bend(?:s|ing)? (?:it |the song )?(?:on|with) (?:a |one )?(?:big|huge|final|long|held|sustained|full)? ?chord\b"
                 r"|\b(?:big|final|ending) chord\b", c):
        return [Op("end_chord")]
    if re.search(r"\b(?:drum )?fills?\b", c) and not re.search(r"\bfill (?:it|the \w+) (?:up|out|in)\b|\bfill it\b", c):
        return [Op("fill", target=_section_named(song, c) or _section_word(song, c))]
    m = re.search(r"\b(?:(\w+(?: \w+)?) )?solo\b", c)
    if m and re.search(r"\b(add|give|put|write|want|need|play|with|a|an)\b", c) and not re.search(r"\bsolo (?:the|it)\b", c):
        word = next((w for w in sorted(VOICE_WORDS, key=len, reverse=True) if re.search(rf"\b{re.escape(w)}s?\b", c)), None)
        voice = VOICE_WORDS[word][1] if word else None
        said = re.search(r"\b(intro|verse|chorus|bridge|drop|breakdown|build|outro|hook)s?\b", full.lower())
        if said and not rng:
            return [Op("refuse", text=f"there is no {said.group(1)} in this song - name one it has "
                                      f"({', '.join(sorted({n for n, _, _ in _sections(song)}))}) or some bars")]
        if not rng:
            at = [(b0, b1) for n, b0, b1 in _sections(song) if re.search(r"bridge|chorus|drop", n.lower())]
            rng = at[-1:] or None
        return [Op("solo", voice=voice, label=f"{word} solo" if word else "solo", range=rng)]
    if re.search(r"\bbuild[- ]?ups?\b|\briser\b|\bbuild (?:the )?tension\b|\bbuild (?:it )?up\b", c):
        return [Op("buildup", target=_section_named(song, c))]
    m = re.search(r"\bstrip (?:it |everything )?(?:back|down) to (?:just |only )?(.*)", c) or \
        re.search(r"\b(?:just|only) (?:the )?((?:drums|bass|kick|chords|keys|pad|melody|lead)(?: and (?:the )?\w+)?)"
                  r"(?: for| in)\b", c)
    if m:
        keep = [r for r, pat in ROLE_WORDS if re.search(rf"\b(?:{pat})\b", m.group(1))]
        if re.search(r"\bkick\b", m.group(1)):
            keep.append("kick")
        n = re.search(r"\bfor (\d+|\w+) bars?\b", c)
        bars = int(_number(n.group(1)) or 8) if n else None
        return [Op("strip", keep=keep or ["drums"], bars=bars, range=rng)]
    if re.search(r"\bbreakdown\b", c) and re.search(r"\b(?:in the )?middle\b|\bhalfway\b", c):
        return [Op("section", name="breakdown", at="middle")]
    if re.search(r"\b(?:half[- ]?time)(?: feel| groove| drums| beat)?\b", c) and not re.search(r"\b(tempo|speed|bpm)\b", c):
        return [Op("halftime")]
    if re.search(r"\blive band\b|\blive feel\b|\bplayed live\b|\bmore human\b|\borganic\b|\breal players?\b", c):
        return [Op("humanize", names=_playing(song), amount=1.6, live=True)]
    if not genre and re.search(r"\b(sadder|sad|melanchol\w*|gloom\w*|moodier|more emotional|bittersweet|darker mood)\b", c):
        return [Op("mood", mood="sad")]
    if not genre and re.search(r"\b(happier|happy|cheerful|joyful|more uplifting|uplifting|sunnier|brighter mood)\b", c):
        return [Op("mood", mood="happy")]
    plain = _plain_asks(c, song, rng, clause, selection, pin)
    if plain is not None:
        return plain
    section_scoped = bool(rng) and clause != full
    m = re.search(r"\b(\d+|\w+) bars?(?: long)?\b", c)
    if section_scoped and _names_section(song, full) and m and _number(m.group(1)) \
            and not re.search(r"\b(longer|extend\w*|stretch\w*|shorter|shorten\w*|fade|strip|just|only|last|first)\b", c) \
            and re.search(r"\b(make|set|should be|long|to|be)\b", c):
        return [Op("section_length", to=int(_number(m.group(1))))]
    if section_scoped and re.search(r"\b(longer|extend\w*|stretch\w*|shorter|shorten\w*|cut down|trim)\b", c):
        m = re.search(r"\b(\d+|\w+) bars?\b", c)
        n = int(_number(m.group(1)) or 4) if m else 4
        up = bool(re.search(r"\b(longer|extend\w*|stretch\w*)\b", c))
        return [Op("section_length", delta=n if up else -n)]
    if re.search(r"\b(hit(?:s)? harder|more energy|more energetic|more intense|bigger|huge|hype|lift(?: it)?|"
                 r"more power(?:ful)?|explode|pump(?: it)? up)\b", c):
        try:
            named = find_tracks(song, re.sub(r"\b(hit|hits|harder|bigger|huge|lift|more|energy|make|it)\b", " ", clause),
                                selection if re.search(r"\b(it|this|these|them)\b", c) and selection else None, pin)
        except Ambiguous:
            named = []
        if named and not section_scoped:
            # one part bigger: drums hit harder, anything else comes up a little
            drums = [n for n in named if S.is_drum_track(next(t for t in song["tracks"] if t.get("name") == n))]
            return ([Op("punch", names=drums)] if drums else []) + \
                ([Op("gain", names=[n for n in named if n not in drums], delta=2.0)] if len(drums) < len(named) else [])
        if section_scoped or not _role_of_word(c):
            return [Op("energy", up=True)]
    if re.search(r"\b(less energy|less intense|calmer|mellower|more relaxed|softer feel|gentler)\b", c) and not _role_of_word(c):
        return [Op("energy", up=False)]
    m = re.search(r"\b(?:swap|replace|change|switch|turn)\b(.*?)\b(?:for|with|to|into|by)\b (?:a |an |the |some )?(.+)$", c) or \
        re.search(r"\b(?:use|try) (?:a |an |the )?(.+?) (?:for|on|instead of) (?:the )?(.+)$", c)
    if m:
        a, b = m.group(1), m.group(2)
        if c.startswith("use") or c.startswith("try"):
            a, b = b, a
        voice = next((vid for w, (role, vid) in sorted(VOICE_WORDS.items(), key=lambda kv: -len(kv[0]))
                      if re.search(rf"\b{re.escape(w)}s?\b", b)), None)
        names = find_tracks(song, a, selection, pin)
        if not names:
            role = _role_of_word(a)
            names = [t["name"] for t in song.get("tracks", []) if isinstance(t, dict) and S.plays(t)
                     and role and (S.track_role(t) == role or (role == "drums" and S.is_drum_track(t)))]
        if voice and names:
            return [Op("revoice", names=names, voice=voice)]
        if voice and _role_of_word(a):
            return [Op("missing", what=re.sub(r"^(?:the|my) ", "", a.strip()))]
    if re.search(r"\bmore movement\b|\bmove more\b|\bmore motion\b|\bmore interesting\b|\bless static\b|\bmore variation\b|\bvary\b", c):
        names = find_tracks(song, clause, selection, pin)
        if names:
            return [Op("movement", names=names)]
    if re.search(r"\b(more|less)\b.*\b(swing|shuffle)\b|\b(swing|shuffle)\b.*\b(more|less)\b", c):
        names = find_tracks(song, re.sub(r"\b(swing|shuffle)\b", " ", clause), selection, pin)
        if names:
            return [Op("swing_notes", names=names, delta=(0.04 if re.search(r"\bmore\b", c) else -0.04)
                       * (2 if re.search(r"\b(lot|much|way)\b", c) else 1))]
    m = re.search(r"\b(too loud|too hot|too much|overpowering|drowning|too quiet|too soft|buried|can'?t hear|cannot hear|"
                  r"barely hear|hard to hear|lost in the mix)\b", c)
    if m:
        up = m.group(1) in ("too quiet", "too soft", "buried", "cant hear", "can't hear", "cannot hear", "barely hear",
                            "hard to hear", "lost in the mix")
        names = find_tracks(song, clause, selection, pin)
        if not names:
            role = _role_of_word(c)
            names = [t["name"] for t in song.get("tracks", []) if isinstance(t, dict) and role
                     and (S.track_role(t) == role or (role == "drums" and S.is_drum_track(t)))]
        if names:
            return [Op("gain", names=names, delta=3.0 if up else -3.0)]
        if re.search(r"\b(it|song|mix|everything|whole thing|master)\b", c):
            return [Op("master_gain", delta=3.0 if up else -3.0)]
    return _parse_clause_old(clause, rng, song, selection, pin)


def _plain_asks(c, song, rng, clause, selection, pin):
    """Asks said in a word or two: a mode, a length in minutes, a mood, "too busy", a fade on the
    outro, the snare on two and four, a feel, a part doubled. None when the clause is none of these."""
    m = re.search(r"\b(?:double|layer|thicken)\b (?:the |my )?(.+?) (?:(?:an?|one|two) )?(octaves?|fifth|third|fourth)s? "
                  r"(up|down|above|below|higher|lower)\b|\b(?:double|layer|thicken)\b (?:the |my )?(.+?) (up|down) (?:an? )?(octave)\b", c)
    if m:
        what = m.group(1) or m.group(4)
        semis = INTERVALS.get((m.group(2) or m.group(6)).rstrip("s"), 12)
        if re.search(r"down|below|lower", m.group(3) or m.group(5)):
            semis = -semis
        try:
            names = find_tracks(song, what, selection, pin)
        except Ambiguous:
            names = []
        if names:
            return [Op("double_part", names=names, semis=semis)]
        return [Op("missing", what=what)]
    if re.fullmatch(r"(?:give it |make it |go |play it |switch to |put it in |try )?(?:a )?double[- ]?time(?: feel| groove| drums| beat)?",
                    c.strip()):
        return [Op("doubletime")]
    m = re.fullmatch(r"(?:make it|make the song|put it in|turn it|change it to|switch to|go) ?(?:a |in )?(major|minor)(?: key)?", c.strip())
    if m:
        key = T.parse_key(str(song.get("key", "") or "")) or (None, None)
        from .parts import Harmony
        root = key[0] if key[0] is not None else Harmony(song, "pop").root
        return [Op("key", root=root, mode=m.group(1))]
    m = re.search(r"\b(\d+(?:\.\d+)?|one|two|three|four|five|six|half a)\s*(?:-\s*)?(minutes?|mins?|seconds?|secs?)\b(?: long)?", c)
    if m and re.search(r"\b(make|long|length|cut|trim|extend|shorten|keep|to)\b", c):
        n = 0.5 if m.group(1) == "half a" else _number(m.group(1))
        secs = n * (60.0 if m.group(2).startswith("min") else 1.0)
        bpm = float(song.get("bpm", 120) or 120)
        beats = 3 if any(isinstance(x, dict) and x.get("num") == 3 for x in song.get("meterMap") or []) else 4
        bars = max(4, int(round(secs * bpm / 60.0 / beats / 4.0)) * 4)
        return [Op("bars", bars=bars)]
    if re.fullmatch(r"(?:make it |make the song )?(?:a bit |a little |much )?shorter|shorten it|cut it down|trim it", c.strip()):
        n = S.length_bars(song)
        return [Op("bars", bars=max(4, int(round(n * 0.75 / 4.0)) * 4))]
    if re.search(r"\btoo (busy|cluttered|crowded|much going on|full|dense)\b|\b(cluttered|crowded|overcrowded)\b", c):
        names = find_tracks(song, clause, selection, pin) if rng is None else []
        return [Op("density", names=names or _playing(song), factor=0.6)]
    if re.search(r"\b(aggressive|angrier|angry|fiercer|harsher|heavier|more aggressive|nastier)\b", c) and not find_genre(c):
        return [Op("energy", up=True), Op("fx", names=[n for n in _playing(song) if not _is_drum(song, n)] or _playing(song),
                                          fx="fx_saturate")]
    if re.search(r"\b(dreamy|dreamier|ethereal|floaty|hazy|spacious|spacey|spacier|washed out)\b", c) and not find_genre(c):
        names = [t["name"] for t in song.get("tracks", []) if isinstance(t, dict) and S.plays(t) and not S.is_drum_track(t)
                 and S.track_role(t) != "bass"]
        return ([Op("fx", names=names, fx="fx_reverb")] if names else []) + [Op("energy", up=False)]
    if re.search(r"\boutro\b", clause.lower() if rng is None else c + " outro") and re.search(r"\bfade\w*\b", c) \
            and not re.search(r"\bfade[ -]?in\b", c):
        secs = [(b0, b1) for n, b0, b1 in _sections(song) if n.lower() == "outro"]
        if secs:
            return [Op("fade", which="out", bars=max(1, secs[-1][1] - secs[-1][0]))]
    m = re.search(r"\b(snare|clap)s?\b.*\b(?:on|hits? on|plays? on) (?:the )?(?:2|two) and (?:4|four)\b|\bbackbeat\b", c)
    if m:
        return [Op("backbeat", role=m.group(1) if m.group(1) else "snare")]
    m = re.search(r"^(?:cut|lose|kill|ditch|scrap|bin|mute) (?:the |my |that )?(.+)$", c.strip())
    if m and not rng and not re.search(r"\b(bars?|down|back|it|out)\b", m.group(1)):
        try:
            names = find_tracks(song, m.group(1), selection, pin)
        except Ambiguous:
            names = None
        if names:
            return [Op("remove" if not c.startswith("mute") else "mute", names=names, **({"on": True} if c.startswith("mute") else {}))]
        if _part_word("the " + m.group(1)):
            return [Op("missing", what=m.group(1))]
    return None


def _is_drum(song, name):
    return any(isinstance(t, dict) and t.get("name") == name and S.is_drum_track(t) for t in song.get("tracks", []))


def _names_section(song, text):
    t = text.lower()
    return any(re.search(rf"\b{re.escape(n.lower())}s?\b", t) for n, _, _ in _sections(song) if n)


# intervals by name, in semitones
INTERVALS = {"unison": 0, "semitone": 1, "half step": 1, "half-step": 1, "minor second": 1, "second": 2,
             "major second": 2, "whole step": 2, "whole tone": 2, "tone": 2, "step": 2, "minor third": 3,
             "third": 4, "major third": 4, "fourth": 5, "perfect fourth": 5, "tritone": 6, "fifth": 7,
             "perfect fifth": 7, "minor sixth": 8, "sixth": 9, "major sixth": 9, "minor seventh": 10,
             "seventh": 11, "major seventh": 11, "octave": 12}
_INTERVAL = "|".join(sorted((re.escape(k) for k in INTERVALS), key=len, reverse=True))


def interval_semis(c):
    """Semitones of "a fifth", "two octaves", "3 semitones", "a whole step" in the clause; None without one."""
    m = re.search(rf"\b(an?|one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve|\d+)?\s*(?:perfect |major |minor )?"
                  rf"(?<![a-z])({_INTERVAL})s?\b", c)
    if not m:
        return None
    word = re.search(rf"(?:perfect |major |minor )?(?:{_INTERVAL})", c[m.start():]).group(0)
    size = INTERVALS.get(word, INTERVALS.get(m.group(2), 1))
    count = _number(m.group(1)) if m.group(1) else 1
    if m.group(1) in ("a", "an"):
        count = 1
    return int(round(size * (count or 1)))


def _loose_new_song(c):
    key = None
    m = re.search(r"\bin (?:the key of )?([a-g](?:#|b)?)\s*(major|minor|m)?\b", c)
    if m and not (m.group(1) == "a" and not m.group(2)):
        key = T.parse_key(m.group(1).upper() + " " + (m.group(2) or "major"))
    bpm = None
    for v in re.findall(r"\b(\d{2,3})\b(?!\s*(?:bars?|min))", c):
        if 40 <= float(v) <= 240:
            bpm = float(v)
    return key, bpm


def _parse_clause_old(clause, rng, song, selection, pin):
    c = clause.lower().strip()
    genre = find_genre(c)
    if re.search(r"\bfinish\b.*\b(song|track|it|this)\b|\badd transitions\b", c):
        return [Op("finish")]
    if re.search(r"\b(kick and bass|bass and kick)\b.*\b(fight\w*|clash\w*|mud\w*|mask\w*)\b|\btighten the mix\b", c):
        return [Op("declash")]
    if re.search(r"\bpunch(?:ier|y)\b|\bmore punch\b", c):
        names = find_tracks(song, re.sub(r"\bpunch\w*\b", " ", clause), selection, pin) or _drum_names(song)
        return _need("punch", names)
    if re.search(r"\b(?:write|add|make|give (?:it|me)|need|want)\b.*\b(chorus|breakdown|bridge|drop)\b(?!\s*(?:effect|fx|pedal))", c) \
            and not re.search(r"\bchorus (?:effect|fx)\b", c) and not _names_a_track(song, clause, selection, pin):
        return [Op("section", name=re.search(r"\b(chorus|breakdown|bridge|drop)\b", c).group(1))]
    if re.search(r"\b(brighter|brighten|more (?:air|sparkle|top)|sparkle|shine|shimmer|darker|duller|warmer tone|less harsh|less bright)\b", c) \
            and not find_tracks(song, re.sub(r"\b(brighter|brighten|darker|duller|make|it|the|song|mix)\b", " ", clause), selection, pin):
        up = bool(re.search(r"\b(brighter|brighten|more (?:air|sparkle|top)|sparkle|shine|shimmer)\b", c))
        return [Op("tone", up=up, amount=2.5 if re.search(r"\b(little|bit|slightly|touch)\b", c) else 4.0)]

    def targets(default_all=False):
        t = find_tracks(song, clause, selection, pin)
        if not t and default_all:
            return S.track_names(song)
        return t

    # tempo: "by 10 bpm", "5 bpm faster" and "10% slower" move it from where it is
    down_w = r"\b(slow\w*|drop|lower|reduce|decrease|down|less|back)\b"
    up_w = r"\b(speed\w*|faster|quicker|raise|increase|up|push|more)\b"
    m = re.search(r"(?<!to )(?<!at )\b(?:by )?(\d+(?:\.\d+)?)\s*(bpm|beats? per minute|%|percent)", c)
    if m and (re.search(down_w, c) or re.search(up_w, c)) and (re.search(r"\bby \d", c) or not re.search(r"\b(?:to|at) \d", c)):
        sign = -1 if re.search(down_w, c) else 1
        v = float(m.group(1))
        if m.group(2) in ("%", "percent"):
            if re.search(r"\b(tempo|bpm|speed|faster|slower|quicker|slow|pace)\b", c):
                return [Op("tempo_rel", factor=max(0.25, 1 + sign * v / 100.0))]
        else:
            return [Op("tempo_by", delta=sign * v)]
    m = re.search(r"(\d+(?:\.\d+)?)\s*bpm\b", c) or re.search(r"\btempo\b\D*(\d+(?:\.\d+)?)", c)
    if m:
        return [Op("tempo", bpm=float(m.group(1)))]
    # a number given with a tempo word, or alone ("make it 140", "at 128"), is the tempo asked
    m = re.search(r"\b(?:faster|slower|speed\w*|slow\w*|up|down|tempo|pace)\b.*?\b(?:to|at)\s+(\d{2,3}(?:\.\d+)?)\b"
                  r"(?!\s*(?:bars?|%|db|semitones?))", c) or \
        re.fullmatch(r"(?:make it|set it to|put it at|at|take it to|go to)?\s*(\d{2,3}(?:\.\d+)?)", c)
    if m and 40 <= float(m.group(1)) <= 240:
        return [Op("tempo", bpm=float(m.group(1)))]
    if re.search(r"\b(double (the )?(tempo|speed)|twice as fast)\b", c):
        return [Op("tempo_rel", factor=2.0)]
    if re.search(r"\b(halve (the )?(tempo|speed)|half (the )?(tempo|speed))\b", c):
        return [Op("tempo_rel", factor=0.5)]
    if re.search(r"\b(faster|speed (it )?up|quicker|up ?tempo)\b", c):
        return [Op("tempo_rel", factor=1.06 if "little" in c or "bit" in c else 1.1)]
    if re.search(r"\b(slower|slow (it )?down)\b", c):
        return [Op("tempo_rel", factor=1 / 1.06 if "little" in c or "bit" in c else 1 / 1.1)]

    # key
    m = re.search(r"\b(?:key(?: of| to)?|into|to|in)\s+([a-g][#b]?)\s*(major|minor|maj|min|m|dorian|mixolydian|phrygian|lydian)?\b", c)
    if m and re.search(r"\bkey\b|\b(change|switch|move|put|modulate|make)\b", c) and not re.search(r"\btranspose\b", c):
        key = T.parse_key(m.group(1) + " " + (m.group(2) or ("minor" if "minor" in c else "major")))
        if key:
            return [Op("key", root=key[0], mode=key[1])]

    # transpose
    if re.search(rf"\btranspose\b|\b(up|down) (an?|one|two|three|\d+) (?:perfect |major |minor )?({_INTERVAL}|semitones?|half ?steps?|steps?|tones?)s?\b"
                 rf"|\boctaves? (up|down|lower|higher|below|above)\b|\b(lower|raise|drop|move|shift|put)\b.*\boctaves?\b", c):
        n = interval_semis(c)
        if n is None:
            n = _number(c) or 1
        if re.search(r"\bdown\b|\blower\b|\bbelow\b|\bdrop\b|-\d", c):
            n = -abs(n)
        names = find_tracks(song, re.sub(r"\btranspose\b", "", clause), selection, pin)
        return [Op("transpose", semis=int(round(n)), names=names or None)]

    # fades
    m = re.search(r"\bfade[ -]?(in|out)\b", c)
    if m:
        bars = None
        mb = re.search(r"(\d+)\s*bars?", c)
        if mb:
            bars = int(mb.group(1))
        ops = [Op("fade", which=m.group(1), bars=bars)]
        if re.search(r"\bfade[ -]?(in|out)\b.*\bfade[ -]?(in|out)\b", c):
            ops.append(Op("fade", which="out" if m.group(1) == "in" else "in", bars=bars))
        return ops

    # length
    m = re.search(r"\badd (\d+|\w+) (?:more )?bars?\b", c)
    if m and _number(m.group(1)):
        return [Op("bars_rel", delta=int(_number(m.group(1))))]
    m = re.search(r"(\d+)\s*bars?\b", c)
    if m and re.search(r"\b(make|set|extend|shorten|cut|trim|length|long|longer|shorter)\b", c) and not re.search(r"\bfade\b", c):
        return [Op("bars", bars=int(m.group(1)))]
    if re.search(r"\b(double the length|twice as long|longer|extend)\b", c):
        return [Op("bars", bars=S.length_bars(song) * 2)]

    # feel
    if re.search(r"\b(no swing|straight(en)?|remove (the )?swing|unswing)\b", c):
        return [Op("swing", amount=0.5)]
    if re.search(r"\b(less|fewer|reduce|lower|not so much|a bit less|tone down)\b.*\b(swing|shuffle|swung)\b|\b(swing|shuffle)\b.*\b(less|down)\b", c) \
            and not re.search(r"\d+\s*%", c):
        return [Op("swing_rel", delta=-0.04 if not re.search(r"\b(lot|much|way)\b", c) else -0.08)]
    if re.search(r"\bmore\b.*\b(swing|shuffle|swung)\b|\b(swing|shuffle)\b.*\bmore\b", c) and not re.search(r"\d+\s*%", c):
        return [Op("swing_rel", delta=0.04 if not re.search(r"\b(lot|much|way)\b", c) else 0.08)]
    if re.search(r"\bswing\b|\bshuffle\b|\bswung\b", c):
        m = re.search(r"(\d+)\s*%", c)
        amount = int(m.group(1)) / 100.0 if m else (0.62 if re.search(r"\b(more|heavy|lots)\b", c) else 0.57)
        if amount > 1:
            amount /= 100.0
        return [Op("swing", amount=amount)]
    if re.search(r"\bhumani[sz]e|\bhuman feel\b|\bless robotic\b|\bloosen\b", c):
        return [Op("humanize", names=targets(default_all=True))]
    if re.search(r"\bquanti[sz]e|\btighten\b|\bon the grid\b|\bsnap\b", c):
        grid = 0.5 if re.search(r"\b(8th|eighth)", c) else (1.0 if re.search(r"\bquarter", c) else 0.25)
        return [Op("quantize", names=targets(default_all=True), grid=grid)]
    pct = re.search(r"(\d+(?:\.\d+)?)\s*(?:%|percent)", c)
    if re.search(r"\b(busier|more busy|denser|more notes|more active|fill it up)\b", c):
        return [Op("density", names=targets() or (_playing(song) if rng else _drum_names(song)) or _playing(song),
                   factor=round(1 + min(200.0, float(pct.group(1))) / 100.0, 3) if pct else 1.5)]
    if pct and re.search(r"\b(sparser|less busy|fewer notes|emptier)\b", c):
        return [Op("density", names=targets() or (_playing(song) if rng else _drum_names(song)) or _playing(song),
                   factor=round(max(0.1, 1 - float(pct.group(1)) / 100.0), 3))]
    if re.search(r"\b(sparser|simpler|less busy|thinner|fewer notes|sparse|strip (it )?back|calmer|(?:more )?minimal|"
                 r"stripped(?: back| down)?|emptier|barer)\b", c):
        return [Op("density", names=targets() or (_playing(song) if rng else _drum_names(song)) or _playing(song), factor=0.5)]

    # sends
    if re.search(r"\bsend\b", c) and re.search(r"\b(reverb|verb|delay|echo)\b", c):
        kind = "delay" if re.search(r"\b(delay|echo)\b", c) else "reverb"
        names = find_tracks(song, re.sub(r"\b(reverb|verb|delay|echo)( bus)?\b", "", clause), selection, pin)
        if names:
            return [Op("send", names=names, kind=kind)]

    # mute / remove
    if re.search(r"\bunmute\b", c):
        return _need("mute", targets(), on=False)
    if re.search(r"\b(mute|silence)\b", c):
        return _need("mute", targets(), on=True)
    if re.search(r"\b(remove|delete|get rid of|kill|lose|take out)\b", c) or re.search(r"^drop\b", c):
        return _need("remove", targets())

    # pan
    if re.search(r"\b(center|centre)\b", c) and not re.search(r"\badd\b", c) and find_tracks(song, clause, selection, pin):
        return _need("pan", targets(), value=0.0)
    if re.search(r"\bpan\b|\bhard (left|right)\b", c):
        m = re.search(r"(\d+)\s*%", c)
        amt = int(m.group(1)) / 100.0 if m else (1.0 if "hard" in c else 0.4)
        val = -amt if re.search(r"\bleft\b", c) else (amt if re.search(r"\bright\b", c) else 0.0)
        return _need("pan", targets(), value=val)

    # levels
    m = re.search(r"(\d+(?:\.\d+)?)\s*db", c)
    amount = float(m.group(1)) if m else (1.5 if re.search(r"\b(little|bit|slightly|touch)\b", c) else
                                         (6.0 if re.search(r"\b(lot|much|way)\b", c) else 3.0))
    up = re.search(r"\b(louder|turn\b.*\bup|boost|raise|more volume|bring\b.*\bup|push)\b", c)
    down = re.search(r"\b(quieter|softer|turn\b.*\bdown|lower|reduce|less loud|bring\b.*\bdown|tame)\b", c)
    if up or down:
        delta = amount if up and not down else -amount
        names = targets()
        named = _part_word(c)
        if not names and named:
            return [Op("missing", what=named)]
        if not names:
            return [Op("master_gain", delta=delta)]
        return [Op("gain", names=names, delta=delta)]

    # effects
    for fx_id, pat in FX_WORDS:
        if re.search(rf"\b(?:{pat})\b", c):
            stripped = re.sub(rf"\b(?:{pat})\b", " ", clause, flags=re.I)
            names = find_tracks(song, stripped, selection, pin)
            if not names:
                names = [t["name"] for t in song.get("tracks", []) if isinstance(t, dict)
                         and not S.is_drum_track(t) and S.source_id(t) not in ("bass_warm", "sub_clean", "sub_808_slide", "reese")]
            if names:
                return [Op("fx", names=names, fx=fx_id)]

    # new parts
    ops = []
    voice = None
    for word, (role, vid) in sorted(VOICE_WORDS.items(), key=lambda kv: -len(kv[0])):
        if re.search(rf"\b{re.escape(word)}s?\b", c):
            voice = (role, vid)
            break
    drum_roles = []
    for role, pat in DRUM_ROLE_WORDS:
        if re.search(rf"\b(?:{pat})\b", c) and role not in drum_roles:
            if role == "hat" and "open hat" in drum_roles and not re.search(r"\b(closed )?hi-?hats?\b(?<!open hats)", c.replace("open hat", "")):
                continue
            drum_roles.append(role)
    adding = re.search(r"\b(add|put|give|bring in|throw in|lay down|write|make|create|want|need|have|with|layer|some|new|hum|sing|play)\b", c)
    found_roles = [role for role, pat in ROLE_WORDS if re.search(rf"\b(?:{pat})\b", c)]
    if voice:
        # "a piano melody": the voice plays the part the words name, not its usual one
        vword = max((w for w, v in VOICE_WORDS.items() if v == voice and re.search(rf"\b{re.escape(w)}s?\b", c)),
                    key=len, default="")
        rest = re.sub(rf"\b{re.escape(vword)}s?\b", " ", c) if vword else c
        named = [r for r, pat in ROLE_WORDS if re.search(rf"\b{re.escape(vword)}s? (?:{pat})\b", c)]
        if named and vword:
            found_roles = [r for r, pat in ROLE_WORDS if re.search(rf"\b(?:{pat})\b", rest)]
            voice = (named[0], voice[1])
        elif voice[0] not in found_roles:
            found_roles.append(voice[0])
    # "make the snare crunchier": a part that plays, named with "the", is no ask to add one
    plays_now = {S.track_role(t) for t in song.get("tracks", []) if isinstance(t, dict) and S.plays(t)}
    if any(S.is_drum_track(t) and S.plays(t) for t in song.get("tracks", []) if isinstance(t, dict)):
        plays_now.add("drums")
    named_the = [r for r in found_roles + drum_roles if r in plays_now and re.search(r"\b(?:the|my|our) ", c)]
    if named_the and not re.search(r"\b(add|put|bring in|throw in|lay down|write|layer|new|another|second|extra|more|"
                                   r"hum|sing|play|over|on top|with)\b", c):
        return []
    word = _part_word(c)
    if word and re.search(r"^(?:make|let|get) (?:the|my) ", c) and not re.search(r"\b(add|put|new|another|write)\b", c) \
            and (found_roles or drum_roles) and not (set(found_roles + drum_roles) & plays_now):
        return [Op("missing", what=word)]
    if (adding or len(c.split()) <= 3) and (found_roles or drum_roles):
        density = 1.5 if re.search(r"\b(busy|driving|energetic|rolling)\b", c) else (0.5 if re.search(r"\b(simple|sparse|minimal|laid ?back)\b", c) else 1.0)
        if drum_roles and "drums" not in found_roles:
            ops.append(Op("add_drums", roles=drum_roles, genre=genre, range=rng, density=density))
        for role in ("drums", "bass", "chords", "pad", "melody"):
            if role in found_roles:
                if role == "drums":
                    ops.append(Op("add_drums", roles=drum_roles or None, genre=genre, range=rng, density=density))
                    if role == "drums" and "bass" in found_roles and re.search(r"\bdrum and bass\b", c) and genre == "dnb":
                        break
                else:
                    v = voice[1] if voice and voice[0] == role else None
                    ops.append(Op("add_part", role=role, voice=v, genre=genre, range=rng, density=density,
                                  double=bool(re.search(r"\b(another|second|extra|over|on top|double|layer)\b", c))))
        return ops
    return []


def _names_a_track(song, clause, selection, pin):
    try:
        return bool(find_tracks(song, re.sub(r"\b(chorus|breakdown|bridge|drop|write|add|make)\b", " ", clause, flags=re.I), None, pin))
    except Ambiguous:
        return True


def _need(kind, names, **args):
    if not names:
        return [Op("unclear", what=kind)]
    return [Op(kind, names=names, **args)]


def _playing(song):
    return [t["name"] for t in song.get("tracks", []) if isinstance(t, dict) and S.plays(t)]


def _drum_names(song):
    return [t["name"] for t in song.get("tracks", []) if isinstance(t, dict) and S.is_drum_track(t)]


def _part_word(c):
    """The part a clause names by a word ("the hats", "the bass"), or None."""
    for role, pat in DRUM_ROLE_WORDS + ROLE_WORDS + [(v, re.escape(w) + "s?") for w, v in VOICE_WORDS.items()]:
        m = re.search(rf"\b(?:the|my|those|these) ((?:{pat}))\b", c)
        if m:
            return m.group(1)
    return None


# ---------------------------------------------------------------- when nothing maps

UNDO_TEXT = ("Undo (Ctrl+Z, or Undo in the Edit menu) takes back the last change kept in the song, one step at a time. "
             "A take I wrote is not in the song until you press KEEP - to drop the one on screen, press PASS. "
             "Ask me again in words when you want something changed instead.")

FOREIGN_TEXT = ("I read asks in English only - try e.g. \"make the drums louder\", \"add a bass line\" or "
                "\"a new house track at 124\".")

_FOREIGN_WORDS = {
    # Spanish, French, German, Italian, Portuguese, Dutch: common words that English asks never use
    "haz", "hazlo", "más", "pon", "quita", "añade", "agrega", "canción", "ritmo", "batería", "bajo", "fuerte", "por",
    "favor", "una", "del", "los", "las", "el", "que", "con", "sin", "fais", "rends", "ajoute", "enlève", "chanson",
    "batterie", "plus", "fort", "moins", "les", "des", "une", "est", "avec", "sans", "mach", "mache", "bitte", "lauter",
    "leiser", "schneller", "langsamer", "schlagzeug", "und", "der", "die", "das", "ein", "eine", "mit", "ohne",
    "rendi", "aggiungi", "più", "canzone", "il", "gli", "della", "faça", "mais", "música", "musica", "coloque",
    "fai", "batteria", "basso", "forte", "piano", "lento", "veloce", "togli", "metti", "favore", "un", "suono", "brano",
    "deixe", "deixa", "adicione", "adiciona", "bateria", "baixo", "alto", "alta", "um", "uma", "som", "tire", "ponha",
    "rápido", "lenta", "devagar", "mude", "faz", "faca", "pra", "para", "ritmo", "baixa", "voz",
    "maak", "het", "een", "meer", "luider", "zachter", "sneller", "toevoegen", "och", "och", "gör", "lägg",
}


def foreign(text):
    """True when the ask reads as another language: other scripts, or several common words
    of the nearby European languages."""
    letters = [ch for ch in text if ch.isalpha()]
    if letters and sum(1 for ch in letters if ord(ch) > 0x24F) > len(letters) * 0.3:
        return True
    words = re.findall(r"[^\W\d_]+", text.lower())
    hits = sum(1 for w in words if w in _FOREIGN_WORDS)
    return hits >= 2 and hits >= len(words) * 0.25


def asks_undo(text):
    return bool(re.search(r"\b(undo|take (?:it|that) back|revert (?:it|that|the last)|go back to (?:how|what) it was|"
                          r"^go back\b|^back$|go back(?: one| a step)?$|previous version|"
                          r"put it back|restore the (?:last|previous))\b", text.lower()))


# what a word the producer knows can do, as an example ask
NEAREST = {
    "louder": "make the bass louder", "quieter": "make the hats quieter", "volume": "turn the keys down 3 dB",
    "loud": "the bass is too loud", "brighter": "make it brighter", "darker": "make it darker",
    "faster": "faster (or \"tempo 128\")", "slower": "slower (or \"tempo 90\")", "tempo": "tempo 124",
    "busier": "make the drums busier", "sparser": "make the verses more minimal", "swing": "more swing on the hats",
    "groove": "more swing on the hats", "humanize": "make it sound like a live band", "reverb": "add reverb to the keys",
    "echo": "add delay to the lead", "delay": "add delay to the lead", "fade": "fade out over 4 bars",
    "transpose": "transpose up 2", "key": "change the key to D minor", "length": "make it 64 bars",
    "longer": "make it 64 bars", "shorter": "make it 16 bars", "drums": "add drums", "beat": "add drums",
    "bass": "add a bass line", "chords": "add chords", "piano": "swap the keys for a piano", "pad": "add a pad",
    "melody": "add a melody", "tune": "add a melody", "counter": "add a counter-melody", "sad": "make it sadder",
    "happy": "make it happier", "mood": "make it sadder", "energy": "make the chorus hit harder",
    "harder": "make the chorus hit harder", "chorus": "make the chorus hit harder", "intro": "make the intro thinner",
    "verse": "make the verses more minimal", "breakdown": "add a breakdown in the middle",
    "build": "add a build-up before the drop", "drop": "add a build-up before the drop", "ending": "end on a big chord",
    "end": "end on a big chord", "halftime": "half-time feel", "mute": "mute the hats", "pan": "pan the hats right",
    "remove": "remove the pad", "swap": "swap the keys for a piano", "sound": "swap the lead for a flute",
    "instrument": "swap the lead for a flute", "new": "a new house track at 124", "song": "a new pop song in G major",
    "genre": "a new reggae tune", "mix": "the bass is too loud", "punch": "make the drums punchier",
    "movement": "give the bass more movement", "strip": "strip it back to just drums and bass for 8 bars",
    "sparkle": "make it brighter", "shine": "make it brighter", "air": "make it brighter", "dull": "make it brighter",
    "muddy": "make it brighter", "warm": "make it darker", "crunch": "add saturation to the snare",
    "dirty": "add saturation to the bass", "wide": "make the pad wider", "space": "add reverb to the keys",
    "big": "make the chorus hit harder", "epic": "add a build-up before the chorus", "chill": "make it calmer",
    "calm": "make it calmer", "dark": "make it sadder", "slow": "slower", "fast": "faster",
    "heavy": "make it aggressive", "soft": "make it calmer", "gentle": "make it calmer", "dreamy": "make it dreamy",
    "aggressive": "make it aggressive", "busy": "it feels too busy", "major": "make it major", "minor": "make it minor",
    "minutes": "make it 2 minutes long", "short": "make it shorter", "long": "make it 64 bars", "solo": "add a saxophone solo in the chorus",
    "fill": "add a fill before the chorus", "fills": "add a fill before the chorus", "octave": "make the bass an octave lower",
}

# words it does not act on, and the ask nearest what they mean
HINTS = {
    "glitter": "make it brighter", "glittery": "make it brighter", "glow": "make it brighter", "sparkly": "make it brighter",
    "wobble": "give the bass more movement", "wobbly": "give the bass more movement", "bounce": "more swing on the hats",
    "bouncy": "more swing on the hats", "fat": "make the bass louder", "fatter": "make the bass louder",
    "thick": "make the bass louder", "lush": "make it dreamy", "shanty": "a new country song", "sing": "add a melody",
    "weird": "make it dreamy", "sexy": "make it calmer", "creepy": "make it sadder", "spooky": "make it sadder",
    "vocals": "add a melody", "vocal": "add a melody", "singer": "add a melody", "rap": "a new trap beat",
}

_KNOWN = set(NEAREST) | {w for w in _STOP} | {
    "a", "an", "to", "of", "on", "in", "at", "by", "is", "it", "be", "me", "my", "i", "we", "us", "up", "so", "as",
    "more", "less", "bit", "very", "really", "some", "any", "every", "each", "them", "they", "then", "than", "what",
    "make", "add", "give", "put", "set", "change", "turn", "use", "try", "write", "need", "want", "please", "could",
    "would", "should", "sound", "sounds", "feel", "like", "section", "part", "parts", "track", "song", "bars", "bar",
    "beats", "notes", "note", "kick", "snare", "hat", "hats", "clap", "lead", "keys", "vocals", "a", "the", "of",
}


def _close(word):
    import difflib
    if len(word) < 4:
        return None
    m = difflib.get_close_matches(word, list(NEAREST), n=1, cutoff=0.8)
    return m[0] if m else None


def explain_unknown(text, song):
    """The words of an ask that mapped to nothing, and up to three asks near it that the producer
    can do: from the words it does know, from words that look like them, else from the song's state."""
    names = {w for n in S.track_names(song) for w in re.findall(r"[a-z0-9]+", str(n).lower())}
    genres = {w for g in list(G.GENRES) + list(G.ALIASES) for w in g.split()}
    words = re.findall(r"[a-z][a-z'-]*", text.lower())
    unknown, near, named = [], [], []
    for n in S.track_names(song):
        if n and re.search(_plural_pattern(n), text.lower()):
            t = next(x for x in song.get("tracks", []) if isinstance(x, dict) and x.get("name") == n)
            named += [f"make the {n} louder", f"make the {n} punchier" if S.is_drum_track(t) else f"give the {n} more movement",
                      f"add reverb to the {n}"]
            break
    for w in words:
        base = w.rstrip("s") if len(w) > 3 else w
        if w in names:
            continue
        if w in NEAREST or base in NEAREST:
            near.append(NEAREST.get(w) or NEAREST[base])
        elif w in _KNOWN or base in _KNOWN or w in names or w in genres or len(w) <= 2:
            continue
        else:
            unknown.append(w)
            c = _close(w)
            if w in HINTS or base in HINTS:
                near.append(HINTS.get(w) or HINTS[base])
            elif c:
                near.append(NEAREST[c])
    # what the words point at first, then what can be done to the part they name
    near += named
    for role in ("drums", "bass", "chords", "pad", "melody"):
        if near:
            break
        tracks = [t for t in song.get("tracks", []) if isinstance(t, dict)]
        has = any(S.plays(t) and (S.track_role(t) == role or (role == "drums" and S.is_drum_track(t))) for t in tracks)
        if not has:
            near.append(NEAREST[role])
    seen = []
    for n in near:
        if n not in seen:
            seen.append(n)
    return list(dict.fromkeys(unknown)), seen[:3]
