"""The user's picks on KEEP, by track identity: reverted items and held-back
notes make the take what was kept, and applying them twice changes nothing."""
import copy
import unittest

from producer import picks as P


def track(name, *pitches):
    return {"name": name, "notes": [{"start": i, "pitch": p, "len": 0.5, "vel": 0.8} for i, p in enumerate(pitches)]}


def names(song):
    return [t["name"] for t in song["tracks"]]


class PicksTest(unittest.TestCase):
    def setUp(self):
        self.current = {"bpm": 120, "tracks": [track("Kick", 36), track("Snare", 38), track("Hat", 42),
                                               track("Bass", 40), track("Keys", 60)]}

    def test_a_reverted_removal_comes_back_in_its_place(self):
        take = {"bpm": 128, "tracks": [track("Bass", 40, 43), track("Keys", 60)]}
        items = [{"kind": "removed", "track": "Kick", "index": 0, "kept": True},
                 {"kind": "removed", "track": "Snare", "index": 1, "kept": False},
                 {"kind": "removed", "track": "Hat", "index": 2, "kept": True},
                 {"kind": "changed", "track": "Bass", "index": 3, "take_track": "Bass", "take_index": 0, "kept": True},
                 {"kind": "settings", "kept": False}]
        said, held = P.apply_picks(take, self.current, items, [])
        self.assertEqual(names(take), ["Snare", "Bass", "Keys"])
        self.assertEqual(take["tracks"][0], self.current["tracks"][1])
        self.assertEqual(len(take["tracks"][1]["notes"]), 2)  # the kept change of Bass
        self.assertEqual(take["bpm"], 120)
        self.assertEqual(said, ["removal of Snare", "song settings"])
        once = copy.deepcopy(take)
        P.apply_picks(take, self.current, items, [])
        self.assertEqual(take, once)

    def test_renames_additions_and_held_back_notes_by_identity(self):
        take = {"tracks": [track("Kick", 36), track("Snare", 38), track("Hat", 42),
                           track("Sub", 40, 47), track("Keys", 60), track("Pad", 72)]}
        items = [{"kind": "renamed", "track": "Keys", "index": 4, "take_track": "Keys", "take_index": 4, "kept": True},
                 {"kind": "added", "take_track": "Pad", "take_index": 5, "kept": False}]
        held = [{"take_track": "Sub", "take_index": 3, "start": 1, "pitch": 47, "len": 0.5, "vel": 0.8},
                {"take_track": "Gone", "start": 0, "pitch": 1, "len": 0.5, "vel": 0.8}]
        said, n = P.apply_picks(take, self.current, items, held)
        self.assertEqual(names(take), ["Kick", "Snare", "Hat", "Sub", "Keys"])
        self.assertEqual([x["pitch"] for x in take["tracks"][3]["notes"]], [40])
        self.assertEqual(n, 1)
        self.assertEqual(said, ["new Pad"])

        take2 = {"tracks": [track("Kick", 36), track("Snare", 38), track("Hat", 42), track("Sub", 40), track("Keys", 60)]}
        P.apply_picks(take2, self.current, [{"kind": "renamed", "track": "Bass", "index": 3,
                                            "take_track": "Sub", "take_index": 3, "kept": False}], None)
        self.assertEqual(take2["tracks"], self.current["tracks"])

    def test_a_note_without_len_or_vel_uses_the_windows_defaults(self):
        take = {"tracks": [{"name": "Bass", "notes": [{"start": 4, "pitch": 45}]}]}
        _, n = P.apply_picks(take, self.current, [], [{"take_track": "Bass", "start": 4, "pitch": 45, "len": 0.25, "vel": 0.8}])
        self.assertEqual(n, 1)
        self.assertEqual(take["tracks"][0]["notes"], [])


class RevertedTracksTest(unittest.TestCase):
    def test_names_of_left_out_items(self):
        items = [{"kind": "renamed", "track": "Bass", "take_track": "Sub", "kept": False},
                 {"kind": "changed", "track": "Keys", "take_track": "Keys", "kept": True},
                 {"kind": "settings", "kept": False}]
        self.assertEqual(P.reverted_tracks(items), ["Bass", "Sub"])


if __name__ == "__main__":
    unittest.main()
