#!/usr/bin/env python3
"""Standard MIDI files in and out of VESK songs.

    midi_bridge.py import FILE.mid SONG.json
    midi_bridge.py export SONG.json OUT.mid

Import (read by the tool's own chunk reader, so large files stay fast):
every track (format 1) or every channel (format 0) with notes becomes
a lane; channel 10 parts are drum lanes. Tempo and time-signature events
become the song's tempo and meter maps, the first key signature its key,
lyric events its lyrics and markers its sections; times are rescaled from
the file's resolution to the song's tick grid. Controllers, pitch bend,
program changes, system-exclusive messages, other text events, later key
changes and meters the song cannot hold are not carried over (the tool
names each and how many). Names read as UTF-8, else Latin-1.
Export: format 1 at 960 ticks per quarter, a conductor track with tempo and
meter, one track per lane (names as UTF-8); drum lanes play on channel 10.
The last line printed sums up the result.
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "python"))

from collections import deque  # noqa: E402
import io  # noqa: E402
from vesk import connect as song_io  # noqa: E402
from vesk.connect import PPQ, ConnectError  # noqa: E402
from vesk import connect_common  # noqa: E402
from vesk.drums import kit_lanes  # noqa: E402



class _Truncated(Exception):
    pass


def _vlq(data, pos, end):
    """A variable-length number of at most four bytes: (value, next pos)."""
    value = 0
    for k in range(4):
        if pos >= end:
            raise _Truncated()
        byte = data[pos]
        pos += 1
        value = (value << 7) | (byte & 0x7F)
        if byte < 0x80:
            return value, pos
    raise ConnectError("a damaged MIDI file: a variable-length number longer than four bytes")


def _events(data, pos, end):
    """The events of one track chunk: (delta, kind, a, b) with kind the
    status byte (running status resolved) or 0xFF for a meta event (a: its
    type, b: its bytes). An event cut off by the chunk's end raises
    _Truncated."""
    status = 0
    while pos < end:
        delta, pos = _vlq(data, pos, end)
        if pos >= end:
            raise _Truncated()
        first = data[pos]
        if first == 0xFF:
            if pos + 2 > end:
                raise _Truncated()
            mtype = data[pos + 1]
            ln, pos = _vlq(data, pos + 2, end)
            if pos + ln > end:
                raise _Truncated()
            yield delta, 0xFF, mtype, data[pos:pos + ln]
            pos += ln
            if mtype == 0x2F:
                return
            continue
        if first in (0xF0, 0xF7):
            ln, pos = _vlq(data, pos + 1, end)
            if pos + ln > end:
                raise _Truncated()
            pos += ln
            yield delta, 0xF0, 0, b""
            continue
        if first & 0x80:
            status = first
            pos += 1
        elif status == 0:
            raise ConnectError("a damaged MIDI file: running status without a status byte")
        kind = status & 0xF0
        size = 1 if kind in (0xC0, 0xD0) else 2
        if pos + size > end:
            raise _Truncated()
        a = data[pos]
        b = data[pos + 1] if size == 2 else 0
        if a > 127 or b > 127:
            raise ConnectError(f"a damaged MIDI file: a data byte above 127 at byte {pos}")
        pos += size
        yield delta, status, a, b


def _text(data):
    """A text event's words: UTF-8 when they read as it, else Latin-1."""
    try:
        return data.decode("utf-8").strip()
    except UnicodeDecodeError:
        return data.decode("latin-1").strip()


KEYS = ["Cb", "Gb", "Db", "Ab", "Eb", "Bb", "F", "C", "G", "D", "A", "E", "B", "F#", "C#"]
MINOR = ["Ab", "Eb", "Bb", "F", "C", "G", "D", "A", "E", "B", "F#", "C#", "G#", "D#", "A#"]


