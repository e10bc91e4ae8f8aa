"""MusicXML notation from the score the window engraves.

The companion executable builds the score model of a song ("tq score-json":
measures, voices, written values with dots and triplets, ties across bar
lines, rests, heads spelled in the key, clefs by range, drum roles); this
module writes that model as partwise MusicXML, so a notation program shows
the song as the score view does. Nothing is spelled a second time here.
"""

import io
import json
import os
import re
import subprocess
import sys
import zipfile
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "python"))

from vesk import connect_common, proc  # noqa: E402
from vesk.drums import GM_NAMES  # noqa: E402
from vesk.connect_common import ConnectError, song_io

DIV = 480  # divisions per quarter: whole values down to 32nd triplets are whole numbers
STEP_NAMES = "CDEFGAB"
TYPE_NAMES = {1: "whole", 2: "half", 4: "quarter", 8: "eighth", 16: "16th", 32: "32nd", 64: "64th"}
DYN_NAMES = ["pp", "p", "mp", "mf", "f", "ff"]
MAX_MODEL_BYTES = 512 * 1024 * 1024

# Chord-symbol suffixes and their MusicXML kinds, longest first when matched.
CHORD_KINDS = [
    ("maj13", "major-13th"), ("maj11", "major-11th"), ("maj9", "major-ninth"), ("maj7", "major-seventh"),
    ("mmaj7", "major-minor"), ("m7b5", "half-diminished"), ("min7", "minor-seventh"), ("m13", "minor-13th"),
    ("m11", "minor-11th"), ("m9", "minor-ninth"), ("m7", "minor-seventh"), ("m6", "minor-sixth"),
    ("dim7", "diminished-seventh"), ("dim", "diminished"), ("aug", "augmented"), ("sus4", "suspended-fourth"),
    ("sus2", "suspended-second"), ("sus", "suspended-fourth"), ("13", "dominant-13th"), ("11", "dominant-11th"),
    ("9", "dominant-ninth"), ("7", "dominant"), ("6", "major-sixth"), ("5", "power"), ("min", "minor"),
    ("maj", "major"), ("m", "minor"), ("+", "augmented"), ("\u00b0", "diminished"), ("", "major"),
]


def find_tq():
    from vesk import paths
    return paths.find_tq()


def score_model(song_path):
    """The engraved score of a song file, from the companion executable."""
    tq = find_tq()
    if not tq:
        raise ConnectError("the score builder tq was not found (build it, or set VESKDAW_TQ)")
    try:
        p = proc.run([tq, "score-json", song_path], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           stdin=subprocess.DEVNULL, timeout=600)
    except subprocess.TimeoutExpired:
        raise ConnectError("the score builder took longer than 10 minutes")
    except OSError as e:
        raise ConnectError(f"the score builder could not start: {e}")
    if p.returncode != 0:
        why = p.stderr.decode("utf-8", "replace").strip().splitlines()
        raise ConnectError(why[-1].removeprefix("tq: ") if why else f"the score builder failed ({p.returncode})")
    if len(p.stdout) > MAX_MODEL_BYTES:
        raise ConnectError("the score is too large to write")
    try:
        return json.loads(p.stdout.decode("utf-8"))
    except ValueError as e:
        raise ConnectError(f"the score builder wrote no score: {e}")


def parse_chord(symbol):
    """(root step, root alter, kind, text, bass step, bass alter) or None."""
    m = re.match(r"^\s*([A-Ga-g])([#b\u266f\u266d]?)(.*?)(?:/([A-Ga-g])([#b\u266f\u266d]?))?\s*$", symbol)
    if not m:
        return None
    alter = {"#": 1, "\u266f": 1, "b": -1, "\u266d": -1}.get(m.group(2), 0)
    rest = m.group(3)
    kind = "other"
    for suffix, k in CHORD_KINDS:
        if rest == suffix:
            kind = k
            break
    bass = None
    if m.group(4):
        bass = (m.group(4).upper(), {"#": 1, "\u266f": 1, "b": -1, "\u266d": -1}.get(m.group(5), 0))
    return m.group(1).upper(), alter, kind, rest, bass


def _d(beats):
    return int(round(beats * DIV))


def _sub(parent, tag, text=None, **attrs):
    el = ET.SubElement(parent, tag, {k.replace("_", "-"): str(v) for k, v in attrs.items()})
    if text is not None:
        el.text = str(text)
    return el


