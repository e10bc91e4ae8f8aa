"""DAWproject files (a zip holding project.xml and metadata.xml) to and from
VESK songs.

Read: note tracks with their clips and notes, the transport tempo and time
signature, tempo and time-signature automation, and markers as the song's
sections, each in beats or seconds as its timeline says.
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
from vesk.drums import kit_lanes  # noqa: E402
from vesk.numbers import finite  # noqa: E402


def _unit(el, arr):
    """The time unit a timeline states, else the arrangement's, else beats."""
    return el.get("timeUnit") or arr.get("timeUnit") or "beats"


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
        start = self.to_beat(finite(clip.get("time"), 0.0), unit, origin)
        dur = clip.get("duration")
        end = self.to_beat(finite(clip.get("time"), 0.0) + finite(dur, 0.0), unit, origin) if dur is not None else None
        content_unit = clip.get("contentTimeUnit") or unit
        play_start = finite(clip.get("playStart"), 0.0)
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
            key = int(finite(n.get("key"), -1))
            if not 0 <= key <= 127:
                continue
            t = finite(n.get("time"), 0.0)
            s = self.to_beat(t, unit, origin)
            e = self.to_beat(t + finite(n.get("duration"), 0.0), unit, origin)
            if window is not None and (s < window[0] - 1e-9 or s >= window[1] - 1e-9):
                continue
            if window is not None:
                e = min(e, window[1])
            out.append((_t(s), max(1, _t(e) - _t(s)), key, min(1.0, max(0.0, finite(n.get("vel"), 0.8)))))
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
    tempos, meters, markers = [], [], []
    tr = root.find("Transport")
    if tr is not None:
        t = tr.find("Tempo")
        if t is not None and finite(t.get("value"), 0.0) > 0:
            tempos.append((0.0, finite(t.get("value"), 0.0)))
        ts = tr.find("TimeSignature")
        if ts is not None:
            meters.append((0, int(finite(ts.get("numerator"), 4)), int(finite(ts.get("denominator"), 4))))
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
            points = [(finite(p.get("time"), 0.0), finite(p.get("value"), 0.0)) for p in ta.findall("RealPoint")]
            points = sorted(p for p in points if p[1] > 0)
            if _unit(ta, arr) == "seconds":
                # held tempos: each point's beat follows from the tempo before it
                sec, beat, bpm = 0.0, 0.0, tempos[0][1] if tempos else (points[0][1] if points else 120.0)
                for (t, value) in points:
                    beat += max(0.0, t - sec) * bpm / 60.0
                    sec, bpm = max(sec, t), value
                    tempos.append((beat, value))
            else:
                tempos.extend(points)
        tempo_beats = sorted({b: bpm for (b, bpm) in tempos if bpm > 0}.items()) or [(0.0, 120.0)]
        if tempo_beats[0][0] > 0:
            tempo_beats.insert(0, (0.0, tempo_beats[0][1]))

        def beat_of(el, value):
            return _beat_at_seconds(tempo_beats, max(0.0, value)) if _unit(el, arr) == "seconds" else value

        tsa = arr.find("TimeSignatureAutomation")
        if tsa is not None:
            for p in tsa.findall("TimeSignaturePoint"):
                meters.append((_t(beat_of(tsa, finite(p.get("time"), 0.0))), int(finite(p.get("numerator"), 4)),
                               int(finite(p.get("denominator"), 4))))
        for mk in arr.findall("Markers"):
            for p in mk.findall("Marker"):
                markers.append((beat_of(mk, finite(p.get("time"), 0.0)), (p.get("name") or "").strip()[:100]))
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
    odd = sorted({f"{n}/{d}" for (t, n, d) in meters if not (1 <= n <= 32 and d in (1, 2, 4, 8, 16))})
    if odd:
        left.add("time signatures the song cannot hold (" + ", ".join(odd) + ", the meter before kept)")
    meters = [(t, n, d) for (t, n, d) in meters if 1 <= n <= 32 and d in (1, 2, 4, 8, 16)]
    song = song_io.build_song(out, tempos, meters)
    if markers:
        mp = song_io.meter_points(song)
        song["sections"] = [{"name": name or f"marker {i + 1}", "startBar": round(song_io.bar_at_beat(mp, b), 9)}
                            for i, (b, name) in enumerate(sorted(markers))]
    left.update(kit_lanes(song))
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
