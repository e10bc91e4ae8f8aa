#include "pianoroll/RollModel.h"

#include <gtest/gtest.h>

using namespace veskdaw::roll;

namespace
{
veskdaw::SongNote note (double start, double len, int pitch)
{
    veskdaw::SongNote n;
    n.start = start;
    n.len = len;
    n.pitch = pitch;
    return n;
}

Geometry normalGeometry (int w, int h, int rows, double total)
{
    Geometry g;
    g.bounds = { 0, 0, w, h };
    g.rowCount = rows;
    g.totalBeats = total;
    return g;
}
} // namespace

TEST (RollRows, EachLayoutOfAnEmptyTrack)
{
    const KeyScale none;
    const std::vector<veskdaw::SongNote> empty;
    EXPECT_EQ (buildRows (empty, nullptr, Layout::drumRows, false, none), std::vector<int> ({ 60 }));
    const auto compact = buildRows (empty, nullptr, Layout::compact, false, none);
    ASSERT_EQ (compact.size(), 13u);
    EXPECT_EQ (compact.front(), 66);
    EXPECT_EQ (compact.back(), 54);
    const auto normal = buildRows (empty, nullptr, Layout::normal, false, none);
    ASSERT_EQ (normal.size(), 128u);
    EXPECT_EQ (normal.front(), 127);
    EXPECT_EQ (normal.back(), 0);
}

TEST (RollRows, DrumAndCompactRowsFollowNotesAndGhosts)
{
    const KeyScale none;
    TrackDiff diff;
    diff.added = { note (0, 1, 42) };
    const std::vector<veskdaw::SongNote> notes { note (0, 1, 36), note (1, 1, 38), note (2, 1, 36) };
    EXPECT_EQ (buildRows (notes, &diff, Layout::drumRows, false, none), std::vector<int> ({ 42, 38, 36 }));
    const auto compact = buildRows (notes, nullptr, Layout::compact, false, none);
    EXPECT_EQ (compact.front(), 44);
    EXPECT_EQ (compact.back(), 30);
    // Padding stops at the MIDI range.
    const auto high = buildRows ({ note (0, 1, 125) }, nullptr, Layout::compact, false, none);
    EXPECT_EQ (high.front(), 127);
}

TEST (RollRows, FoldKeepsInKeyPitchesAndUsedOnes)
{
    const auto cMajor = scaleOfKey ("C");
    const auto rows = buildRows ({ note (0, 1, 61), note (1, 1, 60) }, nullptr, Layout::normal, true, cMajor);
    auto has = [&rows] (int p) { return std::find (rows.begin(), rows.end(), p) != rows.end(); };
    EXPECT_TRUE (has (61));
    for (int p : { 63, 66, 68, 70 })
        EXPECT_FALSE (has (p)) << p;
    EXPECT_TRUE (has (62));
    // 61 has its own row and 60 the row right below it.
    EXPECT_EQ (rowOfPitch (rows, 60), rowOfPitch (rows, 61) + 1);
    // A pitch folded away shares the row below it.
    EXPECT_EQ (rowOfPitch (rows, 63), rowOfPitch (rows, 62));
    // Fold with a key that does not parse shows every pitch.
    EXPECT_EQ (buildRows ({}, nullptr, Layout::normal, true, scaleOfKey ("xyz")).size(), 128u);
}

TEST (RollRows, RowOfPitchOutsideTheRows)
{
    const std::vector<int> rows { 66, 65, 64 };
    EXPECT_EQ (rowOfPitch (rows, 67), -1);
    EXPECT_EQ (rowOfPitch (rows, 63), -1);
    EXPECT_EQ (rowOfPitch (rows, 66), 0);
    EXPECT_EQ (rowOfPitch (rows, 64), 2);
    EXPECT_EQ (rowOfPitch ({}, 60), -1);
}

TEST (RollKey, ScalesOfKeyTexts)
{
    struct Case
    {
        const char* text;
        bool valid;
        int root;
        std::vector<int> classes;
    };
    const Case cases[] = {
        { "Bb major", true, 10, { 10, 0, 2, 3, 5, 7, 9 } },
        { "Am", true, 9, { 9, 11, 0, 2, 4, 5, 7 } },
        { "a min", true, 9, { 9, 11, 0, 2, 4, 5, 7 } },
        { "C lydian", true, 0, { 0, 2, 4, 5, 7, 9, 11 } },
        { "Cmaj", true, 0, { 0, 2, 4, 5, 7, 9, 11 } },
        { "F#m", true, 6, { 6, 8, 9, 11, 1, 2, 4 } },
        { "X", false, 0, {} },
        { "  ", false, 0, {} },
    };
    for (const auto& c : cases)
    {
        const auto k = scaleOfKey (c.text);
        EXPECT_EQ (k.valid, c.valid) << c.text;
        if (! c.valid)
            continue;
        EXPECT_EQ (k.root, c.root) << c.text;
        int count = 0;
        for (int pc = 0; pc < 12; ++pc)
            count += k.mask[(size_t) pc] ? 1 : 0;
        EXPECT_EQ (count, 7) << c.text;
        for (int pc : c.classes)
            EXPECT_TRUE (k.mask[(size_t) pc]) << c.text << " " << pc;
    }
}