def _gap_rests(start, end):
    """Typed rests for a gap of an upper voice (straight and triplet values,
    split at whole beats): [(start, dur, type, dots, triplet)]. Pieces that no
    value fits come back with type 0 and are written as a forward."""
    out = []
    pos = start
    while end - pos > 1e-6:
        nxt = min(end, float(int(pos + 1e-6)) + 1.0) if pos - int(pos + 1e-6) > 1e-6 else end
        if nxt == end and pos == int(pos + 1e-6) and end - pos >= 1:
            # whole beats: the largest straight value that fits
            for t, length in ((1, 4), (2, 2), (4, 1)):
                if end - pos + 1e-6 >= length:
                    out.append((pos, float(length), t, 0, False))
                    pos += length
                    break
            continue
        span = nxt - pos
        placed = False
        for t, length, trip in ((8, 0.5, False), (16, 0.25, False), (32, 0.125, False),
                                (8, 1 / 3, True), (16, 1 / 6, True)):
            k = span / length
            if abs(k - round(k)) < 1e-6 and round(k) >= 1:
                for i in range(int(round(k))):
                    out.append((pos + i * length, length, t, 0, trip))
                placed = True
                break
        if not placed:
            out.append((pos, span, 0, 0, False))
        pos = nxt
    return out


def _note_el(m, el, head, first, voice, drums, instrument_ids, lyric=None):
    n = _sub(m, "note")
    if not first:
        _sub(n, "chord")
    if el["rest"]:
        r = _sub(n, "rest")
        if el.get("fullMeasure"):
            r.set("measure", "yes")
    elif drums:
        u = _sub(n, "unpitched")
        _sub(u, "display-step", STEP_NAMES[head["step"]])
        _sub(u, "display-octave", head["octave"])
    else:
        p = _sub(n, "pitch")
        _sub(p, "step", STEP_NAMES[head["step"]])
        if head.get("alter"):
            _sub(p, "alter", head["alter"])
        _sub(p, "octave", head["octave"])
    _sub(n, "duration", max(1, _d(el["dur"])))
    if head is not None:
        if el["tieFromPrev"]:
            _sub(n, "tie", type="stop")
        if el["tieToNext"]:
            _sub(n, "tie", type="start")
        if drums and head.get("pitch", -1) in instrument_ids:
            _sub(n, "instrument", id=instrument_ids[head["pitch"]])
    _sub(n, "voice", voice + 1)
    if el.get("fullMeasure"):
        pass  # a whole-measure rest has no written type
    else:
        _sub(n, "type", TYPE_NAMES.get(el["type"], "quarter"))
        for _ in range(el.get("dots", 0)):
            _sub(n, "dot")
    if head is not None and not drums and "accidental" in head:
        _sub(n, "accidental", {-2: "flat-flat", -1: "flat", 0: "natural", 1: "sharp", 2: "double-sharp"}
             .get(head["accidental"], "natural"))
    if el.get("triplet"):
        tm = _sub(n, "time-modification")
        _sub(tm, "actual-notes", 3)
        _sub(tm, "normal-notes", 2)
    if head is not None:
        _sub(n, "stem", "up" if el.get("stemUp", True) else "down")
        if drums and head.get("kind", 0) != 0:
            _sub(n, "notehead", "x" if head["kind"] == 1 else "circle-x")
    return n


def _notations(n, el, tuplet):
    tied = [t for t, on in (("stop", el["tieFromPrev"]), ("start", el["tieToNext"])) if on]
    marks = el.get("marks", 0)
    if not tied and not tuplet and not marks:
        return
    no = _sub(n, "notations")
    for t in tied:
        _sub(no, "tied", type=t)
    if tuplet:
        _sub(no, "tuplet", type=tuplet)
    if marks:
        ar = _sub(no, "articulations")
        if marks & 1:
            _sub(ar, "staccato")
        if marks & 2:
            _sub(ar, "accent")


def _tuplet_marks(voice):
    """Start and stop marks of the triplet groups of a voice (one group per
    beat of consecutive triplet values)."""
    marks = {}
    i = 0
    while i < len(voice):
        if not voice[i].get("triplet"):
            i += 1
            continue
        beat = int(voice[i]["start"] + 1e-6)
        j = i
        while j + 1 < len(voice) and voice[j + 1].get("triplet") and int(voice[j + 1]["start"] + 1e-6) == beat:
            j += 1
        if j > i:
            marks[i] = "start"
            marks[j] = "stop"
        else:
            marks[i] = "single"  # a lone triplet value opens and closes its bracket
        i = j + 1
    return marks


