"""DAWproject files (a zip holding project.xml and metadata.xml) to and from
VESK songs.

Read: note tracks with their clips and notes (times in beats), the
transport tempo and time signature, tempo and time-signature automation.
Clips and lanes timed in seconds are placed through the tempo map and alias
clips (a clip referencing content defined elsewhere) play that content.
Audio clips, clip loops, devices and parameter
automation are not carried over; the importer names what it left out.
Written: one instrument track per lane with one clip, tempo and meter
automation, times in quarter-note beats.
"""

import io
import os
import sys
import zipfile
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "python"))

from vesk import connect as song_io  # noqa: E402
from vesk.connect import PPQ, ConnectError  # noqa: E402
from vesk import connect_common  # noqa: E402
import drum_kits  # noqa: E402


def _f(v, default=0.0):
    try:
        x = float(v)
    except (TypeError, ValueError):
        return default
    if x != x or x in (float("inf"), float("-inf")):
        return default
    return x


def _t(beat):
    return int(round(beat * PPQ))


def _beat_at_seconds(tempo_beats, sec):
    """The beat at a time in seconds over a held tempo map [(beat, bpm)]."""
    t, last_b, bpm = 0.0, 0.0, tempo_beats[0][1]
    for (b, nb) in tempo_beats[1:]:
        seg = (b - last_b) * 60.0 / bpm
        if t + seg > sec:
            break
        t += seg
        last_b, bpm = b, nb
    return last_b + (sec - t) * bpm / 60.0


def _seconds_at_beat(tempo_beats, beat):
    t, last_b, bpm = 0.0, 0.0, tempo_beats[0][1]
    for (b, nb) in tempo_beats[1:]:
        if b >= beat:
            break
        t += (b - last_b) * 60.0 / bpm
        last_b, bpm = b, nb
    return t + (beat - last_b) * 60.0 / bpm


class _Reader:
    """Walks the arrangement's timelines: lanes, clip lists, clips (also
    alias clips that reference content defined elsewhere) and note lists,
    each timed in the unit it states or inherits (beats or seconds)."""

    def __init__(self, root, tempo_beats, left):
        self.ids = {el.get("id"): el for el in root.iter() if el.get("id")}
        self.tempo = tempo_beats
        self.left = left
        self.notes = {}
        self.aliases = 0

    def beat(self, value, unit):
        if unit == "seconds":
            return _beat_at_seconds(self.tempo, max(0.0, value))
        return value

    def walk(self, el, unit, track, origin, window, depth=0):
        """origin: the beat where this timeline's time 0 lies; window:
        (start beat, end beat) of the enclosing clip, or None."""
        if depth > 16:
            self.left.add("clips nested too deeply")
            return
        unit = el.get("timeUnit") or unit
        track = el.get("track") or track
        for child in el:
            tag = child.tag
            if tag in ("Lanes", "Clips"):
                self.walk(child, unit, track, origin, window, depth + 1)
            elif tag == "Clip":
                self.clip(child, unit, track, origin, window, depth)
            elif tag == "Notes":
                self.note_list(child, unit, track, origin, window)
            elif tag in ("Audio", "Warps", "Video"):
                self.left.add("audio clips")

    def to_beat(self, time, unit, origin):
        """A time of a timeline whose 0 lies at beat origin."""
        if unit == "seconds":
            return _beat_at_seconds(self.tempo, _seconds_at_beat(self.tempo, origin) + time)
        return origin + time

    def clip(self, clip, unit, track, origin, window, depth):
        if clip.get("loopStart") is not None or clip.get("loopEnd") is not None:
            self.left.add("clip loops (played once)")
        start = self.to_beat(_f(clip.get("time")), unit, origin)
        dur = clip.get("duration")
        end = self.to_beat(_f(clip.get("time")) + _f(dur), unit, origin) if dur is not None else None
        content_unit = clip.get("contentTimeUnit") or unit
        play_start = _f(clip.get("playStart"))
        # content time playStart sounds at the clip's start
        if content_unit == "seconds":
            inner_origin = _beat_at_seconds(self.tempo, _seconds_at_beat(self.tempo, start) - play_start)
        else:
            inner_origin = start - play_start
        w = (start, end if end is not None else float("inf"))
        if window is not None:
            w = (max(w[0], window[0]), min(w[1], window[1]))
        ref = clip.get("reference")
        if ref is not None:
            target = self.ids.get(ref)
            if target is None:
                self.left.add("alias clips whose content is missing")
                return
            self.aliases += 1
            holder = _Holder(target)
            self.walk(holder, content_unit, track, inner_origin, w, depth + 1)
            return
        self.walk(clip, content_unit, track, inner_origin, w, depth + 1)

    def note_list(self, ns, unit, track, origin, window):
        if track is None:
            return
        unit = ns.get("timeUnit") or unit
        out = self.notes.setdefault(track, [])
        for n in ns.findall("Note"):
            key = int(_f(n.get("key"), -1))
            if not 0 <= key <= 127:
                continue
            t = _f(n.get("time"))
            s = self.to_beat(t, unit, origin)
            e = self.to_beat(t + _f(n.get("duration")), unit, origin)
            if window is not None and (s < window[0] - 1e-9 or s >= window[1] - 1e-9):
                continue
            if window is not None:
                e = min(e, window[1])
            out.append((_t(s), max(1, _t(e) - _t(s)), key, min(1.0, max(0.0, _f(n.get("vel"), 0.8)))))
            if len(out) > connect_common.MAX_NOTES:
                raise ConnectError(f"the project holds more than {connect_common.MAX_NOTES} notes")


