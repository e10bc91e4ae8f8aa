"""The preset tools' shared part: answers "get NAME" from a preset bank.

A bank is library/presets/<bank>.json under the payload root, made for the
plug-ins installed on this machine: {"plugin": name, "presets": [{"name",
"category", "params": {name: number}, "state": text}]}. The answer is one
JSON object on the output: {"preset", "params"} and, for an effect bank,
{"use_as_fx": {"preset"}}. Exit 0 answered, 1 bad call, 2 no bank, 3 no such
preset.
"""
import json
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
MAX_BANK_BYTES = 32 << 20


def load_bank(bank):
    path = ROOT / "library" / "presets" / (bank + ".json")
    if not path.is_file() or path.stat().st_size > MAX_BANK_BYTES:
        return None, path
    try:
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
    except (OSError, ValueError):
        return None, path
    return (data if isinstance(data, dict) else None), path


def answer(bank, name, effect=False):
    data, path = load_bank(bank)
    if data is None:
        print("no %s preset bank installed here (%s)" % (bank, path))
        return 2
    for p in data.get("presets", []):
        if isinstance(p, dict) and p.get("name") == name:
            params = {k: float(v) for k, v in (p.get("params") or {}).items()
                      if isinstance(v, (int, float)) and not isinstance(v, bool)}
            out = {"preset": str(p.get("state") or name), "params": params}
            if effect:
                out["use_as_fx"] = {"preset": out["preset"]}
            print(json.dumps(out))
            return 0
    print("no preset named %r in %s" % (name, path))
    return 3


def main(bank, argv, effect=False):
    args = [a for a in argv if a != "--"]
    if len(args) != 2 or args[0] != "get":
        print("usage: %s_presets.py get [--] NAME" % bank, file=sys.stderr)
        return 1
    return answer(bank, args[1], effect)