def build_xml(model, song, title):
    """The MusicXML document (an ElementTree root) of a score model."""
    measures = model.get("measures") or []
    staves = model.get("staves") or []
    root = ET.Element("score-partwise", version="4.0")
    work = _sub(root, "work")
    _sub(work, "work-title", title)
    ident = _sub(root, "identification")
    enc = _sub(ident, "encoding")
    _sub(enc, "software", "VESK DAW")
    plist = _sub(root, "part-list")

    tracks = song.get("tracks") if isinstance(song.get("tracks"), list) else []
    part_ids = []
    instruments = []
    for i, st in enumerate(staves):
        pid = f"P{i + 1}"
        part_ids.append(pid)
        sp = _sub(plist, "score-part", id=pid)
        _sub(sp, "part-name", st.get("name") or f"part {i + 1}")
        ids = {}
        if st.get("drums"):
            pitches = set()
            for mv in st["measures"]:
                for voice in mv:
                    for el in voice:
                        for h in el["heads"]:
                            if 0 <= h.get("pitch", -1) <= 127:
                                pitches.add(h["pitch"])
            for p in sorted(pitches):
                ids[p] = f"{pid}-I{p + 1}"
                si = _sub(sp, "score-instrument", id=ids[p])
                _sub(si, "instrument-name", GM_NAMES.get(p, f"Drum {p}"))
            for p in sorted(pitches):
                mi = _sub(sp, "midi-instrument", id=ids[p])
                _sub(mi, "midi-channel", 10)
                _sub(mi, "midi-unpitched", p + 1)
        instruments.append(ids)

    # chord symbols at their place in the measure, as the score holds them
    chords_at = {}
    for c in model.get("chords") or []:
        symbol = str(c.get("symbol") or "").strip()
        if not symbol or not measures:
            continue
        if "beat" in c:
            mi = _measure_of(measures, c["beat"])
            off = max(0.0, min(measures[mi]["length"], c["beat"] - measures[mi]["start"]))
        else:
            mi, off = max(0, min(len(measures) - 1, int(c.get("measure", 0)))), 0.0
        chords_at.setdefault(mi, []).append((off, symbol))

    tempos_at = {}
    for t in model.get("tempos") or []:
        tempos_at[t["measure"]] = t["bpm"]

    lyrics = sorted((ly["beat"], ly["text"]) for ly in model.get("lyrics") or [])
    lyric_staff = model.get("lyricStaff", -1)
    key = model.get("key") or {}

    # a short first measure before the song's meter is a pickup: written as
    # measure 0, implicit, under the meter that follows it
    pickup = (len(measures) >= 2 and measures[0]["length"] < measures[1]["length"] - 1e-6
              and (measures[0]["num"], measures[0]["den"]) != (measures[1]["num"], measures[1]["den"]))
    meter_of = [(g["num"], g["den"]) for g in measures]
    if pickup:
        meter_of[0] = meter_of[1]

    for si, st in enumerate(staves):
        part = _sub(root, "part", id=part_ids[si])
        drums = bool(st.get("drums"))
        dyn_at = {}
        for d in st.get("dynamics") or []:
            dyn_at.setdefault(_measure_of(measures, d["beat"]), []).append(d)
        lyric_i = 0
        for mi, voices in enumerate(st["measures"]):
            g = measures[mi]
            m = _sub(part, "measure", number=mi if pickup else mi + 1)
            if pickup and mi == 0:
                m.set("implicit", "yes")
            if mi == 0 or meter_of[mi] != meter_of[mi - 1]:
                at = _sub(m, "attributes")
                if mi == 0:
                    _sub(at, "divisions", DIV)
                    k = _sub(at, "key")
                    _sub(k, "fifths", 0 if drums else key.get("fifths", 0))
                    _sub(k, "mode", "minor" if key.get("minor") else "major")
                t = _sub(at, "time")
                _sub(t, "beats", meter_of[mi][0])
                _sub(t, "beat-type", meter_of[mi][1])
                if mi == 0:
                    clef = _sub(at, "clef")
                    if drums:
                        _sub(clef, "sign", "percussion")
                    elif st.get("clef") == "bass":
                        _sub(clef, "sign", "F")
                        _sub(clef, "line", 4)
                    else:
                        _sub(clef, "sign", "G")
                        _sub(clef, "line", 2)
            if si == 0 and mi in tempos_at:
                d = _sub(m, "direction", placement="above")
                dt = _sub(d, "direction-type")
                met = _sub(dt, "metronome")
                _sub(met, "beat-unit", "quarter")
                _sub(met, "per-minute", f"{tempos_at[mi]:g}")
                _sub(d, "sound", tempo=repr(float(tempos_at[mi])))
            if si == 0:
                for off, symbol in chords_at.get(mi, []):
                    _harmony(m, symbol, off)
            for d in dyn_at.get(mi, []):
                dd = _sub(m, "direction", placement="below")
                dt = _sub(dd, "direction-type")
                dy = _sub(dt, "dynamics")
                _sub(dy, DYN_NAMES[max(0, min(5, d["level"]))])
                off = _d(d["beat"] - g["start"])
                if off > 0:
                    _sub(dd, "offset", off)
            pos = 0.0
            for v, voice in enumerate(voices):
                if v == 1 and not voice:
                    continue
                if pos > 1e-9:
                    bk = _sub(m, "backup")
                    _sub(bk, "duration", _d(pos))
                    pos = 0.0
                items = list(voice)
                if v == 1:
                    # the upper voice rests only between its notes on the page;
                    # here the rest of its measure is filled with hidden rests
                    items = _fill_voice(items, g["length"])
                tuplets = _tuplet_marks(items)
                for ei, el in enumerate(items):
                    if el.get("forward"):
                        fw = _sub(m, "forward")
                        _sub(fw, "duration", _d(el["dur"]))
                        _sub(fw, "voice", v + 1)
                        pos = el["start"] + el["dur"]
                        continue
                    heads = el["heads"] or [None]
                    tup = tuplets.get(ei)
                    for hi, h in enumerate(heads):
                        n = _note_el(m, el, h, hi == 0, v, drums, instruments[si])
                        if el.get("hidden"):
                            n.set("print-object", "no")
                        if h is not None:
                            n.set("dynamics", f"{max(0.0, min(1.0, float(h.get('vel', 0.8)))) * 127 / 0.9:.2f}")
                        mark = tup
                        if tup == "single":
                            mark = None
                        _notations(n, el, mark if hi == 0 else None)
                        if tup == "single" and hi == 0:
                            no = n.find("notations")
                            if no is None:
                                no = _sub(n, "notations")
                            _sub(no, "tuplet", type="start")
                            _sub(no, "tuplet", type="stop")
                        if si == lyric_staff and hi == 0 and h is not None and not el["tieFromPrev"]:
                            text = []
                            s_abs = g["start"] + el["start"]
                            while lyric_i < len(lyrics) and lyrics[lyric_i][0] < s_abs + el["dur"] - 1e-6:
                                if lyrics[lyric_i][0] >= s_abs - 1e-6:
                                    text.append(str(lyrics[lyric_i][1]))
                                lyric_i += 1
                            if text:
                                ly = _sub(n, "lyric", number=1)
                                _sub(ly, "syllabic", "single")
                                _sub(ly, "text", " ".join(text))
                    pos = el["start"] + el["dur"]
    return root


