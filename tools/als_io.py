"""Ableton Live sets (.als, gzip-compressed XML) to and from VESK songs.

The format is closed and undocumented; only what reads reliably is taken:
MIDI tracks' names and their arrangement MIDI clips (notes in beats, the
clip's start and its loop start as content offset), the set's tempo and its
tempo automation events, and the first time signature. Audio tracks,
session-view clips, devices, other automation and later meter changes are
left out, and the importer names each kind it met.
The export writes the same subset; whether a given Live version opens it is
not promised.
"""

import gzip
import os
import sys

import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "python"))

from vesk import connect as song_io  # noqa: E402
from vesk.connect import PPQ, ConnectError  # noqa: E402
from vesk.numbers import finite  # noqa: E402
from vesk import connect_common  # noqa: E402
from vesk.drums import kit_lanes  # noqa: E402


def _v(el, path, default=None):
    x = el.find(path) if el is not None else None
    return x.get("Value", default) if x is not None else default


def _f(v, default=0.0):
    return finite(v, default)


def _t(beat):
    return int(round(beat * PPQ))


def read_als(path):
    connect_common.require_regular(path)
    song_io.check_size(path)
    try:
        with gzip.open(path, "rb") as f:
            data = f.read(connect_common.MAX_XML_BYTES + 1)
    except (OSError, EOFError) as e:
        raise ConnectError(f"not a gzip file: {e}")
    except Exception as e:  # zlib.error
        raise ConnectError(f"a damaged gzip file: {e}")
    if len(data) > connect_common.MAX_XML_BYTES:
        raise ConnectError(f"the set unpacks to more than {connect_common.MAX_XML_BYTES >> 20} MiB of XML")
    root = connect_common.parse_xml(data, "the set")
    live = root.find("LiveSet")
    if root.tag != "Ableton" or live is None:
        raise ConnectError("not an Ableton Live set")
    left = set()
    tracks_el = live.find("Tracks")
    if tracks_el is None:
        raise ConnectError("the set has no tracks")
    master = live.find("MasterTrack")
    if master is None:
        master = live.find("MainTrack")
    tempo_el = master.find(".//Mixer/Tempo") if master is not None else None
    bpm0 = _f(_v(tempo_el, "Manual"), 120.0) if tempo_el is not None else 120.0
    tempos = [(0, bpm0)]
    if tempo_el is not None:
        target = tempo_el.find("AutomationTarget")
        tid = target.get("Id") if target is not None else None
        for env in master.iter("AutomationEnvelope"):
            if tid is not None and _v(env, "EnvelopeTarget/PointeeId") == tid:
                for ev in env.iter("FloatEvent"):
                    t = _f(ev.get("Time"))
                    if t >= 0:
                        tempos.append((_t(t), _f(ev.get("Value"), bpm0)))
    meters = [(0, 4, 4)]
    ts = live.find(".//TimeSignatures/RemoteableTimeSignature")
    if ts is not None:
        num, den = int(_f(_v(ts, "Numerator"), 4)), int(_f(_v(ts, "Denominator"), 4))
        if 1 <= num <= 32 and den in (1, 2, 4, 8, 16):
            meters = [(0, num, den)]
        else:
            left.add("a time signature the program cannot hold")
    parts = []
    for tr in tracks_el:
        name = _v(tr, "Name/EffectiveName") or _v(tr, "Name/UserName") or tr.tag
        if tr.tag == "AudioTrack":
            left.add("audio tracks")
            continue
        if tr.tag != "MidiTrack":
            continue
        if tr.find(".//ClipSlotList//MidiClip") is not None:
            left.add("session-view clips")
        if tr.find(".//DeviceChain/Devices/*") is not None:
            left.add("devices")
        notes = []
        for clip in tr.findall(".//MainSequencer/ClipTimeable/ArrangerAutomation/Events/MidiClip"):
            start = _f(clip.get("Time"), _f(_v(clip, "CurrentStart")))
            end = _f(_v(clip, "CurrentEnd"), 1e300)
            loop_start = _f(_v(clip, "Loop/LoopStart"))
            if _v(clip, "Loop/LoopOn") == "true":
                left.add("clip loops (played once)")
            for kt in clip.findall("Notes/KeyTracks/KeyTrack"):
                key = int(_f(_v(kt, "MidiKey"), -1))
                if not 0 <= key <= 127:
                    continue
                for n in kt.findall("Notes/MidiNoteEvent"):
                    if n.get("IsEnabled", "true") == "false":
                        continue
                    at = start + _f(n.get("Time")) - loop_start
                    if at < start - 1e-9 or at >= end - 1e-9:
                        continue
                    notes.append((_t(at), max(1, _t(_f(n.get("Duration")))), key,
                                  min(1.0, max(0.0, _f(n.get("Velocity"), 100) / 127.0))))
        parts.append({"name": name, "notes": notes})
    if live.find(".//AutomationEnvelopes/Envelopes/AutomationEnvelope") is not None and len(tempos) == 1:
        left.add("automation")
    tempos = sorted({t: b for (t, b) in tempos}.items())
    song = song_io.build_song([p for p in parts if p["notes"]], tempos, meters)
    left.update(kit_lanes(song))
    return song, sorted(left)


