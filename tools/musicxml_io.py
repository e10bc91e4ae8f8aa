"""MusicXML (partwise, plain or compressed .mxl) to and from VESK songs.

Read: notes with their ties, chords, backup/forward, grace notes (skipped),
time signatures, tempo marks (<sound tempo>) and part names. Repeats, voltas
and dynamics words are not expanded or read; the importer says so when the
file uses them.
Written: one part per lane at 960 divisions per quarter, measures following
the meter map, notes crossing a bar line tied, tempo marks as <sound tempo>.
"""

import io
import os
import sys
import zipfile
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "python"))

from vesk import connect as song_io  # noqa: E402
from vesk.connect import PPQ, ConnectError  # noqa: E402

STEPS = ["C", "C", "D", "D", "E", "F", "F", "G", "G", "A", "A", "B"]
ALTERS = [0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0]
STEP_PC = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}
TYPES = [(PPQ * 4, "whole"), (PPQ * 2, "half"), (PPQ, "quarter"), (PPQ // 2, "eighth"),
         (PPQ // 4, "16th"), (PPQ // 8, "32nd")]


def _strip(tag):
    return tag.rsplit("}", 1)[-1]


def _load_root(path):
    song_io.check_size(path)
    with open(path, "rb") as f:
        head = f.read(4)
    if head.startswith(b"PK"):
        with zipfile.ZipFile(path) as z:
            name = None
            try:
                container = ET.fromstring(z.read("META-INF/container.xml"))
                for el in container.iter():
                    if _strip(el.tag) == "rootfile" and el.get("full-path"):
                        name = el.get("full-path")
                        break
            except KeyError:
                pass
            if name is None:
                cands = [n for n in z.namelist() if n.lower().endswith((".xml", ".musicxml"))
                         and not n.startswith("META-INF")]
                if not cands:
                    raise ConnectError("the .mxl archive holds no score")
                name = cands[0]
            info = z.getinfo(name)
            if info.file_size > song_io.MAX_INPUT_BYTES:
                raise ConnectError("the score inside the archive is too large")
            data = z.read(name)
    else:
        with open(path, "rb") as f:
            data = f.read()
    try:
        root = ET.fromstring(data)
    except ET.ParseError as e:
        raise ConnectError(f"not readable XML: {e}")
    for el in root.iter():
        el.tag = _strip(el.tag)
    if root.tag == "score-timewise":
        raise ConnectError("timewise MusicXML is not supported; save the score as partwise")
    if root.tag != "score-partwise":
        raise ConnectError(f"not a MusicXML score (root element {root.tag})")
    return root


def _int(text, default=0):
    try:
        return int(float(text))
    except (TypeError, ValueError):
        return default


def read_musicxml(path):
    """Returns (song, notes about what was left out)."""
    root = _load_root(path)
    names = {}
    for sp in root.iter("score-part"):
        names[sp.get("id")] = (sp.findtext("part-name") or "").strip()
    tempos, meters, parts = [], [], []
    left_out = set()
    for pi, part in enumerate(root.findall("part")):
        divisions = 1
        measure_start = 0.0  # in ticks (float, exact while divisions divide PPQ)
        notes = []
        open_ties = {}
        drums = False
        for measure in part.findall("measure"):
            pos = 0.0
            longest = 0.0
            last_start = 0.0
            for el in measure:
                tag = el.tag
                if tag == "attributes":
                    d = el.findtext("divisions")
                    if d and _int(d) > 0:
                        divisions = _int(d)
                    t = el.find("time")
                    if t is not None and t.findtext("beats") and pi == 0:
                        beats = t.findtext("beats")
                        if "+" in beats:
                            left_out.add("composite time signatures")
                        else:
                            meters.append((int(round(measure_start + pos)), _int(beats, 4),
                                           _int(t.findtext("beat-type"), 4)))
                    clef = el.find("clef")
                    if clef is not None and (clef.findtext("sign") or "") == "percussion":
                        drums = True
                elif tag == "backup":
                    pos -= _int(el.findtext("duration")) * PPQ / divisions
                    pos = max(0.0, pos)
                elif tag == "forward":
                    pos += _int(el.findtext("duration")) * PPQ / divisions
                elif tag == "direction" or tag == "sound":
                    snd = el if tag == "sound" else el.find("sound")
                    if snd is not None and snd.get("tempo") and pi == 0:
                        off = _int(el.findtext("offset"), 0) * PPQ / divisions
                        bpm = float(snd.get("tempo"))
                        if bpm > 0:
                            tempos.append((int(round(measure_start + pos + off)), bpm))
                    if el.find("direction-type/dynamics") is not None:
                        left_out.add("dynamics marks")
                elif tag == "barline":
                    if el.find("repeat") is not None or el.find("ending") is not None:
                        left_out.add("repeats and voltas (played once, as written)")
                elif tag == "note":
                    if el.find("grace") is not None:
                        left_out.add("grace notes")
                        continue
                    dur = _int(el.findtext("duration")) * PPQ / divisions
                    chord = el.find("chord") is not None
                    start = last_start if chord else pos
                    if not chord:
                        last_start = pos
                        pos += dur
                    longest = max(longest, start + dur)
                    pitch_el = el.find("pitch")
                    unp = el.find("unpitched")
                    if pitch_el is not None:
                        step = (pitch_el.findtext("step") or "C").strip().upper()
                        midi = (12 * (_int(pitch_el.findtext("octave"), 4) + 1) + STEP_PC.get(step, 0)
                                + int(round(float(pitch_el.findtext("alter") or 0))))
                    elif unp is not None:
                        step = (unp.findtext("display-step") or "C").strip().upper()
                        midi = 12 * (_int(unp.findtext("display-octave"), 4) + 1) + STEP_PC.get(step, 0)
                        inst = el.find("instrument")
                        drums = True
                        if inst is not None:
                            left_out.add("percussion instrument mapping (display pitch used)")
                    else:
                        continue  # a rest
                    if not 0 <= midi <= 127:
                        continue
                    vel = 0.8
                    dyn = el.get("dynamics")
                    if dyn:
                        try:
                            vel = min(1.0, max(0.0, float(dyn) * 0.9 / 127.0))
                        except ValueError:
                            pass
                    s = int(round(measure_start + start))
                    e = int(round(measure_start + start + dur))
                    ties = {t.get("type") for t in el.findall("tie")}
                    if "stop" in ties and (midi in open_ties):
                        idx = open_ties[midi]
                        ns, _, np_, nv = notes[idx]
                        notes[idx] = (ns, e - ns, np_, nv)
                        if "start" not in ties:
                            del open_ties[midi]
                        continue
                    notes.append((s, max(1, e - s), midi, vel))
                    if "start" in ties:
                        open_ties[midi] = len(notes) - 1
            longest = max(longest, pos)
            measure_start += longest
        parts.append({"name": names.get(part.get("id")) or f"part {pi + 1}", "notes": notes, "drums": drums})
    tempos = sorted({t: b for (t, b) in sorted(tempos, key=lambda x: x[0])}.items())
    meters = sorted({t: (t, n, d) for (t, n, d) in meters}.values())
    meters = [(t, n, d) for (t, n, d) in meters if 1 <= n <= 32 and d in (1, 2, 4, 8, 16)]
    return song_io.build_song(parts, tempos, meters), sorted(left_out)


def _pitch(el, midi):
    p = ET.SubElement(el, "pitch")
    ET.SubElement(p, "step").text = STEPS[midi % 12]
    if ALTERS[midi % 12]:
        ET.SubElement(p, "alter").text = "1"
    ET.SubElement(p, "octave").text = str(midi // 12 - 1)


def _measures(song, end_tick):
    """Bar boundaries in ticks as [(start, end, num, den, meter_changed)]."""
    meters = song_io.meter_points(song)
    out = []
    bar = 0
    prev = None
    while True:
        s = song_io.ticks(song_io.bar_start_beat(meters, bar))
        e = song_io.ticks(song_io.bar_start_beat(meters, bar + 1))
        num, den = 4, 4
        for (b, n, d) in meters:
            if b <= bar + 1e-9:
                num, den = n, d
        out.append((s, e, num, den, (num, den) != prev))
        prev = (num, den)
        bar += 1
        if e >= end_tick or bar > 100000:
            break
    return out


def write_musicxml(song, path):
    parts = [p for p in song_io.song_parts(song)] or [{"name": "part 1", "notes": [], "drums": False}]
    tempos = song_io.tempo_ticks(song)
    end = max([s + l for p in parts for (s, l, _, _) in p["notes"]] + [1])
    bars_end = max(end, song_io.ticks(song_io.bar_start_beat(song_io.meter_points(song),
                                                            float(song.get("lengthBars") or 1))))
    measures = _measures(song, bars_end)
    root = ET.Element("score-partwise", version="4.0")
    work = ET.SubElement(root, "work")
    ET.SubElement(work, "work-title").text = str(song.get("name") or "VESK song")
    ident = ET.SubElement(root, "identification")
    enc = ET.SubElement(ident, "encoding")
    ET.SubElement(enc, "software").text = "VESK DAW"
    plist = ET.SubElement(root, "part-list")
    for i, p in enumerate(parts):
        sp = ET.SubElement(plist, "score-part", id=f"P{i + 1}")
        ET.SubElement(sp, "part-name").text = p["name"]
    for i, p in enumerate(parts):
        part = ET.SubElement(root, "part", id=f"P{i + 1}")
        # split notes at bar lines
        segs = {}
        for (s, l, pitch, vel) in p["notes"]:
            e = s + l
            cur = s
            first = True
            for mi, (ms, me, *_r) in enumerate(measures):
                if me <= cur or ms >= e:
                    continue
                seg_e = min(e, me)
                segs.setdefault(mi, []).append((cur - ms, seg_e - cur, pitch, vel, not first, seg_e < e))
                first = False
                cur = seg_e
                if cur >= e:
                    break
        for mi, (ms, me, num, den, changed) in enumerate(measures):
            m = ET.SubElement(part, "measure", number=str(mi + 1))
            if mi == 0 or changed:
                at = ET.SubElement(m, "attributes")
                if mi == 0:
                    ET.SubElement(at, "divisions").text = str(PPQ)
                t = ET.SubElement(at, "time")
                ET.SubElement(t, "beats").text = str(num)
                ET.SubElement(t, "beat-type").text = str(den)
                if mi == 0:
                    clef = ET.SubElement(at, "clef")
                    if p["drums"]:
                        ET.SubElement(clef, "sign").text = "percussion"
                    else:
                        ET.SubElement(clef, "sign").text = "G"
                        ET.SubElement(clef, "line").text = "2"
            pos = 0
            if i == 0:
                for (t, bpm) in tempos:
                    if ms <= t < me or (mi == len(measures) - 1 and t >= me):
                        if t - ms > pos:
                            fw = ET.SubElement(m, "forward")
                            ET.SubElement(fw, "duration").text = str(t - ms - pos)
                            pos = t - ms
                        d = ET.SubElement(m, "direction", placement="above")
                        dt = ET.SubElement(d, "direction-type")
                        met = ET.SubElement(dt, "metronome")
                        ET.SubElement(met, "beat-unit").text = "quarter"
                        ET.SubElement(met, "per-minute").text = f"{bpm:g}"
                        ET.SubElement(d, "sound", tempo=repr(float(bpm)))
            for (off, dur, pitch, vel, tie_stop, tie_start) in sorted(segs.get(mi, [])):
                if off != pos:
                    mv = ET.SubElement(m, "backup" if off < pos else "forward")
                    ET.SubElement(mv, "duration").text = str(abs(off - pos))
                n = ET.SubElement(m, "note", dynamics=f"{vel * 127 / 0.9:.2f}")
                _pitch(n, pitch)
                ET.SubElement(n, "duration").text = str(dur)
                if tie_stop:
                    ET.SubElement(n, "tie", type="stop")
                if tie_start:
                    ET.SubElement(n, "tie", type="start")
                for (tl, tn) in TYPES:
                    if tl == dur:
                        ET.SubElement(n, "type").text = tn
                        break
                pos = off + dur
            if pos > 0:
                # every measure voice returns to the bar start: measure
                # lengths come from the bar lines, not from the last note
                bk = ET.SubElement(m, "backup")
                ET.SubElement(bk, "duration").text = str(pos)
            fw = ET.SubElement(m, "forward")
            ET.SubElement(fw, "duration").text = str(me - ms)
    ET.indent(root)
    data = (b'<?xml version="1.0" encoding="UTF-8"?>\n'
            b'<!DOCTYPE score-partwise PUBLIC "-//Recordare//DTD MusicXML 4.0 Partwise//EN" '
            b'"http://www.musicxml.org/dtds/partwise.dtd">\n' + ET.tostring(root, encoding="utf-8"))
    if path.lower().endswith(".mxl"):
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
    song_io.write_atomic(path, data)
    return sum(len(p["notes"]) for p in parts)


def main_import(argv):
    return song_io.run_import(argv, "musicxml_import.py FILE SONG.json", read_musicxml, unit="parts", errors=(zipfile.BadZipFile,))


def main_export(argv):
    return song_io.run_export(argv, "musicxml_export.py SONG.json OUT.musicxml|OUT.mxl", lambda song, path: (write_musicxml(song, path), ""))
