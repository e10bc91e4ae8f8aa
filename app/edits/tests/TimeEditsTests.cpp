/*
 * Checks edits that insert, delete or copy a stretch of time across the whole song. sectionCommand
 * works on a section by its index, while insertBars and deleteBars take a start and a length in
 * beats. Notes and automation are placed in beats, sections and the tempo and meter maps in bars
 * counted from 0, and chords in bars counted from 1, so one edit has to shift them in different
 * units. A Touch passed to each call records whether something was changed, and the returned
 * outcome carries the texts shown or logged.
 */
#include "EditFixture.h"
#include "edits/TimeEdits.h"

#include <gtest/gtest.h>

using namespace veskdaw;
using edits::note;

namespace
{
// One track with three notes, sections intro at bar 0 and verse at bar 2,
// 8 bars of 4/4.
Song shaped()
{
    Song s = edits::song (1);
    // Only the first note has a chance below 1, which lets the duplicate test see that its copy is
    // reset.
    s.tracks[0].notes = { note (0, 36, 0.5, 1.0, 0.4), note (4, 38), note (8, 40) };
    s.sections = { { "intro", 0 }, { "verse", 2 } };
    s.lengthBars = 8;
    return s;
}

bool hasNote (const Song& s, double start, int pitch)
{
    // Starts are compared with a tolerance because shifting them can leave rounding errors.
    for (const auto& n : s.tracks[0].notes)
        if (std::abs (n.start - start) < 1e-6 && n.pitch == pitch)
            return true;
    return false;
}
} // namespace

TEST (TimeEdits, DuplicateSectionCopiesContentAndRipplesTheRest)
{
    Song s = shaped();
    s.chords = { { 1, 9, 1, "Am" }, { 2, 5, 1, "F" }, { 3, 0, 1, "C" } }; // intro: Am F; verse: C
    Touch touch;
    const auto out = sectionCommand (s, touch, "duplicate", 0);
    // The intro runs from bar 0 to the verse at bar 2, so its copy adds 8 beats to the song's 32.
    EXPECT_DOUBLE_EQ (s.totalBeats(), 40.0);
    // The copy carries the intro's chords; the verse's chord moves on.
    juce::StringArray chords;
    for (const auto& c : s.chords)
        chords.add (c.symbol + "@" + juce::String (c.bar));
    EXPECT_EQ (chords.joinIntoString (" "), "Am@1 F@2 Am@3 F@4 C@5");
    ASSERT_EQ (s.sections.size(), 3u);
    EXPECT_EQ (s.sections[1].name, "intro");
    EXPECT_DOUBLE_EQ (s.sections[1].startBar, 2.0);
    EXPECT_DOUBLE_EQ (s.sections[2].startBar, 4.0);
    // The intro's notes at 0 and 4 are copied to 8 and 12, and the verse's note moves from 8 to
    // 16.
    EXPECT_TRUE (hasNote (s, 8, 36));
    EXPECT_TRUE (hasNote (s, 12, 38));
    EXPECT_TRUE (hasNote (s, 16, 40));
    for (const auto& n : s.tracks[0].notes)
    {
        // After the ripple the one note left at beat 8 is the copy of the note whose chance was
        // 0.4.
        if (n.start == 8)
        {
            EXPECT_EQ (n.chance, 1.0) << "copies sound every time";
        }
    }
    EXPECT_EQ (out.status, "duplicated section 'intro' (2 bars)");
    EXPECT_EQ (out.tool, "hand.duplicate_section");
    // Texts count bars from 1: the copy starts at beat 8, which is bar 2 from 0 and so reads as
    // bar 3.
    EXPECT_EQ (out.summary, "duplicated 2 bars at bar 3");
    EXPECT_EQ (out.tracks, juce::StringArray { "*" });

    // Deleting those 8 beats brings the later notes back.
    const auto del = deleteBars (s, touch, 8.0, 8.0);
    EXPECT_DOUBLE_EQ (s.totalBeats(), 32.0);
    EXPECT_TRUE (hasNote (s, 8, 40));
    EXPECT_EQ (del.summary, "deleted 2 bars at bar 3");
}

