/*
 * Runs the block edits on small in-memory songs and checks the notes and clips that result, the
 * selection left behind and the wording of the outcome. Each test fills the song and a
 * LaneSelection of per-track index sets, calls one edit, then reads both back. Edits that change
 * the song go through a Touch, whose callback counts snapshots, so a test can also tell that
 * nothing was changed. Copy and paste meet in a BlockClipboard, where times are relative and
 * become song beats at paste.
 */
#include "EditFixture.h"
#include "edits/BlockEdits.h"

#include <gtest/gtest.h>

using namespace veskdaw;
using edits::note;

namespace
{
// googletest builds a fresh fixture for each test, so songs, selections and the snapshot count
// never carry over. The Touch callback captures this, so the fixture must stay where it was built.
struct Block : ::testing::Test
{
    Song s = edits::song (3);
    LaneSelection sel;
    int snapshots = 0;
    Touch touch { [this] { ++snapshots; } };
};
} // namespace

TEST_F (Block, MoveCarriesNotesAcrossLanesAndClipsInTime)
{
    s.tracks[0].notes = { note (1, 60), note (2, 62), note (3, 64) };
    s.tracks[1].source.kind = "audio";
    s.tracks[1].audioClips = { edits::clip ("a.wav", 4, 4) };
    sel.notes[0] = { 0, 2 };
    sel.clips[1] = { 0 };
    // Two beats later and one lane down. The unselected note at beat 2 stays behind, while those
    // at 1 and 3 arrive at 3 and 5. Notes and a clip change together, yet only one snapshot is
    // taken.
    const auto out = commitBlockMove (s, touch, sel, 2.0, 1, false);
    EXPECT_EQ (snapshots, 1);
    ASSERT_EQ (s.tracks[0].notes.size(), 1u);
    EXPECT_EQ (s.tracks[0].notes[0].pitch, 62);
    ASSERT_EQ (s.tracks[1].notes.size(), 2u);
    EXPECT_DOUBLE_EQ (s.tracks[1].notes[0].start, 3.0);
    EXPECT_DOUBLE_EQ (s.tracks[1].notes[1].start, 5.0);
    EXPECT_DOUBLE_EQ (s.tracks[1].audioClips[0].startBeat, 6.0); // the clip stays on its track
    // The selection follows the block: its notes are now 0 and 1 of track 1, which held none
    // before. Left on the old indexes, the next edit would hit the wrong notes.
    EXPECT_EQ (sel.notes, (std::map<int, std::set<unsigned>> { { 1, { 0, 1 } } }));
    EXPECT_EQ (sel.clips, (std::map<int, std::set<int>> { { 1, { 0 } } }));
    EXPECT_EQ (out.status, "THE BLOCK: 2 notes + 1 clip moved 2.00 beats down 1 lane");
    EXPECT_EQ (out.tool, "hand.block_move");
    EXPECT_EQ (out.summary, "2 notes + 1 clip moved (dBeats 2.00, dLane 1)");
    EXPECT_EQ (out.tracks, (juce::StringArray { "A", "B" }));
}

TEST_F (Block, MoveClampsToTheSongAndTheLastLane)
{
    struct Case { double d; int lanes; double start; int track; };
    // The song is 16 bars of 4 beats, so starts are held between 0 and 64 - 0.05, which keeps a
    // moved note inside the song. Lanes stop at the ends too: 5 down from track 0 of three gives
    // track 2, and 4 up stays on track 0.
    const Case cases[] = { { -10.0, 0, 0.0, 0 }, { 100.0, 0, 64.0 - 0.05, 0 }, { 0.5, 5, 1.5, 2 }, { 0.0, -4, 1.0, 0 } };
    for (const auto& c : cases)
    {
        Song t = edits::song (3);
        t.tracks[0].notes = { note (1, 60) };
        LaneSelection one;
        one.notes[0] = { 0 };
        Touch none;
        commitBlockMove (t, none, one, c.d, c.lanes, false);
        ASSERT_EQ (t.tracks[(size_t) c.track].notes.size(), 1u) << c.d << " " << c.lanes;
        EXPECT_NEAR (t.tracks[(size_t) c.track].notes[0].start, c.start, 1e-9);
    }
}

