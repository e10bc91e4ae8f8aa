"""DAWproject files (a zip holding project.xml and metadata.xml) to and from
VESK songs.

Read: note tracks with their clips and notes (times in beats), the
transport tempo and time signature, tempo and time-signature automation.
Clips timed in seconds, audio clips, clip loops, devices and parameter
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


def _f(v, default=0.0):
    try:
        x = float(v)
    except (TypeError, ValueError):
        return default
    return x if x == x else default


def _t(beat):
    return int(round(beat * PPQ))


def read_dawproject(path):
    song_io.check_size(path)
    try:
        with zipfile.ZipFile(path) as z:
            info = z.getinfo("project.xml")
            if info.file_size > song_io.MAX_INPUT_BYTES:
                raise ConnectError("project.xml is too large")
            data = z.read("project.xml")
    except KeyError:
        raise ConnectError("no project.xml in the archive: not a DAWproject file")
    except zipfile.BadZipFile:
        raise ConnectError("not a zip archive: not a DAWproject file")
    try:
        root = ET.fromstring(data)
    except ET.ParseError as e:
        raise ConnectError(f"project.xml is not readable XML: {e}")
    if root.tag != "Project":
        raise ConnectError("project.xml has no Project element")
    left = set()
    tempos, meters = [], []
    tr = root.find("Transport")
    if tr is not None:
        t = tr.find("Tempo")
        if t is not None and _f(t.get("value")) > 0:
            tempos.append((0, _f(t.get("value"))))
        ts = tr.find("TimeSignature")
        if ts is not None:
            meters.append((0, int(_f(ts.get("numerator"), 4)), int(_f(ts.get("denominator"), 4))))
    names = {}
    for track in root.iter("Track"):
        if track.get("id"):
            names[track.get("id")] = track.get("name") or ""
    arr = root.find("Arrangement")
    parts = {}
    if arr is not None:
        ta = arr.find("TempoAutomation")
        if ta is not None:
            for p in ta.findall("RealPoint"):
                if _f(p.get("value")) > 0:
                    tempos.append((_t(_f(p.get("time"))), _f(p.get("value"))))
        tsa = arr.find("TimeSignatureAutomation")
        if tsa is not None:
            for p in tsa.findall("TimeSignaturePoint"):
                meters.append((_t(_f(p.get("time"))), int(_f(p.get("numerator"), 4)),
                               int(_f(p.get("denominator"), 4))))
        for lanes in arr.iter("Lanes"):
            tid = lanes.get("track")
            if not tid:
                continue
            if lanes.get("timeUnit") == "seconds":
                left.add("lanes timed in seconds")
                continue
            notes = parts.setdefault(tid, [])
            for clips in lanes.findall("Clips"):
                for clip in clips.findall("Clip"):
                    if clip.find(".//Audio") is not None:
                        left.add("audio clips")
                    if clip.get("loopStart") is not None or clip.get("loopEnd") is not None:
                        left.add("clip loops (played once)")
                    ct = _f(clip.get("time"))
                    start_off = _f(clip.get("playStart"))
                    dur = clip.get("duration")
                    end_off = start_off + _f(dur) if dur is not None else None
                    for ns in clip.iter("Notes"):
                        for n in ns.findall("Note"):
                            nt = _f(n.get("time"))
                            if nt < start_off - 1e-9 or (end_off is not None and nt >= end_off - 1e-9):
                                continue
                            key = int(_f(n.get("key"), -1))
                            if not 0 <= key <= 127:
                                continue
                            s = _t(ct + nt - start_off)
                            ln = max(1, _t(_f(n.get("duration"))))
                            notes.append((s, ln, key, min(1.0, max(0.0, _f(n.get("vel"), 0.8)))))
        if arr.find(".//Points") is not None:
            left.add("parameter automation")
    if root.find(".//Devices") is not None:
        left.add("devices and plug-ins")
    out = [{"name": names.get(tid, tid), "notes": notes} for tid, notes in parts.items() if notes]
    tempos = sorted({t: b for (t, b) in tempos}.items())
    meters = sorted({t: (t, n, d) for (t, n, d) in meters}.values())
    meters = [(t, n, d) for (t, n, d) in meters if 1 <= n <= 32 and d in (1, 2, 4, 8, 16)]
    return song_io.build_song(out, tempos, meters), sorted(left)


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
    song_io.write_atomic(path, buf.getvalue())
    return count


def main_import(argv):
    return song_io.run_import(argv, "dawproject_import.py FILE.dawproject SONG.json", read_dawproject, unit="lanes")


def main_export(argv):
    return song_io.run_export(argv, "dawproject_export.py SONG.json OUT.dawproject", lambda song, path: (write_dawproject(song, path), ""))