def _fill_voice(voice, length):
    out = []
    cursor = 0.0
    for el in sorted(voice, key=lambda e: e["start"]):
        if el["start"] > cursor + 1e-6:
            out.extend(_hidden(cursor, el["start"]))
        out.append(el)
        cursor = max(cursor, el["start"] + el["dur"])
    if length > cursor + 1e-6:
        out.extend(_hidden(cursor, length))
    return out


def _hidden(s, e):
    out = []
    for (start, dur, t, dots, trip) in _gap_rests(s, e):
        base = {"start": start, "dur": dur, "rest": True, "type": t, "dots": dots, "triplet": trip,
                "tieToNext": False, "tieFromPrev": False, "heads": [], "hidden": True}
        if t == 0:
            base["forward"] = True
        out.append(base)
    return out


def _measure_of(measures, beat):
    lo = 0
    for i, g in enumerate(measures):
        if g["start"] <= beat + 1e-6:
            lo = i
        else:
            break
    return lo


def _harmony(m, symbol, offset):
    parsed = parse_chord(symbol)
    h = _sub(m, "harmony")
    if parsed is None:
        # not a spelled chord: shown as written over a C root the reader ignores
        r = _sub(h, "root")
        _sub(r, "root-step", "C").set("text", "")
        _sub(h, "kind", "none").set("text", symbol)
    else:
        step, alter, kind, text, bass = parsed
        r = _sub(h, "root")
        _sub(r, "root-step", step)
        if alter:
            _sub(r, "root-alter", alter)
        _sub(h, "kind", kind).set("text", text)
        if bass:
            b = _sub(h, "bass")
            _sub(b, "bass-step", bass[0])
            if bass[1]:
                _sub(b, "bass-alter", bass[1])
    if offset > 1e-6:
        _sub(h, "offset", _d(offset))