TEST_F (Block, CloneInPlaceStacksCopiesThatBecomeTheBlock)
{
    s.tracks[0].notes = { note (1, 60) };
    sel.notes[0] = { 0 };
    const auto out = commitBlockMove (s, touch, sel, 0.0, 0, true);
    EXPECT_EQ (s.tracks[0].notes.size(), 2u);
    // The copy is appended as note 1 and becomes the selection, so a following drag moves the copy
    // and leaves the original in place.
    EXPECT_EQ (sel.notes[0], (std::set<unsigned> { 1 }));
    EXPECT_EQ (out.status, "THE BLOCK: 1 note cloned");
}

TEST_F (Block, NothingValidToMoveTakesNoSnapshot)
{
    sel.notes[0] = { 7 };  // stale index
    sel.notes[9] = { 0 };  // stale track
    // An empty status is how an edit reports that it did nothing. Stale indexes must be dropped
    // before the touch, or undo would gain a step without a change.
    EXPECT_TRUE (commitBlockMove (s, touch, sel, 1.0, 0, false).status.isEmpty());
    EXPECT_TRUE (blockTranspose (s, touch, sel, 1).status.isEmpty());
    EXPECT_EQ (snapshots, 0);
}

TEST_F (Block, DeleteAndTranspose)
{
    s.tracks[0].notes = { note (0, 126), note (1, 60), note (2, 3) };
    sel.notes[0] = { 0, 2 };
    auto out = blockTranspose (s, touch, sel, 12);
    // 126 + 12 would be 138, so it stops at 127, the top MIDI pitch. The clamp loses the original
    // interval: transposing back down does not restore it.
    EXPECT_EQ (s.tracks[0].notes[0].pitch, 127);
    EXPECT_EQ (s.tracks[0].notes[2].pitch, 15);
    EXPECT_EQ (out.status, "THE BLOCK: 2 notes +12 st");
    EXPECT_EQ (out.summary, "2 notes transposed +12 st");
    EXPECT_EQ (blockTranspose (s, touch, sel, -1).status, "THE BLOCK: 2 notes -1 st");

    // Indexes 0 and 2 go in one call. Removing 0 first would shift the other, so the surviving
    // middle note shows the set is applied to the original positions.
    out = blockDelete (s, touch, sel);
    ASSERT_EQ (s.tracks[0].notes.size(), 1u);
    EXPECT_EQ (s.tracks[0].notes[0].pitch, 60);
    EXPECT_TRUE (sel.blockEmpty());
    EXPECT_EQ (out.status, "THE BLOCK: 2 notes deleted");
    EXPECT_EQ (out.tool, "hand.block_delete");
}

TEST_F (Block, RepeatStepAndSnapping)
{
    s.tracks[0].notes = { note (1, 60, 0.5), note (1.6, 62, 0.5) }; // spans 1 .. 2.1
    sel.notes[0] = { 0, 1 };
    // The block is 1.1 beats long and the step rounds up, to 1.25 in quarters, so a repeat never
    // overlaps its source; rounding to nearest would give 1.0.
    EXPECT_DOUBLE_EQ (repeatRightStep (s, sel, 0.0), 1.25);
    EXPECT_DOUBLE_EQ (repeatRightStep (s, sel, 4.0), 4.0);
    // Paste rounds to the nearest grid line: 3.3 gives 3.5 on halves. A grid of 0 falls back to
    // quarters here, giving 3.25, whereas a drag with grid 0 is left unsnapped.
    EXPECT_DOUBLE_EQ (pasteBeatFor (3.3, 0.5), 3.5);
    EXPECT_DOUBLE_EQ (pasteBeatFor (3.3, 0.0), 3.25);
    EXPECT_DOUBLE_EQ (snapBlockDrag (-0.5, 1.0), -1.0); // halves away from zero
    EXPECT_DOUBLE_EQ (snapBlockDrag (0.3, 0.0), 0.3);
}

