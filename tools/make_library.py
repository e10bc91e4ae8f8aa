#!/usr/bin/env python3
"""Writes the payload's preset library, library.json, from what this payload has.

    make_library.py [--root PAYLOAD]

The entries are the built-in voices (plug-in "VESK Voices", category the
voice's family; effects, the test tone and the master limiter left out) and
the presets of every bank in library/presets/*.json (plug-ins installed on
this machine). Written atomically; prints the number of entries.
"""
import argparse
import json
import os
import sys
import tempfile
from pathlib import Path

FAMILIES = [
    ("FX", ["fx_", "reverb", "delay", "filter", "saturate", "widen", "pump", "trim", "brickwall", "compress"]),
    ("Mallets + Bells", ["marimba", "kalimba", "steel", "vibra", "log_", "bell", "glock", "harp", "chime"]),
    ("Drums", ["kick", "snare", "hat", "clap", "perc", "808", "909", "drum", "shaker", "rim", "cymbal", "tom",
               "timpani", "clave"]),
    ("Bass", ["bass", "sub", "reese", "wobble"]),
    ("Keys", ["key", "organ", "rhodes", "clav", "piano", "accordion"]),
    ("Brass + Winds", ["brass", "sax", "horn", "trumpet"]),
    ("Leads", ["lead", "saw", "pluck", "acid", "arp", "flute", "whistle"]),
    ("Pads + Voices", ["pad", "string", "vox", "choir", "drone"]),
]


def family(name):
    low = name.lower()
    for fam, words in FAMILIES:
        if any(w in low for w in words):
            return fam
    return "World + More"


def entries(root):
    out = []
    names = (root / "app" / "dsp" / "dsp_names.txt").read_text(encoding="utf-8").split()
    for n in names:
        if n.startswith("fx_") or n in ("test_sine", "master_limiter"):
            continue
        out.append({"plugin": "VESK Voices", "name": n, "category": family(n)})
    banks = root / "library" / "presets"
    for bank in sorted(banks.glob("*.json")) if banks.is_dir() else []:
        try:
            data = json.loads(bank.read_text(encoding="utf-8"))
        except (OSError, ValueError):
            print("skipped %s: not JSON" % bank, file=sys.stderr)
            continue
        plugin = str(data.get("plugin", "")) if isinstance(data, dict) else ""
        for p in data.get("presets", []) if plugin else []:
            if isinstance(p, dict) and p.get("name"):
                out.append({"plugin": plugin, "name": str(p["name"]), "category": str(p.get("category", ""))})
    return out


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--root", default=str(Path(__file__).resolve().parent.parent))
    a = ap.parse_args(argv)
    root = Path(a.root)
    lib = entries(root)
    target = root / "library.json"
    fd, tmp = tempfile.mkstemp(dir=root, prefix=".library.", suffix=".json")
    with os.fdopen(fd, "w", encoding="utf-8") as f:
        json.dump({"vst_presets": lib}, f, indent=1)
        f.write("\n")
    os.replace(tmp, target)
    print(len(lib))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
