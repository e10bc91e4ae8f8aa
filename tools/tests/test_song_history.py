"""The statistics tool on a temporary repository with the producer's commit subjects."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "song_history.py")


def song(tracks, bars=4):
    return {"version": 2, "bpm": 120, "lengthBars": bars,
            "tracks": [{"name": n, "source": {"kind": "faust", "id": src}, "gainDb": 0, "pan": 0,
                        "notes": [{"start": s, "len": l, "pitch": p, "vel": 0.8} for s, p, l in notes]}
                       for n, src, notes in tracks]}


class History(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="veskdaw-hist-")
        os.makedirs(os.path.join(self.root, "songs"))
        self.git("init", "-q")

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def git(self, *args):
        subprocess.run(["git", "-C", self.root, "-c", "user.name=t", "-c", "user.email=t@t"] + list(args),
                       check=True, stdout=subprocess.DEVNULL)

    def commit(self, name, data, subject):
        with open(os.path.join(self.root, "songs", name + ".json"), "w") as f:
            json.dump(data, f)
        self.git("add", "songs/%s.json" % name)
        self.git("commit", "-q", "-m", subject)

    def run_tool(self, *args):
        r = subprocess.run([sys.executable, TOOL] + list(args) + ["--root", self.root], capture_output=True, text=True)
        rows = []
        for line in r.stdout.splitlines():
            rows.append(json.loads(line))
        return r.returncode, rows

    def test_a_payload_inside_a_larger_repository_shows_no_outer_history(self):
        # the outer checkout holds songs/tune.json at its top and under payload/
        self.commit("tune", song([("bass", "b1", [(0, 40, 1)])]), "start tune")
        payload = os.path.join(self.root, "payload")
        os.makedirs(os.path.join(payload, "songs"))
        with open(os.path.join(payload, "songs", "tune.json"), "w") as f:
            json.dump(song([("lead", "l1", [(0, 72, 1)])]), f)
        self.git("add", "payload/songs/tune.json")
        self.git("commit", "-q", "-m", "accept proposal on tune: outer")
        r = subprocess.run([sys.executable, TOOL, "tune", "--root", payload], capture_output=True, text=True)
        self.assertEqual([json.loads(l)["subject"] for l in r.stdout.splitlines() if l.startswith("{")
                          and "subject" in json.loads(l) and not json.loads(l).get("sha", "").startswith("journal")], [])

    def test_versions_with_their_differences_newest_first(self):
        self.commit("tune", song([("bass", "b1", [(0, 40, 1), (4, 43, 1)])]), "start tune")
        self.commit("tune", song([("bass", "b1", [(0, 40, 1), (8, 45, 2)]), ("lead", "l1", [(2, 72, 0.5)])]),
                    "accept proposal on tune: added lead")
        self.commit("other", song([]), "accept proposal on other: nothing")
        self.commit("tune", song([("bass", "b2", [(0, 40, 1), (8, 45, 2)]), ("lead", "l1", [(2, 72, 0.5)])]),
                    "revise take on tune: warmer bass")
        code, rows = self.run_tool("tune")
        self.assertEqual(code, 0)
        self.assertEqual([r["subject"] for r in rows],
                         ["revise take on tune: warmer bass", "accept proposal on tune: added lead", "start tune"])
        self.assertEqual([r["kind"] for r in rows], [4, 0, 2])
        newest, accept, first = rows
        self.assertEqual((newest["added"], newest["removed"], newest["touched"]), (0, 0, ["bass"]))
        self.assertEqual([s["pr"] for s in newest["strips"]], [1, 0])     # the bass changed its sound
        self.assertEqual((accept["added"], accept["removed"]), (2, 1))
        self.assertEqual(sorted(accept["touched"]), ["bass", "lead"])
        lead = [s for s in accept["strips"] if s["n"] == "lead"][0]
        self.assertEqual(lead["a"], [[2, 72, 0.5]])
        bass = [s for s in accept["strips"] if s["n"] == "bass"][0]
        self.assertEqual((bass["a"], bass["r"]), ([[8, 45, 2]], [[4, 43, 1]]))
        self.assertEqual(len(bass["g"][0]), 48)
        self.assertEqual(bass["g"][0][0], "f")                               # the densest cell
        self.assertEqual((accept["beats"], accept["mass"]), (16, 3))
        self.assertEqual((first["added"], first["removed"]), (2, 0))         # everything is new at first
        for r in rows:
            self.assertEqual(r["path"], "songs/tune.json")
            self.assertGreater(r["epoch"], 0)
            self.assertTrue(r["age"].endswith(" ago"))

    def test_limit_keeps_a_difference_for_the_oldest_listed(self):
        self.commit("tune", song([("bass", "b1", [(0, 40, 1)])]), "one")
        self.commit("tune", song([("bass", "b1", [(0, 40, 1), (1, 41, 1)])]), "two")
        code, rows = self.run_tool("tune", "--limit", "1")
        self.assertEqual([(r["subject"], r["added"]) for r in rows], [("two", 1)])

    def test_journal_copies_and_bad_input(self):
        self.commit("tune", song([("bass", "b1", [(0, 40, 1)])]), "one")
        journal = os.path.join(self.root, "songs", ".journal")
        os.makedirs(journal)
        with open(os.path.join(journal, "tune-99999999999999.json"), "w") as f:
            json.dump(song([("bass", "b1", [])]), f)
        _code, rows = self.run_tool("tune")
        self.assertEqual(rows[0]["sha"], "journal-99999999999999")
        self.assertEqual(rows[0]["path"], "songs/.journal/tune-99999999999999.json")
        self.assertEqual(rows[0]["removed"], 1)

        self.assertEqual(self.run_tool("missing"), (0, []))
        self.assertEqual(self.run_tool("../etc")[0], 2)
        shutil.rmtree(os.path.join(self.root, ".git"))
        self.assertEqual(self.run_tool("tune")[1][0]["sha"], "journal-99999999999999")   # no repository: journal only


if __name__ == "__main__":
    unittest.main()