TEST (TimeEdits, EverythingOnTheTimeLineMovesWithTheMusic)
{
    Song s = edits::song (1);
    // The first note starts before the cut at 32 but sounds until 35.5, so it tests that an insert
    // neither splits nor moves it.
    s.tracks[0].notes = { note (31.5, 60, 4.0), note (40, 62) };
    s.tracks[0].automation = { { "gain", { { 10, 0.1 }, { 40, 0.9 } } } };
    s.automation = { { "master", { { 36, 0.5 } } } };
    s.tempoMap = { { 0, 120 }, { 10, 90 } };
    s.meterMap = { { 0, 4, 4 }, { 16, 3, 4 } };
    s.chords = { { 1, 0, 1, "C" }, { 11, 7, 1, "G" } }; // bars 0 and 10, 0-based
    Touch touch;
    // Opens 16 beats at beat 32. Positions in beats from there on gain 16 (40 to 56, 36 to 52).
    // Positions in bars gain 4, because the music is in 4/4 up to bar 16: tempo 10 to 14, meter 16
    // to 20, chord 11 to 15.
    insertBars (s, touch, 32.0, 16.0, -1.0, {});
    EXPECT_DOUBLE_EQ (s.tracks[0].notes[0].start, 31.5) << "material before the cut stays whole";
    EXPECT_DOUBLE_EQ (s.tracks[0].notes[0].len, 4.0);
    EXPECT_DOUBLE_EQ (s.tracks[0].notes[1].start, 56.0);
    EXPECT_DOUBLE_EQ (s.tracks[0].automation[0].points[1].beat, 56.0);
    EXPECT_DOUBLE_EQ (s.automation[0].points[0].beat, 52.0);
    EXPECT_DOUBLE_EQ (s.tempoMap[1].bar, 14.0);
    EXPECT_DOUBLE_EQ (s.meterMap[1].bar, 20.0) << "the meter change follows its music";
    EXPECT_DOUBLE_EQ (s.chords[0].bar, 1.0);
    EXPECT_DOUBLE_EQ (s.chords[1].bar, 15.0);
    EXPECT_DOUBLE_EQ (s.lengthBars, 20.0);

    // Deleting the same stretch undoes the insert, so the moved items return to their first
    // places.
    deleteBars (s, touch, 32.0, 16.0);
    EXPECT_DOUBLE_EQ (s.tracks[0].notes[1].start, 40.0);
    EXPECT_DOUBLE_EQ (s.automation[0].points[0].beat, 36.0);
    EXPECT_DOUBLE_EQ (s.meterMap[1].bar, 16.0);
    EXPECT_DOUBLE_EQ (s.chords[1].bar, 11.0);
    EXPECT_DOUBLE_EQ (s.tempoMap[1].bar, 10.0);
    EXPECT_DOUBLE_EQ (s.lengthBars, 16.0);
}

TEST (TimeEdits, DeleteEdgesAndRefusals)
{
    Song s = edits::song (1);
    s.tracks[0].notes = { note (8.0 - 5e-7, 60), note (4, 61) };
    Touch touch;
    // Cuts beats 4 to 8. The note exactly at 4 is removed; the one a hair before 8 is treated as
    // standing on the end, so it survives and moves back by 4.
    deleteBars (s, touch, 4.0, 4.0);
    ASSERT_EQ (s.tracks[0].notes.size(), 1u);
    EXPECT_NEAR (s.tracks[0].notes[0].start, 4.0 - 5e-7, 1e-9) << "a start just before the end counts as after";

    deleteBars (s, touch, 0.0, s.totalBeats());
    // A song cannot be emptied of time: one bar remains.
    EXPECT_DOUBLE_EQ (s.lengthBars, 1.0);

    Touch untouched;
    Song t = shaped();
    // Refused calls must leave the Touch unmarked: an unknown command, a section index past the
    // two that exist, an insert of no beats and a delete of negative length.
    for (const juce::String cmd : { "explode", "duplicate" })
        sectionCommand (t, untouched, cmd, 5);
    insertBars (t, untouched, 0, 0, -1, {});
    deleteBars (t, untouched, 0, -1);
    EXPECT_FALSE (untouched.done());
}

TEST (TimeEdits, InsertBeforeAndRemoveMarker)
{
    Song s = shaped();
    s.sections = { { "intro", 0 }, { "mid", 2.5 } };
    Touch touch;
    auto out = sectionCommand (s, touch, "insert_before", 1);
    EXPECT_EQ (out.status, "inserted 4 bars before 'mid'");
    // The gap really opened is 4.5 bars, which carries the marker from 2.5 to the bar line at 7.
    // The status says 4, while the summary gives the true size, and the place as 3.5 because it
    // counts from 1.
    EXPECT_EQ (out.summary, "inserted 4.5 bars at bar 3.5");
    EXPECT_DOUBLE_EQ (s.sections[1].startBar, 7.0);

    out = sectionCommand (s, touch, "remove_marker", 0);
    EXPECT_EQ (s.sections.size(), 1u);
    EXPECT_EQ (out.summary, "removed marker 'intro'");
    // Only the marker goes and the music stays where it was, so the lanes need no rebuild.
    EXPECT_FALSE (out.rebuildLanes);
}
