#!/usr/bin/env python3
"""REAPER project text (.rpp) in and out of VESK songs.

    reaper_bridge.py import FILE.rpp SONG.json
    reaper_bridge.py export SONG.json OUT.rpp

Read: track names, MIDI items (their E/e event lines at the item's own
resolution, placed by the item position in seconds through the tempo map),
TEMPO and the tempo envelope with its time signatures. Audio items, FX
chains, envelopes other than tempo, item loops and take offsets are not
carried over; the importer names what it found and left out.
Written: one MIDI item per track from time 0 at 960 ticks per quarter, the
tempo envelope with a time signature on every meter change.
"""

import os
import shlex
import sys
from collections import deque

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "python"))

from vesk import connect as song_io  # noqa: E402
from vesk.connect import PPQ, ConnectError  # noqa: E402
from vesk import connect_common  # noqa: E402
from vesk.drums import kit_lanes  # noqa: E402


def seconds_at(tempos, tick):
    """Seconds at a tick of a held tempo map [(tick, bpm)]."""
    sec, last_t, bpm = 0.0, 0, tempos[0][1]
    for (t, b) in tempos:
        if t >= tick:
            break
        sec += (t - last_t) / PPQ * 60.0 / bpm
        last_t, bpm = t, b
    return sec + (tick - last_t) / PPQ * 60.0 / bpm


def tick_at(tempos, seconds):
    sec, last_t, bpm = 0.0, 0, tempos[0][1]
    for (t, b) in tempos[1:]:
        seg = (t - last_t) / PPQ * 60.0 / bpm
        if sec + seg > seconds + 1e-9:
            break
        sec += seg
        last_t, bpm = t, b
    return int(round(last_t + (seconds - sec) * bpm / 60.0 * PPQ))


def _fnum(text, what):
    """A finite number of the project text, or a ConnectError naming it."""
    try:
        x = float(text)
    except (TypeError, ValueError):
        raise ConnectError(f"the project's {what} is not a number: {str(text)[:40]}")
    if x != x or x in (float("inf"), float("-inf")) or abs(x) > 1e9:
        raise ConnectError(f"the project's {what} is out of range: {str(text)[:40]}")
    return x


def _words(line):
    try:
        return shlex.split(line)
    except ValueError:
        return line.split()


def import_rpp(path):
    connect_common.require_regular(path)
    song_io.check_size(path)
    with open(path, "r", encoding="utf-8", errors="replace") as f:
        lines = [ln.strip() for ln in f]
    if not lines or not lines[0].startswith("<REAPER_PROJECT"):
        raise ConnectError("not a REAPER project (no REAPER_PROJECT header)")
    left = set()
    stack = []
    bpm0, num0, den0 = 120.0, 4, 4
    env_points = []  # (seconds, bpm, num, den or None)
    tracks = []
    item = None
    for ln in lines:
        if not ln:
            continue
        if ln.startswith("<"):
            w = _words(ln[1:])
            tag = w[0] if w else ""
            stack.append(tag)
            if tag == "TRACK":
                tracks.append({"name": "", "notes": [], "drums": False})
            elif tag == "ITEM":
                item = {"pos": 0.0, "len": None, "midi": False, "tpq": PPQ, "events": [], "offs": 0.0}
            elif tag == "SOURCE" and item is not None:
                kind = w[1] if len(w) > 1 else ""
                if kind == "MIDI":
                    item["midi"] = True
                else:
                    left.add("audio items")
            elif tag in ("FXCHAIN", "MASTERFXLIST"):
                left.add("FX chains")
            elif tag.endswith("ENV") or tag.endswith("ENV2") or tag.startswith("VOLENV") or tag.startswith("PANENV"):
                if tag != "TEMPOENVEX":
                    left.add("automation envelopes")
            continue
        if ln == ">":
            tag = stack.pop() if stack else ""
            if tag == "ITEM" and item is not None:
                if item["midi"] and tracks:
                    tracks[-1].setdefault("items", []).append(item)
                item = None
            continue
        w = _words(ln)
        if not w:
            continue
        top = stack[-1] if stack else ""
        if top == "REAPER_PROJECT" and w[0] == "TEMPO" and len(w) >= 4:
            bpm0, num0, den0 = _fnum(w[1], "tempo"), int(_fnum(w[2], "meter")), int(_fnum(w[3], "meter"))
            if not 1.0 <= bpm0 <= 999.0:
                raise ConnectError(f"the project's tempo {bpm0:g} bpm is not a tempo the program can play")
        elif top == "TEMPOENVEX" and w[0] == "PT" and len(w) >= 3:
            sig = None
            if len(w) >= 5 and int(_fnum(w[4], "time signature")) > 0:
                code = int(_fnum(w[4], "time signature"))
                sig = (code & 0xFFFF, code >> 16)
            bpm = _fnum(w[2], "tempo envelope")
            if 1.0 <= bpm <= 999.0:
                env_points.append((max(0.0, _fnum(w[1], "tempo envelope")), bpm, sig))
            else:
                left.add("tempo points outside 1..999 bpm")
        elif top == "TRACK" and w[0] == "NAME" and len(w) > 1 and tracks:
            tracks[-1]["name"] = w[1]
        elif top == "ITEM" and item is not None and len(w) > 1:
            if w[0] == "POSITION":
                item["pos"] = max(0.0, _fnum(w[1], "item position"))
            elif w[0] == "LENGTH":
                item["len"] = max(0.0, _fnum(w[1], "item length"))
            elif w[0] == "SOFFS" and len(w) > 1 and _fnum(w[1], "take offset") != 0:
                left.add("take offsets")
            elif w[0] == "LOOP" and w[1] == "1":
                left.add("item loops (played once)")
        elif top == "SOURCE" and item is not None and item["midi"]:
            if w[0] == "HASDATA" and len(w) >= 3:
                item["tpq"] = max(1, int(_fnum(w[2], "MIDI resolution")))
            elif w[0] in ("E", "e") and len(w) >= 4:
                try:
                    ev = (int(w[1]), int(w[2], 16), int(w[3], 16), int(w[4], 16) if len(w) > 4 else 0)
                except ValueError:
                    left.add("unreadable MIDI event lines")
                    continue
                if not (0 <= ev[0] <= 1 << 40) or ev[2] > 127 or ev[3] > 127 or ev[1] > 0xFF:
                    left.add("damaged MIDI events")
                    continue
                item["events"].append(ev)
            elif w[0] in ("X", "x"):
                left.add("sysex and text events in items")
    # tempo map in ticks: envelope points in seconds, walked in order
    tempos = [(0, bpm0)]
    meters = [(0, num0, den0)] if 1 <= num0 <= 32 and den0 in (1, 2, 4, 8, 16) else [(0, 4, 4)]
    for (sec, bpm, sig) in sorted(env_points, key=lambda p: p[0]):
        t = tick_at(tempos, sec)
        tempos = [p for p in tempos if p[0] < t] + [(t, bpm)]
        if sig and 1 <= sig[0] <= 32 and sig[1] in (1, 2, 4, 8, 16):
            meters = [m for m in meters if m[0] < t] + [(t, sig[0], sig[1])]
    parts = []
    for tr in tracks:
        notes = []
        for it in tr.get("items", []):
            base = tick_at(tempos, it["pos"])
            scale = PPQ / it["tpq"]
            end_tick = tick_at(tempos, it["pos"] + it["len"]) if it["len"] is not None else None
            now = 0
            held = {}
            for (delta, status, d1, d2) in it["events"]:
                now += delta
                kind, ch = status & 0xF0, status & 0x0F
                t = base + int(round(now * scale))
                if kind == 0x90 and d2 > 0:
                    held.setdefault((ch, d1), deque()).append((t, d2))
                elif kind in (0x80, 0x90):
                    st = held.get((ch, d1))
                    if st:
                        s, v = st.popleft()
                        if end_tick is None or s < end_tick:
                            notes.append((s, max(1, t - s), d1, v / 127.0))
                        if ch == 9:
                            tr["drums"] = True
                elif kind in (0xB0, 0xC0, 0xE0):
                    left.add("controllers and program changes")
        parts.append({"name": tr["name"] or f"track {len(parts) + 1}", "notes": notes, "drums": tr["drums"]})
    parts = [p for p in parts if p["notes"]]
    song = song_io.build_song(parts, tempos, meters)
    left.update(kit_lanes(song))
    return song, sorted(left)


