/*
 * Checks adding, moving, copying, renaming and deleting tracks and buses, and keeping other state
 * in step with them. LaneSelection and MixMarks refer to tracks by index, so edits that shift the
 * track list must remap both. In the marks a bus is keyed by the number of tracks plus its own
 * index, so its key changes when the track count does, even if the bus itself is untouched. Names
 * must stay unique and short, and a Touch shows whether an edit took place.
 */
#include "EditFixture.h"
#include "edits/TrackEdits.h"

#include <gtest/gtest.h>

using namespace veskdaw;

namespace
{
juce::StringArray names (const Song& s)
{
    juce::StringArray out;
    for (const auto& t : s.tracks)
        out.add (t.name);
    return out;
}

Song named (std::initializer_list<const char*> list)
{
    Song s;
    for (auto* n : list)
        s.tracks.push_back (edits::track (n));
    return s;
}
} // namespace

TEST (TrackEdits, RemapRules)
{
    // move f -> t, delete d, insert a copy of d.
    EXPECT_EQ (remapMoved (std::set<int> { 0, 1, 3 }, 0, 2), (std::set<int> { 2, 0, 3 }));
    // Moving up pushes the tracks between down: 3 becomes 0 and 1 becomes 2.
    EXPECT_EQ (remapMoved (std::set<int> { 3, 1 }, 3, 0), (std::set<int> { 0, 2 }));
    // The deleted index drops out and later ones fall by one, so 5 becomes 4.
    EXPECT_EQ (remapDeleted ({ 0, 2, 5 }, 2), (std::set<int> { 0, 4 }));
    // The copy inherits the mark of its source: 1 stays and gains 2, and 3 shifts to 4.
    EXPECT_EQ (remapInserted ({ 1, 3 }, 1), (std::set<int> { 1, 2, 4 }));
}

TEST (TrackEdits, MoveKeepsMarksAndPicksWithTheirTracks)
{
    Song s = named ({ "A", "B", "C", "D" });
    LaneSelection sel;
    sel.selectTrack (0, false);
    sel.notes[1] = { 0 };
    MixMarks marks { { 1, 5 }, {} }; // B muted, and bus 1 (key 4 + 1)
    Touch touch;
    // The target is a gap counted before the track is taken out. Slot 3 is the gap above D, so A
    // ends at index 2 once its old place closes. B's mute follows it from 1 to 0, and the bus key
    // 5 stays because the track count does.
    const auto out = moveTrack (s, touch, sel, marks, 0, 3);
    EXPECT_EQ (names (s), (juce::StringArray { "B", "C", "A", "D" }));
    EXPECT_EQ (marks.muted, (std::set<int> { 0, 5 }));
    EXPECT_EQ (sel.tracks, std::set<int> { 2 });
    EXPECT_EQ (sel.primary, 2);
    // The note pick on B is dropped by the move, not remapped.
    EXPECT_TRUE (sel.blockEmpty());
    EXPECT_EQ (out.activity, "[ui] A -> slot 3");

    Touch none;
    // Gaps 0 and 1 are the two sides of track 0, so neither changes the order.
    for (int to : { 0, 1 })
        moveTrack (s, none, sel, marks, 0, to);
    moveTrack (s, none, sel, marks, 9, 0);
    EXPECT_FALSE (none.done());
}

TEST (TrackEdits, ReorderSlot)
{
    // Each pair is a lane's top and height; the third stands for a lane that is not shown. The
    // slot depends on lane middles: 30 is above the first middle at 40, 100 is above the second at
    // 120, and 230 is below the last at 200, which gives the end of the list, hidden lane
    // included.
    const std::vector<std::pair<int, int>> lanes { { 0, 80 }, { 80, 80 }, { -1, 0 }, { 160, 80 } };
    EXPECT_EQ (reorderSlot (lanes, 30), 0);
    EXPECT_EQ (reorderSlot (lanes, 100), 1);
    EXPECT_EQ (reorderSlot (lanes, 230), 4);
}

