"""The preset tools and the library maker on a scratch payload."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
SOURCE = os.path.join(TOOLS, "..")


class PresetTools(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="veskdaw-presets-")
        os.makedirs(os.path.join(self.root, "tools"))
        os.makedirs(os.path.join(self.root, "app", "dsp"))
        for name in ("plugin_presets.py", "surge_presets.py", "surgefx_presets.py", "make_library.py"):
            shutil.copy(os.path.join(TOOLS, name), os.path.join(self.root, "tools", name))
        shutil.copy(os.path.join(SOURCE, "app", "dsp", "dsp_names.txt"), os.path.join(self.root, "app", "dsp"))

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def bank(self, name, plugin, presets):
        d = os.path.join(self.root, "library", "presets")
        os.makedirs(d, exist_ok=True)
        with open(os.path.join(d, name + ".json"), "w", encoding="utf-8") as f:
            json.dump({"plugin": plugin, "presets": presets}, f)

    def run_tool(self, script, *args):
        r = subprocess.run([sys.executable, os.path.join(self.root, "tools", script)] + list(args),
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, check=False)
        return r.returncode, r.stdout

    def answer(self, out):
        return json.loads(out[out.index("{"):])

    def test_get_answers_from_the_bank(self):
        self.bank("surge", "Synth X", [{"name": "-Deep", "category": "Bass", "state": "deep.fxp",
                                        "params": {"cutoff": 0.25, "on": True, "bad": "x"}}])
        code, out = self.run_tool("surge_presets.py", "get", "--", "-Deep")
        self.assertEqual(code, 0, out)
        self.assertEqual(self.answer(out), {"preset": "deep.fxp", "params": {"cutoff": 0.25}})
        self.assertEqual(self.run_tool("surge_presets.py", "get", "--", "nope")[0], 3)
        self.assertEqual(self.run_tool("surge_presets.py", "list")[0], 1)

    def test_effect_bank_and_missing_bank(self):
        code, out = self.run_tool("surgefx_presets.py", "get", "--", "Plate")
        self.assertEqual(code, 2)
        self.assertNotIn("{", out)
        self.bank("surgefx", "FX Y", [{"name": "Plate"}])
        code, out = self.run_tool("surgefx_presets.py", "get", "--", "Plate")
        self.assertEqual(code, 0, out)
        self.assertEqual(self.answer(out)["use_as_fx"], {"preset": "Plate"})

    def test_library_lists_the_voices_and_the_banks(self):
        self.bank("odin", "Odin Z", [{"name": "Pluck", "category": "Lead"}, {"category": "no name"}])
        code, out = self.run_tool("make_library.py")
        self.assertEqual(code, 0, out)
        with open(os.path.join(self.root, "library.json"), encoding="utf-8") as f:
            lib = json.load(f)["vst_presets"]
        voices = [e for e in lib if e["plugin"] == "VESK Voices"]
        self.assertEqual(len(voices), 101)
        self.assertFalse(any(e["name"].startswith("fx_") or e["name"] in ("test_sine", "master_limiter")
                             for e in voices))
        self.assertIn({"plugin": "VESK Voices", "name": "sub_808_slide", "category": "Drums"}, voices)
        self.assertEqual([e for e in lib if e["plugin"] != "VESK Voices"],
                         [{"plugin": "Odin Z", "name": "Pluck", "category": "Lead"}])
        self.assertEqual(out.strip(), "102")
        self.assertEqual([n for n in os.listdir(self.root) if n.startswith(".library.")], [])


if __name__ == "__main__":
    unittest.main()