class _Holder:
    """A stand-in parent of referenced content, so the walk treats the
    referenced element as the clip's child."""

    def __init__(self, el):
        self.el = el

    def get(self, key, default=None):
        return None

    def __iter__(self):
        return iter([self.el])


def read_dawproject(path):
    connect_common.require_regular(path)
    song_io.check_size(path)
    with connect_common.open_zip(path) as z:
        if "project.xml" not in z.namelist():
            raise ConnectError("no project.xml in the archive: not a DAWproject file")
        data = connect_common.read_member(z, "project.xml", connect_common.MAX_XML_BYTES, "project.xml")
    root = connect_common.parse_xml(data, "project.xml")
    if root.tag != "Project":
        raise ConnectError("project.xml has no Project element")
    left = set()
    tempos, meters = [], []
    tr = root.find("Transport")
    if tr is not None:
        t = tr.find("Tempo")
        if t is not None and _f(t.get("value")) > 0:
            tempos.append((0.0, _f(t.get("value"))))
        ts = tr.find("TimeSignature")
        if ts is not None:
            meters.append((0, int(_f(ts.get("numerator"), 4)), int(_f(ts.get("denominator"), 4))))
    names = {}
    order = []
    for track in root.iter("Track"):
        if track.get("id"):
            names[track.get("id")] = track.get("name") or ""
            order.append(track.get("id"))
    arr = root.find("Arrangement")
    reader = None
    if arr is not None:
        ta = arr.find("TempoAutomation")
        if ta is not None:
            if (ta.get("timeUnit") or arr.get("timeUnit")) == "seconds":
                left.add("tempo automation timed in seconds")
            else:
                for p in ta.findall("RealPoint"):
                    if _f(p.get("value")) > 0:
                        tempos.append((_f(p.get("time")), _f(p.get("value"))))
        tsa = arr.find("TimeSignatureAutomation")
        if tsa is not None:
            for p in tsa.findall("TimeSignaturePoint"):
                meters.append((_t(_f(p.get("time"))), int(_f(p.get("numerator"), 4)),
                               int(_f(p.get("denominator"), 4))))
        tempo_beats = sorted({b: bpm for (b, bpm) in tempos if bpm > 0}.items()) or [(0.0, 120.0)]
        if tempo_beats[0][0] > 0:
            tempo_beats.insert(0, (0.0, tempo_beats[0][1]))
        reader = _Reader(root, tempo_beats, left)
        for lanes in arr.findall("Lanes"):
            reader.walk(lanes, lanes.get("timeUnit") or "beats", None, 0.0, None)
        if arr.find(".//Points") is not None:
            left.add("parameter automation")
    if root.find(".//Devices") is not None:
        left.add("devices and plug-ins")
    notes = reader.notes if reader is not None else {}
    ids = [t for t in order if t in notes] + [t for t in notes if t not in names]
    out = [{"name": names.get(tid, tid), "notes": notes[tid]} for tid in ids if notes[tid]]
    tempos = sorted({_t(b): bpm for (b, bpm) in tempos if bpm > 0}.items())
    meters = sorted({t: (t, n, d) for (t, n, d) in meters}.values())
    meters = [(t, n, d) for (t, n, d) in meters if 1 <= n <= 32 and d in (1, 2, 4, 8, 16)]
    song = song_io.build_song(out, tempos, meters)
    left.update(drum_kits.kit_lanes(song))
    return song, sorted(left)