def _val(parent, tag, value):
    ET.SubElement(parent, tag, Value=str(value))


def write_als(song, path):
    tempos = song_io.tempo_ticks(song)
    meters = song_io.meter_ticks(song)
    root = ET.Element("Ableton", MajorVersion="5", MinorVersion="11.0_433", Creator="VESK DAW")
    live = ET.SubElement(root, "LiveSet")
    tracks = ET.SubElement(live, "Tracks")
    next_id = [100]

    def new_id():
        next_id[0] += 1
        return str(next_id[0])

    count = 0
    for i, p in enumerate(song_io.song_parts(song)):
        tr = ET.SubElement(tracks, "MidiTrack", Id=str(i + 1))
        nm = ET.SubElement(tr, "Name")
        _val(nm, "EffectiveName", p["name"])
        _val(nm, "UserName", p["name"])
        dc = ET.SubElement(tr, "DeviceChain")
        ms = ET.SubElement(dc, "MainSequencer")
        events = ET.SubElement(ET.SubElement(ET.SubElement(ms, "ClipTimeable"), "ArrangerAutomation"), "Events")
        if not p["notes"]:
            continue
        end = max(s + ln for (s, ln, _, _) in p["notes"])
        clip = ET.SubElement(events, "MidiClip", Id=new_id(), Time="0")
        _val(clip, "CurrentStart", 0)
        _val(clip, "CurrentEnd", repr(end / PPQ))
        loop = ET.SubElement(clip, "Loop")
        _val(loop, "LoopStart", 0)
        _val(loop, "LoopEnd", repr(end / PPQ))
        _val(loop, "LoopOn", "false")
        _val(clip, "Name", p["name"])
        kts = ET.SubElement(ET.SubElement(clip, "Notes"), "KeyTracks")
        by_key = {}
        for (s, ln, key, vel) in p["notes"]:
            by_key.setdefault(key, []).append((s, ln, vel))
        for key in sorted(by_key):
            kt = ET.SubElement(kts, "KeyTrack", Id=new_id())
            ns = ET.SubElement(kt, "Notes")
            for (s, ln, vel) in by_key[key]:
                ET.SubElement(ns, "MidiNoteEvent", Time=repr(s / PPQ), Duration=repr(ln / PPQ),
                              Velocity=f"{vel * 127:.3f}", OffVelocity="64", IsEnabled="true")
                count += 1
            _val(kt, "MidiKey", key)
    mt = ET.SubElement(live, "MasterTrack")
    mixer = ET.SubElement(ET.SubElement(mt, "DeviceChain"), "Mixer")
    tempo = ET.SubElement(mixer, "Tempo")
    _val(tempo, "Manual", repr(float(tempos[0][1])))
    ET.SubElement(tempo, "AutomationTarget", Id="8")
    envs = ET.SubElement(ET.SubElement(mt, "AutomationEnvelopes"), "Envelopes")
    env = ET.SubElement(envs, "AutomationEnvelope", Id="0")
    _val(ET.SubElement(env, "EnvelopeTarget"), "PointeeId", 8)
    evs = ET.SubElement(ET.SubElement(env, "Automation"), "Events")
    for (t, bpm) in tempos:
        ET.SubElement(evs, "FloatEvent", Id=new_id(), Time=repr(t / PPQ), Value=repr(float(bpm)))
    tss = ET.SubElement(ET.SubElement(live, "TimeSignatures"), "TimeSignatures")
    rts = ET.SubElement(tss, "RemoteableTimeSignature", Id="0")
    _val(rts, "Numerator", meters[0][1])
    _val(rts, "Denominator", meters[0][2])
    _val(rts, "Time", 0)
    ET.indent(root)
    data = b'<?xml version="1.0" encoding="UTF-8"?>\n' + ET.tostring(root, encoding="utf-8")
    connect_common.write_output(path, gzip.compress(data, mtime=0))
    dropped = len(meters) > 1
    return count, dropped


def _export_als(song, path):
    count, dropped = write_als(song, path)
    return count, "meter changes after the first left out" if dropped else ""


def main_import(argv):
    return connect_common.run_import(argv, "als_import.py FILE.als SONG.json", read_als, unit="lanes")


def main_export(argv):
    return connect_common.run_export(argv, "als_export.py SONG.json OUT.als", _export_als)
