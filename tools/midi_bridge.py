#!/usr/bin/env python3
"""Standard MIDI files in and out of VESK songs.

    midi_bridge.py import FILE.mid SONG.json
    midi_bridge.py export SONG.json OUT.mid

Import: every track (format 1) or every channel (format 0) with notes becomes
a lane; channel 10 parts are drum lanes. Tempo and time-signature events
become the song's tempo and meter maps; times are rescaled from the file's
resolution to the song's tick grid. Controllers, pitch bend and program
changes are not carried over (the tool says how many it left out).
Export: format 1 at 960 ticks per quarter, a conductor track with tempo and
meter, one track per lane; drum lanes play on channel 10.
The last line printed sums up the result.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import song_io  # noqa: E402
from song_io import PPQ, ConnectError  # noqa: E402

import mido  # noqa: E402


def import_midi(path):
    song_io.check_size(path)
    try:
        mf = mido.MidiFile(path, clip=True)
    except (OSError, EOFError, ValueError, KeyError, IndexError) as e:
        raise ConnectError(f"not a readable MIDI file: {e}")
    if mf.type == 2:
        raise ConnectError("format 2 (sequential) MIDI files are not supported")
    tpq = mf.ticks_per_beat or 480
    scale = PPQ / tpq

    def conv(t):
        return int(round(t * scale))

    tempos, meters, parts = [], [], []
    skipped = 0
    key = ""
    for ti, track in enumerate(mf.tracks):
        name = ""
        now = 0
        open_notes = {}
        by_channel = {}
        for msg in track:
            now += msg.time
            kind = msg.type
            if kind == "note_on" and msg.velocity > 0:
                open_notes.setdefault((msg.channel, msg.note), []).append((now, msg.velocity))
            elif kind == "note_off" or kind == "note_on":
                stack = open_notes.get((msg.channel, msg.note))
                if stack:
                    start, vel = stack.pop(0)
                    s, e = conv(start), conv(now)
                    by_channel.setdefault(msg.channel, []).append((s, max(1, e - s), msg.note, vel / 127.0))
            elif kind == "set_tempo":
                tempos.append((conv(now), round(mido.tempo2bpm(msg.tempo), 3)))
            elif kind == "time_signature":
                meters.append((conv(now), msg.numerator, msg.denominator))
            elif kind == "track_name" and not name:
                name = msg.name.strip()
            elif kind == "key_signature" and not key:
                key = msg.key[:-1] + " minor" if msg.key.endswith("m") else msg.key + " major"
            elif kind in ("control_change", "pitchwheel", "program_change", "aftertouch", "polytouch"):
                skipped += 1
        # Notes never released end at the track's end.
        for (ch, note), stack in open_notes.items():
            for start, vel in stack:
                s = conv(start)
                by_channel.setdefault(ch, []).append((s, max(1, conv(now) - s), note, vel / 127.0))
        channels = sorted(by_channel)
        for ch in channels:
            label = name or f"track {ti + 1}"
            if len(channels) > 1:
                label = f"{label} ch{ch + 1}"
            parts.append({"name": label, "notes": by_channel[ch], "drums": ch == 9})

    # Several events at one tick: the last one wins.
    tempos = sorted({t: b for (t, b) in sorted(tempos, key=lambda x: x[0])}.items())
    meters = sorted({t: (t, n, d) for (t, n, d) in sorted(meters, key=lambda x: x[0])}.values())
    valid = [(t, n, d) for (t, n, d) in meters if 1 <= n <= 32 and d in (1, 2, 4, 8, 16)]
    song = song_io.build_song(parts, tempos, valid, key)
    return song, skipped


def export_midi(song):
    tempos = song_io.tempo_ticks(song)
    meters = song_io.meter_ticks(song)
    mf = mido.MidiFile(type=1, ticks_per_beat=PPQ)
    events = []
    for (t, bpm) in tempos:
        events.append((t, 1, mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(bpm))))
    for (t, n, d) in meters:
        events.append((t, 0, mido.MetaMessage("time_signature", numerator=n, denominator=d)))
    conductor = mido.MidiTrack()
    conductor.append(mido.MetaMessage("track_name", name=song_io_name(song)))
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
        tr.append(mido.MetaMessage("track_name", name=part["name"]))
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


def song_io_name(song):
    return str(song.get("name") or "VESK song")


def _append_sorted(track, events):
    events.sort(key=lambda e: (e[0], e[1]))
    now = 0
    for (t, _, msg) in events:
        track.append(msg.copy(time=t - now))
        now = t
    track.append(mido.MetaMessage("end_of_track", time=0))


def main(argv):
    argv = song_io.positional(argv)
    if len(argv) != 3 or argv[0] not in ("import", "export"):
        print("usage: midi_bridge.py import FILE.mid SONG.json | export SONG.json OUT.mid")
        return 2
    mode, src, dst = argv
    try:
        if mode == "import":
            song, skipped = import_midi(src)
            song_io.write_song(dst, song)
            notes = sum(len(t["notes"]) for t in song["tracks"])
            tail = f"; {skipped} controller/program events left out" if skipped else ""
            print(f"imported {len(song['tracks'])} lanes, {notes} notes{tail}")
        else:
            song = song_io.read_song(src)
            mf, count = export_midi(song)
            tmp = dst + ".part"
            mf.save(tmp)
            os.replace(tmp, dst)
            print(f"wrote {os.path.basename(dst)}: {len(mf.tracks) - 1} tracks, {count} notes")
    except (ConnectError, OSError, ValueError) as e:
        return song_io.fail(str(e))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