def import_midi(path):
    """Reads a standard MIDI file with its own chunk reader (fast on large
    files; every event is walked once)."""
    connect_common.require_regular(path)
    song_io.check_size(path)
    with open(path, "rb") as f:
        data = f.read(song_io.MAX_INPUT_BYTES + 1)
    if data[:4] != b"MThd" or len(data) < 14:
        raise ConnectError("not a readable MIDI file: no MThd header")
    hlen = int.from_bytes(data[4:8], "big")
    fmt = int.from_bytes(data[8:10], "big")
    ntracks = int.from_bytes(data[10:12], "big")
    division = int.from_bytes(data[12:14], "big")
    if fmt == 2:
        raise ConnectError("format 2 (sequential) MIDI files are not supported")
    if division & 0x8000 or division == 0:
        raise ConnectError("SMPTE-timed MIDI files are not supported")
    scale = PPQ / division
    pos = 8 + hlen
    tempos, meters, parts = [], [], []
    skipped = 0
    keys, lyrics, markers = [], [], []
    texts = sysex = 0
    ti = 0
    limit = int(connect_common.MAX_BEATS * division)
    while pos + 8 <= len(data) and ti < max(ntracks, 1) * 4:
        cid = data[pos:pos + 4]
        clen = int.from_bytes(data[pos + 4:pos + 8], "big")
        body, end = pos + 8, pos + 8 + clen
        if end > len(data):
            raise ConnectError(f"the MIDI file is truncated: track {ti + 1} needs {clen} bytes, "
                               f"the file ends {end - len(data)} bytes early")
        pos = end
        if cid != b"MTrk":
            continue
        name = ""
        now = 0
        open_notes = {}
        by_channel = {}
        try:
            events = list(_events(data, body, end))
        except _Truncated:
            raise ConnectError(f"the MIDI file is damaged: track {ti + 1} ends inside an event")
        for (delta, st, a, b) in events:
            now += delta
            if now > limit:
                raise ConnectError(f"track {ti + 1} runs past {int(connect_common.MAX_BEATS)} beats, "
                                   "longer than a song can be")
            if st == 0xFF:
                if a == 0x51 and len(b) == 3:
                    us = int.from_bytes(b, "big")
                    if us > 0:
                        tempos.append((int(round(now * scale)), round(60000000.0 / us, 3)))
                elif a == 0x58 and len(b) >= 2:
                    meters.append((int(round(now * scale)), b[0], 1 << b[1] if b[1] < 6 else 0))
                elif a == 0x03 and not name:
                    name = _text(b)
                elif a == 0x59 and len(b) == 2:
                    sf = b[0] - 256 if b[0] > 127 else b[0]
                    if -7 <= sf <= 7:
                        keys.append((now, (MINOR[sf + 7] + " minor") if b[1] else (KEYS[sf + 7] + " major")))
                elif a == 0x05 and _text(b):
                    lyrics.append((int(round(now * scale)), _text(b)[:200]))
                elif a == 0x06 and _text(b):
                    markers.append((int(round(now * scale)), _text(b)[:100]))
                elif a in (0x01, 0x02, 0x04, 0x07) and _text(b):
                    texts += 1
                continue
            if st == 0xF0:
                sysex += 1
                continue
            kind = st & 0xF0
            if kind == 0x90 and b > 0:
                stack = open_notes.get((st & 15, a))
                if stack is None:
                    stack = open_notes[(st & 15, a)] = deque()
                stack.append((now, b))
            elif kind == 0x80 or kind == 0x90:
                stack = open_notes.get((st & 15, a))
                if stack:
                    start, vel = stack.popleft()
                    s = int(round(start * scale))
                    e = int(round(now * scale))
                    by_channel.setdefault(st & 15, []).append((s, max(1, e - s), a, vel / 127.0))
            else:
                skipped += 1
        # Notes never released end at the track's end.
        for (ch, note), stack in open_notes.items():
            for start, vel in stack:
                s = int(round(start * scale))
                by_channel.setdefault(ch, []).append((s, max(1, int(round(now * scale)) - s), note, vel / 127.0))
        channels = sorted(by_channel)
        for ch in channels:
            label = name or f"track {ti + 1}"
            if len(channels) > 1:
                label = f"{label} ch{ch + 1}"
            parts.append({"name": label, "notes": by_channel[ch], "drums": ch == 9})
        ti += 1
    if ti == 0:
        raise ConnectError("not a readable MIDI file: no track chunk")
    if ti < ntracks:
        raise ConnectError(f"the MIDI file is truncated: it holds {ti} of its {ntracks} tracks")

    # Several events at one tick: the last one wins.
    tempos = sorted({t: b for (t, b) in sorted(tempos, key=lambda x: x[0])}.items())
    meters = sorted({t: (t, n, d) for (t, n, d) in sorted(meters, key=lambda x: x[0])}.values())
    valid = [(t, n, d) for (t, n, d) in meters if 1 <= n <= 32 and d in (1, 2, 4, 8, 16)]
    left = []
    odd = sorted({f"{n}/{d}" if d else f"{n}/?" for (t, n, d) in meters if (t, n, d) not in valid})
    if odd:
        left.append("time signatures the song cannot hold (" + ", ".join(odd) + ", the meter before kept)")
    keys.sort(key=lambda k: k[0])
    key = keys[0][1] if keys else ""
    later = sorted({k for (_, k) in keys if k != key})
    if later:
        left.append(f"key changes (the song keeps {key}; later " + ", ".join(later) + ")")
    if texts:
        left.append(f"{texts} text events")
    if sysex:
        left.append(f"{sysex} system-exclusive messages")
    song = song_io.build_song(parts, tempos, valid, key)
    if lyrics:
        song["lyrics"] = [{"beat": t / PPQ, "text": text} for (t, text) in sorted(lyrics)]
    if markers:
        mp = song_io.meter_points(song)
        song["sections"] = [{"name": text, "startBar": round(song_io.bar_at_beat(mp, t / PPQ), 9)}
                            for (t, text) in sorted(markers)]
    return song, skipped, left + kit_lanes(song)