def notation_report(model, song):
    """What the written score changes about the song: notes beyond the
    score's last measure, notes written on a nearby grid step, and pitched
    notes whose written value (ties joined) is not their length: the score
    rounds a length to the plain value that fills its room (a 0.75-beat note
    before the next beat is written as a quarter, a much shorter one as a
    staccato quarter). Drum hits have no length to keep."""
    measures = model.get("measures") or []
    end = measures[-1]["start"] + measures[-1]["length"] if measures else 0.0
    written = {}
    lengths = {}
    drum_tracks = set()
    for st in model.get("staves") or []:
        for mi, voices in enumerate(st["measures"]):
            g = measures[mi]
            for voice in voices:
                for el in voice:
                    for h in el["heads"]:
                        ref = (h["track"], h["note"])
                        if st.get("drums"):
                            drum_tracks.add(h["track"])
                        if not el["tieFromPrev"]:
                            written.setdefault(ref, g["start"] + el["start"])
                        lengths[ref] = lengths.get(ref, 0.0) + el["dur"]
    beyond = moved = rounded = 0
    for ti, tr in enumerate(song.get("tracks") or []):
        if not isinstance(tr, dict) or (tr.get("source") or {}).get("kind") == "audio":
            continue
        for ni, n in enumerate(tr.get("notes") or []):
            if not isinstance(n, dict):
                continue
            s = song_io.finite_or(n.get("start"), 0.0)
            if s >= end - 1e-6:
                beyond += 1
            elif (ti, ni) in written and abs(written[(ti, ni)] - s) > 1e-6:
                moved += 1
            elif (ti, ni) in lengths and ti not in drum_tracks:
                length = min(song_io.finite_or(n.get("len"), 0.0), end - s)
                if abs(lengths[(ti, ni)] - length) > 1e-6:
                    rounded += 1
    parts = []
    if beyond:
        parts.append(f"{beyond} notes after bar {len(measures)} left out")
    if moved:
        parts.append(f"{moved} notes written on the nearest grid step")
    if rounded:
        parts.append(f"{rounded} note lengths written as the nearest plain value")
    return parts


def write_notation(song_path, out_path):
    """Writes the MusicXML (.musicxml, or compressed .mxl) of a song file.
    Returns (notes written, remark)."""
    from vesk import connect_common
    song = connect_common.read_song_for_export(song_path)
    model = score_model(song_path)
    title = str(song.get("name") or "").strip() or os.path.splitext(os.path.basename(song_path))[0]
    root = build_xml(model, song, title)
    ET.indent(root)
    data = (b'<?xml version="1.0" encoding="UTF-8"?>\n'
            b'<!DOCTYPE score-partwise PUBLIC "-//Recordare//DTD MusicXML 4.0 Partwise//EN" '
            b'"http://www.musicxml.org/dtds/partwise.dtd">\n' + ET.tostring(root, encoding="utf-8"))
    if out_path.lower().endswith(".mxl"):
        buf = io.BytesIO()
        with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.recordare.musicxml")
            z.writestr("META-INF/container.xml",
                       '<?xml version="1.0" encoding="UTF-8"?>\n<container><rootfiles>'
                       '<rootfile full-path="score.musicxml" '
                       'media-type="application/vnd.recordare.musicxml+xml"/>'
                       '</rootfiles></container>\n')
            z.writestr("score.musicxml", data)
        data = buf.getvalue()
    from vesk import connect_common
    connect_common.write_output(out_path, data)
    count = sum(1 for n in root.iter("note") if n.find("rest") is None and n.find("tie[@type='stop']") is None)
    return count, "; ".join(notation_report(model, song))
