/*
 * Checks the rules behind the lane list: which lanes a song and a take produce, the snap grid, row
 * heights and where section lines fall. For the list, diffSongs compares the live song with the
 * take, a TakeView passes both results on by pointer, and planLanes returns the lanes in display
 * order. Lane heights live in a map that is saved as JSON, and loading gives an empty map for any
 * text it can't use. Only the height test touches the disk, in a temporary folder it deletes at
 * the end.
 */
#include "arrange/LaneModel.h"

#include <gtest/gtest.h>

namespace
{
veskdaw::Song songWith (std::initializer_list<const char*> names, std::initializer_list<const char*> buses = {})
{
    veskdaw::Song s;
    for (auto* n : names)
    {
        veskdaw::SongTrack t;
        t.name = n;
        s.tracks.push_back (t);
    }
    for (auto* b : buses)
    {
        veskdaw::SongBus bus;
        bus.id = b;
        bus.gainDb = -3.0;
        s.buses.push_back (bus);
    }
    return s;
}

// Writes a lane as kind, name, lane number, diff index and an "r" if read-only. "O:Pad#-1d3r" is a
// lane found only in the take, with no lane number, diff entry 3, read-only.
juce::String describe (const std::vector<LaneSpec>& lanes)
{
    juce::StringArray parts;
    for (const auto& l : lanes)
    {
        const char* k = l.kind == LaneKind::track ? "T" : l.kind == LaneKind::takeOnly ? "O" : "B";
        parts.add (juce::String (k) + ":" + l.name + "#" + juce::String (l.laneNumber) + "d" + juce::String (l.diffIndex)
                   + (l.readOnly ? "r" : ""));
    }
    return parts.joinIntoString (" ");
}
} // namespace