TEST_F (Block, CopyTrimsClipsToTheLoopRegion)
{
    s.tracks[0].notes = { note (5, 60) };
    s.tracks[1].source.kind = "audio";
    auto a = edits::clip ("a.wav", 2, 8);
    a.fadeInBeats = a.fadeOutBeats = 1.0;
    s.tracks[1].audioClips = { a, edits::clip ("b.wav", 8, 4) };
    sel.notes[0] = { 0 };
    sel.clips[1] = { 0, 1 };
    sel.loopStart = 4;
    sel.loopEnd = 8;
    BlockClipboard clip;
    // The clip runs from 2 to 10 and the loop from 4 to 8, so 4 beats remain. Two beats are cut
    // from the front, which at 120 BPM is 1 second of file offset. Both fades go because both
    // edges were cut. Times are stored from beat 4, so the note at 5 becomes 1.
    const auto r = blockCopy (s, sel, clip);
    ASSERT_EQ (clip.clips.size(), 1u) << "the clip from 8 to 12 lies outside";
    EXPECT_DOUBLE_EQ (clip.clips[0].startBeat, 0.0);
    EXPECT_DOUBLE_EQ (clip.clips[0].lengthBeats, 4.0);
    EXPECT_DOUBLE_EQ (clip.clips[0].offsetSec, 1.0);
    EXPECT_EQ (clip.clips[0].fadeInBeats, 0.0);
    EXPECT_EQ (clip.clips[0].fadeOutBeats, 0.0);
    EXPECT_DOUBLE_EQ (clip.notes[0].start, 1.0);
    EXPECT_EQ (clip.noteTracks, std::vector<int> { 0 });
    EXPECT_EQ (r.status, "copied 1 notes + 1 audio clips (braced snippet)");
    EXPECT_TRUE (r.text.startsWith ("{\"veskdaw_notes\""));
}

TEST_F (Block, PasteReturnsNotesToTheirTracksAndMakesOnePasteTrackForOrphanClips)
{
    s.tracks[2].notes = { note (0, 40) };
    BlockClipboard clip;
    clip.notes = { note (0, 60), note (1, 62) };
    clip.noteTracks = { 2, 0 };
    clip.clips = { edits::clip ("a.wav", 0, 2), edits::clip ("b.wav", 1, 2) };
    clip.clipTracks = { 1, 1 }; // track 1 is not an audio track
    sel.primary = 1;
    bool viewReset = false;
    // Notes go back to tracks 2 and 0 at 8 + 0 and 8 + 1. Both clips came from a track that is not
    // audio, so they share one new track, and the new lane is why a rebuild is asked for.
    const auto out = blockPaste (s, touch, sel, clip, 8.0, viewReset);
    EXPECT_DOUBLE_EQ (s.tracks[2].notes.back().start, 8.0);
    EXPECT_DOUBLE_EQ (s.tracks[0].notes.back().start, 9.0);
    ASSERT_EQ (s.tracks.size(), 4u);
    EXPECT_EQ (s.tracks[3].name, "paste");
    EXPECT_EQ (s.tracks[3].source.kind, "audio");
    EXPECT_EQ (s.tracks[3].audioClips.size(), 2u);
    EXPECT_TRUE (out.rebuildLanes);
    EXPECT_FALSE (viewReset);
    EXPECT_EQ (out.status, "THE BLOCK: pasted 2 notes + 2 audio clips at beat 8.00");

    // From outside (no source tracks): every note on the primary track; a
    // clip past the end grows the song to the next bar.
    Song t = edits::song (2);
    BlockClipboard outside;
    outside.notes = { note (0, 60) };
    outside.clips = { edits::clip ("a.wav", 0, 6) };
    LaneSelection one;
    one.primary = 1;
    Touch none;
    // The clip ends at 62 + 6 = 68 beats, 4 past the end, so the song grows to 17 bars and the
    // view reset flag is raised.
    blockPaste (t, none, one, outside, 62.0, viewReset);
    EXPECT_EQ (t.tracks[1].notes.size(), 1u);
    EXPECT_TRUE (viewReset);
    EXPECT_DOUBLE_EQ (t.lengthBars, 17.0);
}