def export_midi(song):
    import mido
    tempos = song_io.tempo_ticks(song)
    meters = song_io.meter_ticks(song)
    # names are written as UTF-8 text (the importer reads it back as such)
    mf = mido.MidiFile(type=1, ticks_per_beat=PPQ, charset="utf-8")
    events = []
    for (t, bpm) in tempos:
        events.append((t, 1, mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(bpm))))
    for (t, n, d) in meters:
        events.append((t, 0, mido.MetaMessage("time_signature", numerator=n, denominator=d)))
    conductor = mido.MidiTrack()
    conductor.append(mido.MetaMessage("track_name", name=_name(song_io_name(song))))
    _append_sorted(conductor, events)
    mf.tracks.append(conductor)
    count = 0
    pitched = 0
    for part in song_io.song_parts(song):
        if part["drums"]:
            ch = 9
        else:
            ch = pitched % 16
            if ch == 9:
                pitched += 1
                ch = pitched % 16
            pitched += 1
        tr = mido.MidiTrack()
        tr.append(mido.MetaMessage("track_name", name=_name(part["name"])))
        ev = []
        for (s, l, p, v) in part["notes"]:
            vel = max(1, min(127, int(round(v * 127))))
            # note-offs sort before note-ons at the same tick
            ev.append((s, 1, mido.Message("note_on", channel=ch, note=p, velocity=vel)))
            ev.append((s + l, 0, mido.Message("note_off", channel=ch, note=p, velocity=0)))
            count += 1
        _append_sorted(tr, ev)
        mf.tracks.append(tr)
    return mf, count


def _name(text):
    """A name as text UTF-8 can hold (a lone surrogate becomes "?")."""
    return str(text).encode("utf-8", "replace").decode("utf-8")


def song_io_name(song):
    return str(song.get("name") or "VESK song")


def _append_sorted(track, events):
    import mido
    events.sort(key=lambda e: (e[0], e[1]))
    now = 0
    for (t, _, msg) in events:
        track.append(msg.copy(time=t - now))
        now = t
    track.append(mido.MetaMessage("end_of_track", time=0))


USAGE = "midi_bridge.py import FILE.mid SONG.json | export SONG.json OUT.mid"


def read_midi(path):
    """An import's song and what was left out or changed on the way in."""
    song, skipped, kits = import_midi(path)
    left = [f"{skipped} controller/program events"] if skipped else []
    return song, left + kits


def write_midi(song, path):
    mf, count = export_midi(song)
    buf = io.BytesIO()
    mf.save(file=buf)
    connect_common.write_output(path, buf.getvalue())
    return count, f"{len(mf.tracks) - 1} tracks"


def main(argv):
    argv = song_io.positional(argv)
    if argv[:1] == ["import"]:
        return connect_common.run_import(argv[1:], USAGE, read_midi)
    if argv[:1] == ["export"]:
        return connect_common.run_export(argv[1:], USAGE, write_midi)
    print("usage: " + USAGE)
    return 2


if __name__ == "__main__":
    sys.exit(connect_common.guarded(main, sys.argv[1:]))