TEST (TrackEdits, DeleteTrackAndBus)
{
    Song s = named ({ "A", "B", "C" });
    s.buses.resize (2);
    s.buses[0].id = "verb";
    s.buses[1].id = "delay";
    s.tracks[0].sends = { { "verb", -6 }, { "delay", -3 } };
    LaneSelection sel;
    sel.selectTrack (2, false);
    // With three tracks the bus keys are 3 for verb and 4 for delay.
    MixMarks marks { { 2, 4 }, { 3 } }; // C muted; delay bus muted; verb bus soloed
    Touch touch;
    deleteTrack (s, touch, sel, marks, 2);
    EXPECT_EQ (sel.primary, 1) << "the primary moves to the new last track";
    // C's own mark goes with it, and with two tracks left the bus keys drop by one: delay from 4
    // to 3, verb from 3 to 2.
    EXPECT_EQ (marks.muted, std::set<int> { 3 });
    EXPECT_EQ (marks.soloed, std::set<int> { 2 });

    // Deleting the bus also removes the sends to it and its solo mark, key 2. The delay bus
    // becomes the first one, so its mute moves from 3 to 2.
    const auto out = deleteBus (s, touch, marks, 0);
    EXPECT_EQ (out.activity, "[ui] bus deleted: verb");
    ASSERT_EQ (s.tracks[0].sends.size(), 1u);
    EXPECT_EQ (s.tracks[0].sends[0].bus, "delay");
    EXPECT_EQ (marks.muted, std::set<int> { 2 });
    EXPECT_TRUE (marks.soloed.empty());

    Song one = named ({ "A" });
    LaneSelection s1;
    s1.selectTrack (0, false);
    MixMarks none;
    deleteTrack (one, touch, s1, none, 0);
    // With no track left the primary is -1.
    EXPECT_EQ (s1.primary, -1);
}

TEST (TrackEdits, DuplicateNamesStayUnique)
{
    struct Case { std::vector<const char*> tracks; int source; const char* copy; };
    // A trailing number is taken off and the first free one from 2 is used: "Bass" skips 2 and 3,
    // and "Lead 7" gives 2, not 8. "808" is all number, so it is kept whole. A name too long for
    // the suffix loses its end: 22 letters plus " 2" make 24.
    const Case cases[] = {
        { { "Bass 2", "Bass 3" }, 0, "Bass 4" },
        { { "808" }, 0, "808 2" },
        { { "Lead 7" }, 0, "Lead 2" },
        { { "abcdefghijklmnopqrstuvwx" }, 0, "abcdefghijklmnopqrstuv 2" },
        { { "abcdefghijklmnopqrstuvwxyz" }, 0, "abcdefghijklmnopqrstuv 2" },
        { { "abcdefghijklmnopqrstuvwx", "abcdefghijklmnopqrstuv 2" }, 0, "abcdefghijklmnopqrstuv 3" },
    };
    for (const auto& c : cases)
    {
        Song s;
        for (auto* n : c.tracks)
            s.tracks.push_back (edits::track (n));
        EXPECT_EQ (duplicateTrackName (s, s.tracks[(size_t) c.source].name), c.copy);
    }

    // A long run of copies never repeats a name, and stays within 24 chars.
    Song s = named ({ "abcdefghijklmnopqrstuvwx" });
    LaneSelection sel;
    MixMarks marks;
    // Enough copies to reach three-digit numbers, whose longer suffix leaves less room for the
    // name itself.
    for (int i = 0; i < 120; ++i)
    {
        Touch t;
        duplicateTrack (s, t, sel, marks, 0);
    }
    juce::StringArray seen;
    for (const auto& t : s.tracks)
    {
        EXPECT_LE (t.name.length(), maxTrackNameChars);
        EXPECT_FALSE (seen.contains (t.name)) << t.name;
        seen.add (t.name);
    }
}

