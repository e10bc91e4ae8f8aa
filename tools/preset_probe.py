#!/usr/bin/env python3
"""Renders a short preview of a sound and prints the rendered file's path.

    preset_probe.py [--] PLUGIN PRESET

PLUGIN "__faust__" (or "VESK Voices") previews the built-in voice named
PRESET; any other PLUGIN is a VST3 plug-in of the plug-in scan, played with
its preset PRESET. The preview is a one-bar phrase that suits the voice's
family, rendered by the companion renderer `tq` into the user's cache folder
(~/.cache/veskdaw/preview, private to the user). Progress goes to the output
first; the last line is the full path of the WAV file. Exit 0 when rendered,
1 for a bad call, 2 when no renderer is found, 3 when the render failed.
"""
import json
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "python"))

from vesk import paths  # noqa: E402
BUILT_IN = ("__faust__", "VESK Voices")

# The rail's family rule, first hit wins.
FAMILIES = [
    ("FX", ["fx_", "reverb", "delay", "filter", "saturate", "widen", "pump", "trim", "brickwall", "compress"]),
    ("MALLETS", ["marimba", "kalimba", "steel", "vibra", "log_", "bell", "glock", "harp", "chime"]),
    ("DRUMS", ["kick", "snare", "hat", "clap", "perc", "808", "909", "drum", "shaker", "rim", "cymbal", "tom",
               "timpani", "clave"]),
    ("BASS", ["bass", "sub", "reese", "wobble"]),
]


def family(name):
    low = name.lower()
    for fam, words in FAMILIES:
        if any(w in low for w in words):
            return fam
    return "OTHER"


def phrase(name):
    """A one-bar phrase at 120 bpm: hits for drums, a low figure for basses,
    an arpeggio and a chord for everything else."""
    fam = family(name)
    if fam == "DRUMS":
        return [{"start": b, "len": 0.25, "pitch": 60, "vel": v}
                for b, v in ((0, 0.95), (1, 0.7), (2, 0.9), (3, 0.7), (3.5, 0.6))]
    if fam == "BASS":
        return [{"start": b, "len": 0.45, "pitch": p, "vel": 0.85}
                for b, p in ((0, 36), (1, 36), (2, 43), (3, 41))]
    notes = [{"start": i * 0.5, "len": 0.5, "pitch": p, "vel": 0.8} for i, p in enumerate((60, 64, 67, 72))]
    notes += [{"start": 2, "len": 2, "pitch": p, "vel": 0.7} for p in (60, 64, 67)]
    return notes


def find_tq():
    return paths.find_tq(str(ROOT))


def cache_dir():
    base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    d = Path(base) / "veskdaw" / "preview"
    d.mkdir(parents=True, exist_ok=True)
    os.chmod(d, 0o700)
    return d


def stem(text):
    s = re.sub(r"[^a-z0-9_-]+", "_", text.lower()).strip("_")
    return (s or "sound")[:60]


def main(argv):
    args = argv[1:] if argv[:1] == ["--"] else argv
    if len(args) != 2:
        print("usage: preset_probe.py [--] PLUGIN PRESET", file=sys.stderr)
        return 1
    plugin, preset = args
    tq = find_tq()
    if tq is None:
        print("preset_probe: the renderer tq is not built (tools/build.sh tq)")
        return 2
    if plugin in BUILT_IN:
        source = {"kind": "faust", "id": preset}
        notes = phrase(preset)
        name = "voice_" + stem(preset)
    else:
        source = {"kind": "vst3", "id": plugin, "preset": preset}
        notes = phrase("")
        name = "vst3_" + stem(plugin) + "_" + stem(preset)
    song = {"bpm": 120, "key": "C major", "lengthBars": 1, "masterGainDb": 0,
            "tracks": [{"name": "preview", "source": source, "gainDb": -6, "notes": notes}]}
    out_dir = cache_dir()
    out = out_dir / (name + ".wav")
    with tempfile.NamedTemporaryFile("w", suffix=".json", dir=out_dir, delete=False) as f:
        json.dump(song, f)
        song_file = f.name
    try:
        print("rendering %s|%s" % (plugin, preset), flush=True)
        try:
            r = subprocess.run([tq, "render", song_file, str(out), "--tail", "1", "--strict"],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=90, check=False)
        except subprocess.TimeoutExpired:
            print("preset_probe: the render took too long")
            return 3
        if r.returncode != 0 or not out.is_file():
            sys.stdout.write(r.stdout.decode("utf-8", "replace")[-2000:])
            print("preset_probe: render failed (%d)" % r.returncode)
            return 3
    finally:
        os.unlink(song_file)
    print(str(out.resolve()))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