def _q(text):
    return '"' + str(text).replace('"', "'") + '"'


def export_rpp(song):
    tempos = song_io.tempo_ticks(song)
    meters = song_io.meter_ticks(song)
    out = ['<REAPER_PROJECT 0.1 "6.0/vesk" 0', "  RIPPLE 0",
           f"  TEMPO {tempos[0][1]!r} {meters[0][1]} {meters[0][2]}",
           "  <TEMPOENVEX", "    EGUID {00000000-0000-0000-0000-000000000001}", "    ACT 1 -1"]
    changes = sorted({t for (t, _) in tempos} | {t for (t, _, _) in meters})
    for t in changes:
        bpm = [b for (tt, b) in tempos if tt <= t][-1]
        sig = [m for m in meters if m[0] == t]
        code = (sig[0][1] + (sig[0][2] << 16)) if sig else 0
        out.append(f"    PT {seconds_at(tempos, t)!r} {bpm!r} 1 {code}")
    out.append("  >")
    count = 0
    for i, p in enumerate(song_io.song_parts(song)):
        ch = 9 if p["drums"] else 0
        out += [f"  <TRACK {{00000000-0000-0000-0000-{i + 2:012d}}}", f"    NAME {_q(p['name'])}",
                f"    MUTESOLO {1 if p['muted'] else 0} 0 0"]
        if p["notes"]:
            end = max(s + ln for (s, ln, _, _) in p["notes"])
            ev = []
            for (s, ln, key, vel) in p["notes"]:
                v = max(1, min(127, int(round(vel * 127))))
                ev.append((s, 1, 0x90 | ch, key, v))
                ev.append((s + ln, 0, 0x80 | ch, key, 0))
                count += 1
            ev.sort()
            out += ["    <ITEM", "      POSITION 0", f"      LENGTH {seconds_at(tempos, end)!r}",
                    "      LOOP 0", f"      NAME {_q(p['name'])}", "      <SOURCE MIDI",
                    f"        HASDATA 1 {PPQ} QN"]
            now = 0
            for (t, _, st, d1, d2) in ev:
                out.append(f"        E {t - now} {st:02x} {d1:02x} {d2:02x}")
                now = t
            out += ["      >", "    >"]
        out.append("  >")
    out.append(">")
    return "\n".join(out) + "\n", count


USAGE = "reaper_bridge.py import FILE.rpp SONG.json | export SONG.json OUT.rpp"


def write_rpp(song, path):
    text, count = export_rpp(song)
    connect_common.write_output(path, text.encode("utf-8"))
    return count, ""


def main(argv):
    argv = song_io.positional(argv)
    if argv[:1] == ["import"]:
        return connect_common.run_import(argv[1:], USAGE, import_rpp)
    if argv[:1] == ["export"]:
        return connect_common.run_export(argv[1:], USAGE, write_rpp)
    print("usage: " + USAGE)
    return 2


if __name__ == "__main__":
    sys.exit(connect_common.guarded(main, sys.argv[1:]))