def _b(tick):
    return repr(tick / PPQ)


def write_dawproject(song, path):
    parts = song_io.song_parts(song)
    tempos = song_io.tempo_ticks(song)
    meters = song_io.meter_ticks(song)
    root = ET.Element("Project", version="1.0")
    ET.SubElement(root, "Application", name="VESK DAW", version="1")
    tr = ET.SubElement(root, "Transport")
    ET.SubElement(tr, "Tempo", unit="bpm", value=repr(float(tempos[0][1])), id="tempo")
    ET.SubElement(tr, "TimeSignature", numerator=str(meters[0][1]), denominator=str(meters[0][2]),
                  id="timesig")
    st = ET.SubElement(root, "Structure")
    for i, p in enumerate(parts):
        t = ET.SubElement(st, "Track", contentType="notes", loaded="true", id=f"track{i + 1}", name=p["name"])
        ET.SubElement(t, "Channel", role="regular", audioChannels="2", id=f"channel{i + 1}",
                      solo="false")
    arr = ET.SubElement(root, "Arrangement", id="arrangement")
    ta = ET.SubElement(arr, "TempoAutomation", unit="bpm", id="tempoauto")
    ET.SubElement(ta, "Target", parameter="tempo")
    for (t, bpm) in tempos:
        ET.SubElement(ta, "RealPoint", time=_b(t), value=repr(float(bpm)), interpolation="hold")
    tsa = ET.SubElement(arr, "TimeSignatureAutomation", id="tsauto")
    ET.SubElement(tsa, "Target", parameter="timesig")
    for (t, n, d) in meters:
        ET.SubElement(tsa, "TimeSignaturePoint", time=_b(t), numerator=str(n), denominator=str(d))
    lanes = ET.SubElement(arr, "Lanes", timeUnit="beats", id="lanes")
    count = 0
    for i, p in enumerate(parts):
        tl = ET.SubElement(lanes, "Lanes", track=f"track{i + 1}", id=f"lanes{i + 1}")
        clips = ET.SubElement(tl, "Clips", id=f"clips{i + 1}")
        if not p["notes"]:
            continue
        end = max(s + ln for (s, ln, _, _) in p["notes"])
        clip = ET.SubElement(clips, "Clip", time="0.0", duration=_b(end), playStart="0.0",
                             name=p["name"])
        ns = ET.SubElement(clip, "Notes", id=f"notes{i + 1}")
        for (s, ln, key, vel) in p["notes"]:
            ET.SubElement(ns, "Note", time=_b(s), duration=_b(ln), channel="9" if p["drums"] else "0",
                          key=str(key), vel=f"{vel:.4f}", rel=f"{vel:.4f}")
            count += 1
    ET.indent(root)
    meta = ET.Element("MetaData")
    ET.SubElement(meta, "Title").text = str(song.get("name") or "VESK song")
    ET.indent(meta)
    buf = io.BytesIO()
    head = b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("project.xml", head + ET.tostring(root, encoding="utf-8"))
        z.writestr("metadata.xml", head + ET.tostring(meta, encoding="utf-8"))
    connect_common.write_output(path, buf.getvalue())
    return count


def main_import(argv):
    return connect_common.run_import(argv, "dawproject_import.py FILE.dawproject SONG.json", read_dawproject, unit="lanes")


def main_export(argv):
    return connect_common.run_export(argv, "dawproject_export.py SONG.json OUT.dawproject", lambda song, path: (write_dawproject(song, path), ""))