TEST (TrackEdits, DuplicateCopiesTheTrackBelowMutedAndPicked)
{
    Song s = named ({ "A", "B" });
    s.tracks[0].notes = { edits::note (1, 60) };
    LaneSelection sel;
    // A is muted, and key 2 lies just past the two tracks, where bus keys begin. The new track
    // shifts it to 3, and the copy gets A's mute at 1.
    MixMarks marks { { 0, 2 }, {} };
    Touch touch;
    const auto out = duplicateTrack (s, touch, sel, marks, 0);
    EXPECT_EQ (names (s), (juce::StringArray { "A", "A 2", "B" }));
    EXPECT_EQ (s.tracks[1].notes.size(), 1u);
    EXPECT_EQ (marks.muted, (std::set<int> { 0, 1, 3 }));
    EXPECT_EQ (sel.tracks, std::set<int> { 1 });
    EXPECT_EQ (out.activity, "[ui] duplicated A -> A 2");
}

TEST (TrackEdits, RenameRefusesMasterAndTakenNamesAndCutsLongOnes)
{
    Song s = named ({ "Bass", "Keys", "Keys and some more words" });
    struct Case { const char* name; bool ok; const char* result; };
    // The cases run in order on one track, so each result is the name the next starts from. "
    // Master " shows that outer spaces and case do not get round the reserved name. The name
    // ending in ", cut" is longer than 24 and its first 24 characters are exactly the third
    // track's name, so the taken-name check has to come after the cut.
    const Case cases[] = { { "Keys", false, "Bass" }, { "master", false, "Bass" }, { " Master ", false, "Bass" },
                           { "", false, "Bass" }, { "abcdefghijklmnopqrstuvwxy", true, "abcdefghijklmnopqrstuvwx" },
                           { "Keys and some more words, cut", false, "abcdefghijklmnopqrstuvwx" } /* cut to a taken name */,
                           { "Sub", true, "Sub" } };
    for (const auto& c : cases)
    {
        Touch t;
        const auto out = renameTrack (s, t, 0, c.name);
        EXPECT_EQ (t.done(), c.ok) << c.name;
        EXPECT_EQ (out.status.startsWith ("rename refused"), ! c.ok) << c.name;
        EXPECT_EQ (s.tracks[0].name, c.result) << c.name;
    }
    // "master" counts as taken although no track bears it.
    EXPECT_EQ (uniqueTrackName (s, "master"), "master 2");
    EXPECT_EQ (uniqueTrackName (s, "Keys"), "Keys 2");
    EXPECT_EQ (uniqueTrackName (s, "a-very-long-kit-name-from-the-crate"), "a-very-long-kit-name-fro");
}

TEST (TrackEdits, SourcesAndNewTracks)
{
    Song s = named ({ "A" });
    s.lengthBars = 16;
    s.tracks[0].source.preset = "warm";
    s.tracks[0].source.params["cutoff"] = 0.5f;
    Touch touch;
    auto out = assignSource (s, touch, 0, "KITS", "909");
    EXPECT_EQ (s.tracks[0].source.kind, "sample");
    // Changing the source keeps the preset but clears the parameter values set for the old one.
    EXPECT_EQ (s.tracks[0].source.preset, "warm");
    EXPECT_TRUE (s.tracks[0].source.params.empty());
    EXPECT_TRUE (out.fullEngineRebuild);

    LaneSelection sel;
    // Columns are section, requested beat, expected source kind, gain and note start. The beat
    // falls back to its bar line, 37.5 to 36, and is held inside the song: 200 goes to 60, the
    // start of the last of 16 bars, and -3 goes to 0.
    const std::tuple<const char*, double, const char*, double, double> table[] = {
        { "KITS", 37.5, "sample", -8.0, 36.0 }, { "VST3", 200.0, "vst3", -6.0, 60.0 }, { "VOICES", -3.0, "faust", -6.0, 0.0 }
    };
    for (const auto& [section, beat, kind, gain, start] : table)
    {
        Touch t;
        addTrackWithSource (s, t, sel, section, "kit", beat);
        const auto& n = s.tracks.back();
        EXPECT_EQ (n.source.kind, kind);
        EXPECT_EQ (n.gainDb, gain);
        ASSERT_EQ (n.notes.size(), 1u);
        EXPECT_DOUBLE_EQ (n.notes[0].start, start) << section;
        EXPECT_EQ (sel.primary, (int) s.tracks.size() - 1);
    }
    // All three tracks asked for the name "kit", so the later ones were numbered.
    EXPECT_EQ (names (s), (juce::StringArray { "A", "kit", "kit 2", "kit 3" }));
}
