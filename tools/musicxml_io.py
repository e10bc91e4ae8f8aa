"""MusicXML (partwise, plain or compressed .mxl) to and from VESK songs.

Read: notes with their ties, chords, voices (backup/forward), transposing
parts (<transpose>: the song holds sounding pitches), time signatures with
pickup and short measures (the meter map gets the short bar), the key,
chord symbols (<harmony>) as the song's chords, tempo marks (<sound
tempo>), part names, unpitched percussion by its instrument's MIDI note,
and repeats, voltas, D.C., D.S., coda and fine played out as written.
Lyrics of the first part that has them come in as the song's lyrics.
Grace and cue notes, dynamics marks and jumps written only as words are
left out, and the importer names each kind it met.
Written: the score the window engraves (see musicxml_write.py).
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "python"))

from vesk import connect as song_io  # noqa: E402
from vesk.connect import PPQ, ConnectError  # noqa: E402
from vesk import connect_common  # noqa: E402
from vesk.drums import kit_lanes  # noqa: E402

STEP_PC = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}
KEYS = ["Cb", "Gb", "Db", "Ab", "Eb", "Bb", "F", "C", "G", "D", "A", "E", "B", "F#", "C#"]
MINOR = ["Ab", "Eb", "Bb", "F", "C", "G", "D", "A", "E", "B", "F#", "C#", "G#", "D#", "A#"]
MAX_PLAYED_MEASURES = 100_000

KIND_TEXT = {
    "major": "", "minor": "m", "augmented": "aug", "diminished": "dim", "dominant": "7", "major-seventh": "maj7",
    "minor-seventh": "m7", "diminished-seventh": "dim7", "augmented-seventh": "aug7", "half-diminished": "m7b5",
    "major-minor": "mMaj7", "major-sixth": "6", "minor-sixth": "m6", "dominant-ninth": "9", "major-ninth": "maj9",
    "minor-ninth": "m9", "dominant-11th": "11", "major-11th": "maj11", "minor-11th": "m11", "dominant-13th": "13",
    "major-13th": "maj13", "minor-13th": "m13", "suspended-second": "sus2", "suspended-fourth": "sus4",
    "power": "5",
}


def _load_root(path):
    connect_common.require_regular(path)
    song_io.check_size(path)
    with open(path, "rb") as f:
        head = f.read(4)
    if head.startswith(b"PK"):
        with connect_common.open_zip(path) as z:
            name = None
            if "META-INF/container.xml" in z.namelist():
                container = connect_common.parse_xml(
                    connect_common.read_member(z, "META-INF/container.xml", connect_common.MAX_CONTAINER_BYTES,
                                               "META-INF/container.xml"), "META-INF/container.xml", 10_000)
                for el in container.iter("rootfile"):
                    if el.get("full-path"):
                        name = el.get("full-path")
                        break
            if name is None:
                cands = [n for n in z.namelist() if n.lower().endswith((".xml", ".musicxml"))
                         and not n.startswith("META-INF")]
                if not cands:
                    raise ConnectError("the .mxl archive holds no score")
                name = cands[0]
            data = connect_common.read_member(z, name, song_io.MAX_INPUT_BYTES, f"the score {name}")
    else:
        with open(path, "rb") as f:
            data = f.read(song_io.MAX_INPUT_BYTES + 1)
    root = connect_common.parse_xml(data, "the score")
    if root.tag == "score-timewise":
        raise ConnectError("timewise MusicXML is not supported; save the score as partwise")
    if root.tag != "score-partwise":
        raise ConnectError(f"not a MusicXML score (root element {root.tag})")
    return root


def _num(text, default=0.0):
    f = song_io.finite_or(text, default)
    return max(-1e9, min(1e9, f))


def _int(text, default=0):
    return int(_num(text, default))


class _Measure:
    """One written measure of one part: its events relative to its start."""

    def __init__(self):
        self.notes = []      # (start, dur, pitch, vel, tie kinds, voice)
        self.tempos = []     # (offset, bpm)
        self.harmonies = []  # (offset, symbol)
        self.keys = []       # (fifths at concert pitch, minor)
        self.time = None     # (num, den) set here
        self.length = 0.0    # content length in ticks
        self.implicit = False
        self.repeat_forward = False
        self.repeat_backward = 0  # times, 0 when none
        self.ending = None   # (numbers, type) of a volta starting here
        self.ending_stop = False
        self.segno = set()
        self.coda = set()
        self.dalsegno = None
        self.dacapo = False
        self.tocoda = None
        self.fine = False


def _harmony_of(el):
    """The chord symbol text of a <harmony>, or None."""
    root = el.find("root")
    if root is None:
        return None
    step = (root.findtext("root-step") or "").strip().upper()
    if step not in STEP_PC:
        return None
    alter = int(round(_num(root.findtext("root-alter"), 0)))
    kind_el = el.find("kind")
    kind = (kind_el.text or "").strip() if kind_el is not None else "major"
    if kind == "none":
        return None
    text = kind_el.get("text") if kind_el is not None and kind_el.get("text") is not None else KIND_TEXT.get(kind, "")
    symbol = step + ("#" * alter if alter > 0 else "b" * -alter) + text
    bass = el.find("bass")
    if bass is not None and (bass.findtext("bass-step") or "").strip().upper() in STEP_PC:
        b_alter = int(round(_num(bass.findtext("bass-alter"), 0)))
        symbol += "/" + bass.findtext("bass-step").strip().upper() + ("#" * b_alter if b_alter > 0 else "b" * -b_alter)
    return symbol


def _concert_fifths(fifths, chromatic):
    """The key signature a part written in `fifths` sounds in when its notes
    sound `chromatic` semitones from the written ones."""
    shift = (chromatic * 7) % 12
    best = None
    for d in (shift, shift - 12):
        f = fifths + d
        if -7 <= f <= 7 and (best is None or abs(f) < abs(best)):
            best = f
    return best if best is not None else fifths


def _read_part(part, pi, unpitched_notes, left_out):
    """The written measures of one part, read in document order (divisions
    and transposition hold until changed)."""
    divisions = 1.0
    transpose = 0
    out = []
    for measure in part.findall("measure"):
        m = _Measure()
        m.implicit = measure.get("implicit") == "yes"
        pos = 0.0
        longest = 0.0
        last_start = 0.0
        for el in measure:
            tag = el.tag
            if tag == "attributes":
                d = _num(el.findtext("divisions"), 0)
                if d >= 1:
                    divisions = d
                t = el.find("time")
                if t is not None and t.findtext("beats"):
                    beats = t.findtext("beats")
                    if "+" in beats:
                        left_out.add("composite time signatures")
                    else:
                        num, den = _int(beats, 4), _int(t.findtext("beat-type"), 4)
                        if 1 <= num <= 32 and den in (1, 2, 4, 8, 16):
                            m.time = (num, den)
                        else:
                            left_out.add("time signatures the program cannot hold")
                tr = el.find("transpose")
                if tr is not None:
                    transpose = _int(tr.findtext("chromatic"), 0) + 12 * _int(tr.findtext("octave-change"), 0)
                    if tr.find("double") is not None:
                        transpose -= 12
                k = el.find("key")
                if k is not None and k.findtext("fifths") is not None and -7 <= _int(k.findtext("fifths"), 99) <= 7:
                    m.keys.append((_concert_fifths(_int(k.findtext("fifths")), transpose),
                                   (k.findtext("mode") or "").strip() == "minor"))
            elif tag == "backup":
                pos = max(0.0, pos - _num(el.findtext("duration")) * PPQ / divisions)
            elif tag == "forward":
                pos += max(0.0, _num(el.findtext("duration")) * PPQ / divisions)
                longest = max(longest, pos)
            elif tag == "harmony":
                h = _harmony_of(el)
                off = _num(el.findtext("offset"), 0) * PPQ / divisions
                if h is not None:
                    m.harmonies.append((pos + off, h))
            elif tag in ("direction", "sound"):
                snds = [el] if tag == "sound" else el.findall("sound")
                off = _num(el.findtext("offset"), 0) * PPQ / divisions
                for snd in snds:
                    if snd.get("tempo") and pi == 0:
                        bpm = _num(snd.get("tempo"), 0)
                        if bpm > 0:
                            m.tempos.append((pos + off, bpm))
                    if snd.get("segno"):
                        m.segno.add(snd.get("segno"))
                    if snd.get("coda"):
                        m.coda.add(snd.get("coda"))
                    if snd.get("dalsegno"):
                        m.dalsegno = snd.get("dalsegno")
                    if snd.get("dacapo") == "yes":
                        m.dacapo = True
                    if snd.get("tocoda"):
                        m.tocoda = snd.get("tocoda")
                    if snd.get("fine") is not None:
                        m.fine = True
                if tag == "direction":
                    if el.find("direction-type/dynamics") is not None:
                        left_out.add("dynamics marks")
                    words = " ".join((w.text or "") for w in el.iter("words")).lower()
                    has_sound_jump = any(s.get(k) for s in snds for k in ("dalsegno", "dacapo", "tocoda", "fine"))
                    if not has_sound_jump and any(w in words for w in ("d.s.", "d.c.", "da capo", "dal segno", "to coda")):
                        left_out.add("jumps written only as words (played as written)")
                    if el.find("direction-type/segno") is not None and not m.segno:
                        m.segno.add("segno")
                    if el.find("direction-type/coda") is not None and not m.coda:
                        m.coda.add("coda")
            elif tag == "barline":
                rep = el.find("repeat")
                if rep is not None:
                    if rep.get("direction") == "forward":
                        m.repeat_forward = True
                    elif rep.get("direction") == "backward":
                        m.repeat_backward = max(2, min(16, _int(rep.get("times"), 2)))
                end = el.find("ending")
                if end is not None:
                    nums = set()
                    for piece in (end.get("number") or "1").replace(" ", "").split(","):
                        if "-" in piece:
                            a, _, b = piece.partition("-")
                            nums.update(range(_int(a, 1), min(_int(b, 1), 16) + 1))
                        elif piece:
                            nums.add(_int(piece, 1))
                    if end.get("type") == "start":
                        m.ending = nums or {1}
                    else:
                        m.ending_stop = True
                snd = el.find("sound")
                if snd is not None:
                    if snd.get("fine") is not None:
                        m.fine = True
            elif tag == "note":
                if el.find("grace") is not None:
                    left_out.add("grace notes")
                    continue
                cue = el.find("cue") is not None
                dur = _num(el.findtext("duration")) * PPQ / divisions
                chord = el.find("chord") is not None
                start = last_start if chord else pos
                if not chord:
                    last_start = pos
                    pos += max(0.0, dur)
                longest = max(longest, start + dur, pos)
                if cue:
                    left_out.add("cue notes")
                    continue
                pitch_el = el.find("pitch")
                unp = el.find("unpitched")
                if pitch_el is not None:
                    step = (pitch_el.findtext("step") or "C").strip().upper()
                    midi = (12 * (_int(pitch_el.findtext("octave"), 4) + 1) + STEP_PC.get(step, 0)
                            + int(round(_num(pitch_el.findtext("alter"), 0))) + transpose)
                elif unp is not None:
                    inst = el.find("instrument")
                    midi = unpitched_notes.get(inst.get("id")) if inst is not None else None
                    if midi is None:
                        step = (unp.findtext("display-step") or "C").strip().upper()
                        midi = 12 * (_int(unp.findtext("display-octave"), 4) + 1) + STEP_PC.get(step, 0)
                        left_out.add("percussion notes without a MIDI note (display pitch used)")
                else:
                    continue  # a rest
                if not 0 <= midi <= 127:
                    left_out.add("notes outside the MIDI range")
                    continue
                vel = 0.8
                dyn = el.get("dynamics")
                if dyn:
                    vel = min(1.0, max(0.0, _num(dyn, 88.9) * 0.9 / 127.0))
                ties = frozenset(t.get("type") for t in el.findall("tie"))
                voice = (el.findtext("voice") or "1").strip()
                lyric = (el.findtext("lyric/text") or "").strip()[:200]
                m.notes.append((start, max(0.0, dur), midi, vel, ties, voice, unp is not None, lyric))
            longest = max(longest, pos)
        m.length = longest
        out.append(m)
    return out


def _play_order(measures, left_out):
    """Indices of the written measures in the order they sound: repeats,
    voltas, D.C., D.S., coda and fine played out."""
    n = len(measures)
    segnos = {}
    codas = {}
    for i, m in enumerate(measures):
        for s in m.segno:
            segnos.setdefault(s, i)
        for c in m.coda:
            codas.setdefault(c, i)
    order = []
    i = 0
    repeat_start = 0
    passes = {}
    current = 1
    jumped = False
    uses = False
    looped = False
    while i < n:
        if len(order) >= MAX_PLAYED_MEASURES:
            raise ConnectError(f"the score plays more than {MAX_PLAYED_MEASURES} measures with its repeats")
        m = measures[i]
        if m.repeat_forward and not looped:
            repeat_start = i
            current = 1
        looped = False
        if m.ending is not None and current not in m.ending:
            # skip this volta: on to the measure after its end
            j = i
            while j < n and not measures[j].ending_stop and not (j > i and measures[j].ending is not None):
                j += 1
            i = j + 1 if j < n and measures[j].ending_stop else j
            uses = True
            continue
        order.append(i)
        if m.fine and jumped:
            break
        if m.tocoda and jumped and m.tocoda in codas:
            i = codas[m.tocoda]
            uses = True
            continue
        if m.repeat_backward and not jumped:
            uses = True
            count = passes.get(i, 1)
            if count < m.repeat_backward:
                passes[i] = count + 1
                current = count + 1
                i = repeat_start
                looped = True
                continue
            passes[i] = 1
            current = 1
            repeat_start = i + 1
        if (m.dacapo or m.dalsegno) and not jumped:
            target = 0 if m.dacapo else segnos.get(m.dalsegno, segnos.get("segno"))
            if target is None:
                left_out.add("a D.S. without its segno (played as written)")
            else:
                jumped = True
                uses = True
                current = 1
                i = target
                continue
        if m.ending_stop and not m.repeat_backward:
            current = 1
        i += 1
    return order, uses


def _short_meter(length_ticks):
    """A meter whose bar lasts the given ticks, or None."""
    beats = length_ticks / PPQ
    for den in (4, 8, 16):
        num = beats * den / 4
        if abs(num - round(num)) < 1e-6 and 1 <= round(num) <= 32:
            return int(round(num)), den
    return None


def read_musicxml(path):
    """Returns (song, notes about what was left out)."""
    root = _load_root(path)
    names = {}
    unpitched = {}
    for sp in root.iter("score-part"):
        names[sp.get("id")] = (sp.findtext("part-name") or "").strip()
        for mi in sp.findall("midi-instrument"):
            u = mi.findtext("midi-unpitched")
            if u is not None and mi.get("id") and 1 <= _int(u, 0) <= 128:
                unpitched[mi.get("id")] = _int(u) - 1
    left_out = set()
    written = [_read_part(part, pi, unpitched, left_out) for pi, part in enumerate(root.findall("part"))]
    if not written or not written[0]:
        raise ConnectError("the score has no measures")
    count = max(len(w) for w in written)

    # one meter and one length per written measure, shared by every part
    time = (4, 4)
    lengths, times = [], []
    for mi in range(count):
        for w in written:
            if mi < len(w) and w[mi].time:
                time = w[mi].time
                break
        nominal = PPQ * 4.0 * time[0] / time[1] if time[1] > 0 else PPQ * 4.0
        content = max((w[mi].length for w in written if mi < len(w)), default=0.0)
        implicit = any(mi < len(w) and w[mi].implicit for w in written)
        if 0 < content < nominal - 1e-6 and (implicit or mi == 0):
            lengths.append(content)
        else:
            lengths.append(nominal if content <= nominal + 1e-6 else content)
        times.append(time)

    order, uses = _play_order(written[0], left_out)
    if uses:
        left_out.add("repeats and jumps (played out in full)")

    tempos, meters, chords, keys = [], [], {}, []
    parts = []
    starts = []
    t = 0.0
    prev_meter = None
    for mi in order:
        starts.append(t)
        length = lengths[mi]
        num, den = times[mi]
        nominal = PPQ * 4.0 * num / den
        meter = (num, den) if abs(length - nominal) < 1e-6 else _short_meter(length)
        if meter is None:
            left_out.add("measures of odd lengths (meter kept)")
            meter = (num, den)
        if meter != prev_meter:
            meters.append((int(round(t)), meter[0], meter[1]))
            prev_meter = meter
        t += length
    lyrics = []
    lyric_part = None
    for pi, w in enumerate(written):
        notes = []
        drums = False
        open_ties = {}
        part_keys = []
        for k, mi in enumerate(order):
            if mi >= len(w):
                continue
            m = w[mi]
            base = starts[k]
            if pi == 0:
                for (off, bpm) in m.tempos:
                    tempos.append((int(round(base + off)), bpm))
            for (off, symbol) in m.harmonies:
                # every part's chord symbols; where two parts name a chord at
                # one place, the upper part's stands
                chords.setdefault(int(round(base + off)), symbol)
            for (fifths, minor) in m.keys:
                part_keys.append((int(round(base)), fifths, minor))
            for (start, dur, midi, vel, ties, voice, unp, lyric) in m.notes:
                drums = drums or unp
                s = int(round(base + start))
                e = int(round(base + start + dur))
                if lyric and lyric_part in (None, pi):
                    lyric_part = pi
                    lyrics.append({"beat": s / PPQ, "text": lyric})
                elif lyric:
                    left_out.add("lyrics of a second part")
                key = (voice, midi)
                if "stop" in ties and key in open_ties:
                    idx = open_ties[key]
                    ns, _, np_, nv = notes[idx]
                    notes[idx] = (ns, max(1, e - ns), np_, nv)
                    if "start" not in ties:
                        del open_ties[key]
                    continue
                notes.append((s, max(1, e - s), midi, vel))
                if "start" in ties:
                    open_ties[key] = len(notes) - 1
                else:
                    open_ties.pop(key, None)
        if not drums:
            keys.extend(part_keys)  # a percussion part's key says nothing of the song's
        part_el = root.findall("part")[pi]
        parts.append({"name": names.get(part_el.get("id")) or f"part {pi + 1}", "notes": notes, "drums": drums})

    # the song's key is the first key heard (at concert pitch); the song
    # holds one key, so later changes are named
    key = ""
    if keys:
        keys.sort(key=lambda k: k[0])
        _, f, minor = keys[0]
        key = (MINOR if minor else KEYS)[f + 7] + (" minor" if minor else " major")
        later = sorted({(MINOR if mn else KEYS)[kf + 7] + (" minor" if mn else " major")
                        for (_, kf, mn) in keys if (kf, mn) != (f, minor)})
        if later:
            left_out.add("key changes (the song keeps " + key + "; later " + ", ".join(later) + ")")

    tempos = sorted({tk: b for (tk, b) in sorted(tempos, key=lambda x: x[0])}.items())
    meters = [(tk, n, d) for (tk, n, d) in meters if 1 <= n <= 32 and d in (1, 2, 4, 8, 16)]
    song = song_io.build_song(parts, tempos, meters, key)
    if chords:
        mp = song_io.meter_points(song)
        song["chords"] = [{"bar": round(song_io.bar_at_beat(mp, tk / PPQ) + 1, 9), "chord": symbol}
                          for (tk, symbol) in sorted(chords.items())]
    if lyrics:
        song["lyrics"] = lyrics
    left_out.update(kit_lanes(song))
    return song, sorted(left_out)


def write_musicxml(song, path):
    """The notation of a song (a dict) written to path; returns the count of
    notes written. The song goes through a file so that the score builder
    reads it exactly as the window does."""
    import tempfile
    import json
    import musicxml_write
    with tempfile.TemporaryDirectory(prefix="vesk-score-") as d:
        name = str(song.get("name") or "").strip() or os.path.splitext(os.path.basename(path))[0]
        src = os.path.join(d, name.replace(os.sep, "_")[:100] + ".json")
        with open(src, "w", encoding="utf-8") as f:
            json.dump(song, f)
        return musicxml_write.write_notation(src, path)[0]


def main_import(argv):
    argv = song_io.positional(argv)
    if len(argv) != 2:
        print("usage: musicxml_import.py FILE SONG.json")
        return 2
    song, left = read_musicxml(argv[0])
    connect_common.write_song(argv[1], song)
    notes = sum(len(t["notes"]) for t in song["tracks"])
    print(f"imported {len(song['tracks'])} parts, {notes} notes{connect_common.summary_tail(left)}")
    return 0


def main_export(argv):
    import musicxml_write
    argv = song_io.positional(argv)
    if len(argv) != 2:
        print("usage: musicxml_export.py SONG.json OUT.musicxml|OUT.mxl")
        return 2
    count, remark = musicxml_write.write_notation(argv[0], argv[1])
    tail = f"; {remark}" if remark else ""
    print(f"wrote {os.path.basename(argv[1])}: {count} notes{tail}")
    return 0