TEST (RollGeometry, StripsOfEachLayout)
{
    Geometry g = normalGeometry (700, 400, 128, 32);
    EXPECT_EQ (g.gridArea(), juce::Rectangle<int> (52, 0, 636, 336));
    EXPECT_EQ (g.pitchNavBand(), juce::Rectangle<int> (688, 0, 12, 336));
    g.layout = Layout::compact;
    g.cardMode = true;
    EXPECT_EQ (g.gridArea(), juce::Rectangle<int> (14, 0, 686, 376));
    g.bounds = { 0, 0, 300, 149 };
    EXPECT_EQ (g.gridArea().getHeight(), 149); // no velocity lane below 150
    g.layout = Layout::drumRows;
    EXPECT_EQ (g.gridArea().getX(), 6);
    g.cardMode = false;
    EXPECT_EQ (g.gridArea().getX(), 52);
    // A component smaller than the strips leaves no grid.
    Geometry tiny = normalGeometry (40, 30, 128, 32);
    EXPECT_TRUE (tiny.gridArea().isEmpty());
}

TEST (RollGeometry, HorizontalZoomTable)
{
    struct Case
    {
        double total, zoom, ppb;
    };
    // grid width 640 (700 less the 52 keys and the 12 band... plus 4 spare)
    const Case cases[] = {
        { 32, 0, 20 },     // fit
        { 256, 0, 10 },    // at most 64 beats in the fit view
        { 32, 5, 20 },     // a user zoom never goes out past the song
        { 32, 40, 40 },    // but can go in
    };
    for (const auto& c : cases)
    {
        Geometry g = normalGeometry (704, 400, 128, c.total);
        ASSERT_EQ (g.gridArea().getWidth(), 640);
        g.zoomPpb = c.zoom;
        EXPECT_DOUBLE_EQ (g.effPpb(), c.ppb) << c.total << " " << c.zoom;
    }
    Geometry g = normalGeometry (704, 400, 128, 32);
    g.viewStart = 4;
    EXPECT_DOUBLE_EQ (g.xOf (5), 52 + 20);
    EXPECT_DOUBLE_EQ (g.beatOfX (52 + 30), 5.5);
    // The roll's mapping is the lanes' mapping.
    const auto map = g.timeline();
    EXPECT_DOUBLE_EQ (map.xOfBeat (7.25), g.xOf (7.25));
    EXPECT_DOUBLE_EQ (map.lastVisibleBeat(), g.viewEnd());
}

TEST (RollGeometry, RowsScrollAndNoteRects)
{
    Geometry g = normalGeometry (704, 400, 128, 32);
    g.rowHeight = 50; // used clamped to 40
    EXPECT_DOUBLE_EQ (g.rowH(), 40);
    g.rowHeight = 10;
    EXPECT_DOUBLE_EQ (g.maxScrollY(), 1280 - 336);
    g.scrollY = 600;
    EXPECT_EQ (g.rowAtY (5), 60);
    double raw = 0;
    EXPECT_EQ (g.rowAtY (-5000, &raw), 0);
    EXPECT_LT (raw, 0);
    EXPECT_EQ (g.visibleRows(), juce::Range<int> (60, 93));

    const auto rows = buildRows ({}, nullptr, Layout::normal, false, {});
    // Pitch 67 is row 60: top of the grid.
    const auto r = g.noteRect (note (1, 0.5, 67), rows);
    EXPECT_EQ (r, juce::Rectangle<float> (72, 1.5f, 9, 7));
    EXPECT_TRUE (g.noteRect (note (1, 0.5, 100), rows).isEmpty()); // scrolled away
    EXPECT_TRUE (g.noteRect (note (40, 1, 67), rows).isEmpty());   // after the view
    // Compact rows stretch over the grid.
    Geometry c = g;
    c.layout = Layout::compact;
    c.rowCount = 13;
    c.bounds = { 0, 0, 300, 130 };
    EXPECT_DOUBLE_EQ (c.rowH(), 10);
    EXPECT_DOUBLE_EQ (c.maxScrollY(), 0);
    EXPECT_DOUBLE_EQ (c.rowTop (2), 20); // scrollY is ignored outside the normal layout
}