TEST (LaneModel, LaneListsForTakeStates)
{
    const auto live = songWith ({ "Bass", "Keys", "Lead" }, { "verb" });
    auto take = songWith ({ "Bass", "Keys", "Lead", "Pad", "Arp" });
    take.lengthBars = 8;
    const auto diff = diffSongs (live, take);
    const auto shorter = songWith ({ "Bass" });
    const auto shortDiff = diffSongs (live, shorter);

    struct Case { const char* what; TakeView view; const char* want; };
    // While a take is pending or streaming, its extra tracks appear as read-only lanes without a
    // number. When auditioned, its tracks become normal lanes numbered 0 to 4, all read-only. With
    // fewer tracks in the take, Keys and Lead stay and keep their diff entries. The bus follows
    // the three live tracks as number 3 in every case and never has a diff entry.
    const Case cases[] = {
        { "no take", {}, "T:Bass#0d-1 T:Keys#1d-1 T:Lead#2d-1 B:bus:verb#3d-1" },
        { "pending", { &take, &diff, true, false, false },
          "T:Bass#0d0 T:Keys#1d1 T:Lead#2d2 O:Pad#-1d3r O:Arp#-1d4r B:bus:verb#3d-1" },
        { "streaming", { &take, &diff, false, true, false },
          "T:Bass#0d0 T:Keys#1d1 T:Lead#2d2 O:Pad#-1d3r O:Arp#-1d4r B:bus:verb#3d-1" },
        { "auditioned", { &take, &diff, true, false, true },
          "T:Bass#0d0r T:Keys#1d1r T:Lead#2d2r T:Pad#3d3r T:Arp#4d4r B:bus:verb#3d-1" },
        { "fewer tracks", { &shorter, &shortDiff, true, false, false },
          "T:Bass#0d0 T:Keys#1d1 T:Lead#2d2 B:bus:verb#3d-1" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (describe (planLanes (live, c.view)), c.want) << c.what;

    EXPECT_DOUBLE_EQ (viewTotalBeats (live, {}), 16.0);
    // The longer take sets the length: 8 bars of 4 beats are 32.
    EXPECT_DOUBLE_EQ (viewTotalBeats (live, { &take, &diff, true, false, false }), 32.0);

    const auto bus = busTrack (live.buses[0]);
    EXPECT_EQ (bus.source.kind, "bus");
    EXPECT_EQ (bus.name, "bus:verb");
    EXPECT_DOUBLE_EQ (bus.gainDb, -3.0);
}

TEST (LaneModel, SnapGrid)
{
    // Ids 0 and 1 turn snapping off, and 7, past the finest grid, still gives 0.125.
    const std::pair<int, double> table[] = { { 0, 0.0 }, { 1, 0.0 }, { 2, 4.0 }, { 3, 1.0 },
                                             { 4, 0.5 }, { 5, 0.25 }, { 6, 0.125 }, { 7, 0.125 } };
    for (auto [id, beats] : table)
        EXPECT_DOUBLE_EQ (laneSnapBeats (id), beats) << id;
    EXPECT_DOUBLE_EQ (snapBeat (1.125, 0.25), 1.25); // half away from zero
    EXPECT_DOUBLE_EQ (snapBeat (-1.125, 0.25), -1.25);
    // A grid of 0 returns the beat unchanged.
    EXPECT_DOUBLE_EQ (snapBeat (1.13, 0.0), 1.13);
}

TEST (LaneModel, HeightsAreClampedStoredSortedAndForgotten)
{
    LaneHeights h;
    setLaneHeight (h, "lead", 5);
    setLaneHeight (h, "Bass", 64);
    setLaneHeight (h, "bus:verb", 1000);
    EXPECT_EQ (h["lead"], 22);
    EXPECT_EQ (h["bus:verb"], 320);
    // Height 0 is not raised to the minimum of 22; it removes the entry.
    setLaneHeight (h, "lead", 0);
    // Uses count because operator[] would insert "lead" again and it would then show up in the
    // JSON below.
    EXPECT_EQ (h.count ("lead"), 0u);
    EXPECT_EQ (laneHeightsJson (h), "{\"Bass\": 64, \"bus:verb\": 320}");

    // createTempFile only picks an unused name and creates nothing, so saving has to create this
    // folder and the one inside it.
    const auto dir = juce::File::createTempFile ("lanes");
    const auto file = dir.getChildFile ("veskdaw/lane_heights.json");
    ASSERT_TRUE (saveLaneHeights (file, h));
    EXPECT_EQ (loadLaneHeights (file), h);
    // Valid JSON, but a list and not an object, so it is refused just like the broken text and the
    // missing file below.
    file.replaceWithText ("[1, 2]");
    EXPECT_TRUE (loadLaneHeights (file).empty());
    file.replaceWithText ("{not json");
    EXPECT_TRUE (loadLaneHeights (file).empty());
    EXPECT_TRUE (loadLaneHeights (dir.getChildFile ("missing.json")).empty());
    dir.deleteRecursively();
}

TEST (LaneModel, AutomaticRowHeight)
{
    struct Case { int area, groups, lanes; float scale; int want; };
    // The area left after the group bars is divided by the lanes, held to 22..100, then scaled and
    // held to 18..320. With 100 lanes at 0.55, 600 / 100 = 6 becomes 22, then 12.1, then 18. With
    // two bars, (600 - 40) / 10 = 56.
    const Case cases[] = {
        { 600, 0, 10, 1.0f, 60 },
        { 600, 0, 2, 1.0f, 100 },   // at most 100
        { 600, 0, 100, 1.0f, 22 },  // at least 22
        { 600, 0, 0, 1.0f, 60 },    // no lanes
        { 600, 2, 10, 1.0f, 56 },   // group bars take 20 px each
        { 600, 0, 100, 0.55f, 18 }, // scaled, not below 18
        { 600, 0, 2, 3.2f, 320 },   // not above 320
    };
    for (const auto& c : cases)
        EXPECT_EQ (autoRowHeight (c.area, c.groups, c.lanes, c.scale), c.want) << c.area << "/" << c.lanes;
}

TEST (LaneModel, SectionBeatsSkipBarZero)
{
    veskdaw::Song s;
    // In 3/4 a bar has 3 beats, so bars 2 and 4 lie at beats 6 and 12.
    s.meterMap = { { 0.0, 3, 4 } };
    s.sections = { { "intro", 0.0 }, { "verse", 2.0 }, { "chorus", 4.0 } };
    EXPECT_EQ (sectionBeats (s), (std::vector<double> { 6.0, 12.0 }));
}

TEST (LaneModel, DeeplyNestedLaneHeightsGiveNone)
{
    // A parser that calls itself for every bracket would run out of stack at this depth, so the
    // text has to be refused without going that deep.
    EXPECT_TRUE (parseLaneHeights ("{\"Bass\": " + juce::String::repeatedString ("[", 200000)).empty());
    EXPECT_EQ (parseLaneHeights ("{\"Bass\": 40}").size(), 1u);
}
