// The agent view's demonstration take.

#include "diagnostics/SnapshotViews.h"

#include <gtest/gtest.h>

using namespace veskdaw;

namespace
{
SongNote note (double start, double len, int pitch)
{
    SongNote n;
    n.start = start;
    n.len = len;
    n.pitch = pitch;
    return n;
}
} // namespace

TEST (DemonstrationTake, CopiesTheFirstSixNotesOfTwoTracksASixteenthLaterInsideTheSong)
{
    Song song;
    song.lengthBars = 4; // 16 beats
    song.tracks.resize (4);
    song.tracks[0].name = "pad"; // no notes
    // Ten notes on beats 0 to 9 with pitches 40 to 49, so a copy can be told by its pitch and only
    // the first six should be taken.
    for (int i = 0; i < 10; ++i)
        song.tracks[1].notes.push_back (note (i, 0.5, 40 + i));
    // Moved a sixteenth later, this note would start at 15.75 and end at 16.25, past the 16 beats.
    // Its copy is held back to 16 - 0.5 = 15.5.
    song.tracks[1].notes[3] = note (15.5, 0.5, 99); // would end past the song
    for (int i = 0; i < 3; ++i)
        song.tracks[2].notes.push_back (note (i * 2, 1.0, 60 + i));
    song.tracks[3].notes.push_back (note (0, 1, 70));

    const auto take = demonstrationTake (song);
    ASSERT_EQ (take.tracks.size(), 4u);
    EXPECT_EQ (take.tracks[0].notes.size(), 0u);
    // The copies follow the ten originals, so indices 10 to 15 belong to notes 0 to 5, and index
    // 13 is the copy of note 3.
    ASSERT_EQ (take.tracks[1].notes.size(), 16u);
    // A track with fewer than six notes has all of them copied: 3 + 3 = 6. The empty track before
    // does not use up one of the two places.
    EXPECT_EQ (take.tracks[2].notes.size(), 6u);
    EXPECT_EQ (take.tracks[3].notes.size(), 1u) << "only two tracks grow";
    EXPECT_DOUBLE_EQ (take.tracks[1].notes[10].start, 0.25);
    EXPECT_EQ (take.tracks[1].notes[10].pitch, 40);
    EXPECT_DOUBLE_EQ (take.tracks[1].notes[13].start, 15.5) << "ends exactly at the song's end";
    EXPECT_DOUBLE_EQ (take.tracks[2].notes[5].start, 4.25);

    // The cutoff lane on the first track with notes only.
    ASSERT_EQ (take.tracks[1].automation.size(), 1u);
    EXPECT_EQ (take.tracks[1].automation[0].target, "fx[0].cutoff");
    ASSERT_EQ (take.tracks[1].automation[0].points.size(), 4u);
    EXPECT_DOUBLE_EQ (take.tracks[1].automation[0].points[2].v, 900.0);
    EXPECT_DOUBLE_EQ (take.tracks[1].automation[0].points[2].curve, -0.4);
    EXPECT_TRUE (take.tracks[2].automation.empty());
    // The song itself is untouched.
    EXPECT_EQ (song.tracks[1].notes.size(), 10u);
    EXPECT_TRUE (song.tracks[1].automation.empty());

    Song empty;
    EXPECT_TRUE (demonstrationTake (empty).tracks.empty());
}