TEST (RollGeometry, NoteHitsAndEdgeZones)
{
    Geometry g = normalGeometry (704, 400, 128, 32); // 20 px per beat
    g.rowHeight = 10;
    g.scrollY = 600;
    const auto rows = buildRows ({}, nullptr, Layout::normal, false, {});
    // 0.65 beats = 12 px wide: never an edge. 0.85 beats = 16 px: end edge on the last 6 px.
    const std::vector<veskdaw::SongNote> notes { note (0, 0.65, 67), note (2, 0.85, 67), note (4, 2, 67) };
    bool end = true, start = true;
    EXPECT_EQ (noteAt (g, rows, notes, { 52 + 11, 4 }, end, &start), 0);
    EXPECT_FALSE (end);
    EXPECT_FALSE (start);
    EXPECT_EQ (noteAt (g, rows, notes, { 92 + 10, 4 }, end, &start), 1);
    EXPECT_TRUE (end);
    EXPECT_EQ (noteAt (g, rows, notes, { 92 + 9, 4 }, end, &start), 1);
    EXPECT_FALSE (end);
    EXPECT_FALSE (start); // no start edge under 20 px
    // 2 beats = 39 px: start edge clamp(9.75, 5, 9) = 9 px.
    EXPECT_EQ (noteAt (g, rows, notes, { 132 + 8, 4 }, end, &start), 2);
    EXPECT_TRUE (start);
    EXPECT_EQ (noteAt (g, rows, notes, { 132 + 9, 4 }, end, &start), 2);
    EXPECT_FALSE (start);
    EXPECT_EQ (noteAt (g, rows, notes, { 52 + 11, 14 }, end, &start), -1); // the row below
    // The note drawn last wins where two overlap.
    const std::vector<veskdaw::SongNote> stacked { note (0, 1, 67), note (0, 1, 67) };
    EXPECT_EQ (noteAt (g, rows, stacked, { 55, 4 }, end, &start), 1);

    TrackDiff diff;
    diff.added = { note (8, 1, 66), note (8, 1, 67) };
    EXPECT_EQ (ghostAt (g, rows, &diff, { 52 + 165, 5 }), 1);
    EXPECT_EQ (ghostAt (g, rows, &diff, { 52 + 165, 15 }), 0);
    EXPECT_EQ (ghostAt (g, rows, nullptr, { 52 + 165, 5 }), -1);
}

// A take's track opened read-only follows the take while it streams, and
// the notes the review holds back show as dropped.
TEST (RollTakeCopy, CopiesFollowsAndHeldBackNotes)
{
    veskdaw::Song take;
    take.bpm = 97.0;
    take.key = "Dm";
    take.lengthBars = 12.0;
    take.tracks.resize (2);
    take.tracks[0].name = "drums";
    take.tracks[1].name = "bass";
    take.tracks[1].notes = { note (0, 1, 40) };

    EXPECT_TRUE (takeTrackCopy (take, 2).tracks.empty());
    EXPECT_TRUE (takeTrackCopy (take, -1).tracks.empty());
    auto copy = takeTrackCopy (take, 1);
    ASSERT_EQ (copy.tracks.size(), 1u);
    EXPECT_EQ (copy.tracks[0].name, "bass");
    EXPECT_EQ (copy.key, "Dm");
    EXPECT_DOUBLE_EQ (copy.bpm, 97.0);
    EXPECT_DOUBLE_EQ (copy.lengthBars, 12.0);

    take.bpm = 120.0;
    take.lengthBars = 16.0;
    take.tracks[1].notes.push_back (note (2, 1, 43));
    ASSERT_TRUE (followTakeTrack (copy, take));
    EXPECT_EQ (copy.tracks[0].notes.size(), 2u);
    EXPECT_DOUBLE_EQ (copy.bpm, 120.0);
    EXPECT_DOUBLE_EQ (copy.lengthBars, 16.0);
    take.tracks.pop_back();
    EXPECT_FALSE (followTakeTrack (copy, take));
    EXPECT_EQ (copy.tracks[0].notes.size(), 2u);

    veskdaw::PendingTake pending;
    pending.takeSong.tracks.resize (1);
    pending.takeSong.tracks[0].name = "keys";
    TrackDiff entry;
    entry.takeIndex = 0;
    entry.added = { note (0, 1, 60), note (1, 1, 62), note (2, 1, 64) };
    EXPECT_TRUE (heldBackGhosts (pending, &entry).empty());
    pending.heldBackHunks["keys"] = { noteKey (entry.added[2]), noteKey (entry.added[0]) };
    EXPECT_EQ (heldBackGhosts (pending, &entry), std::set<unsigned> ({ 0, 2 }));
    EXPECT_TRUE (heldBackGhosts (pending, nullptr).empty());
    entry.takeIndex = 5; // a track the take no longer has holds nothing back
    EXPECT_TRUE (heldBackGhosts (pending, &entry).empty());
}
