/*
 * Checks the edits made directly in a lane: step cells, single clips, groups of clips and
 * automation points. Each test builds a song, applies an edit with a Touch and compares the stored
 * values. Clip edits share one call that takes a kind number and a value whose meaning depends on
 * the kind, so the tables here show what each number does. Indexes and kinds that do not exist
 * must leave the Touch unused.
 */
#include "EditFixture.h"
#include "edits/LaneEdits.h"

#include <gtest/gtest.h>

using namespace veskdaw;
using edits::note;

TEST (LaneEdits, StepPitchFromNameOrCommonestPitch)
{
    // The order of the name tests matters: an open hi-hat must not fall through to the plain hat's
    // 42, and a name with both snare and clap counts as snare.
    const std::pair<const char*, int> names[] = { { "Open HiHat", 46 }, { "Snare Clap", 38 }, { "clap", 39 },
                                                  { "Hat", 42 }, { "Kick", 36 } };
    for (const auto& [name, pitch] : names)
        EXPECT_EQ (stepPitch (edits::track (name)), pitch) << name;
    // Both pitches occur twice. The tie goes to the lower, 36, although 38 is played first.
    EXPECT_EQ (stepPitch (edits::track ("x", { note (0, 38), note (1, 36), note (2, 38), note (3, 36) })), 36);
}

TEST (LaneEdits, ToggleCellAddsThenRemoves)
{
    Song s = edits::song (1);
    s.tracks[0].name = "Snare";
    s.tracks[0].notes = { note (2.0 - 1e-7, 40) };
    Touch t1;
    // The stored start is 1e-7 before the cell, so an exact comparison would miss it and add a
    // second note. The note's pitch, 40, is not the one the name gives, and it is removed all the
    // same.
    toggleCell (s, t1, 0, 2.0);
    EXPECT_TRUE (s.tracks[0].notes.empty()) << "a note a hair before the cell is the cell's";
    Touch t2;
    toggleCell (s, t2, 0, 1.0);
    ASSERT_EQ (s.tracks[0].notes.size(), 1u);
    EXPECT_EQ (s.tracks[0].notes[0].pitch, 38);
    EXPECT_DOUBLE_EQ (s.tracks[0].notes[0].len, 0.24);
    Touch none;
    toggleCell (s, none, 3, 0.0);
    EXPECT_FALSE (none.done());
}

TEST (LaneEdits, ClipEditsByKind)
{
    struct Case { int kind; double value; double start, length, offset, fadeIn, fadeOut, gain; const char* tool; };
    // A clip at beat 4, 8 beats long, 120 BPM, 1 s into its file, fade out 3.
    const Case cases[] = {
        { 0, 100.0, 63.75, 8, 1.0, 0, 3, 0, "hand.clip_move" },
        { 0, -1.0, 0, 8, 1.0, 0, 3, 0, "hand.clip_move" },
        { 1, 6.0, 6, 6, 2.0, 0, 3, 0, "hand.clip_trim" },
        { 1, 0.0, 2, 10, 0.0, 0, 3, 0, "hand.clip_trim" },  // stops at the file's start
        { 1, 100.0, 11.75, 0.25, 4.875, 0, 3, 0, "hand.clip_trim" },
        { 2, 2.0, 4, 2, 1.0, 0, 2, 0, "hand.clip_trim" },
        { 2, 0.1, 4, 0.25, 1.0, 0, 0.25, 0, "hand.clip_trim" },
        { 3, 99.0, 4, 8, 1.0, 8, 3, 0, "hand.clip_fade" },
        { 4, -2.0, 4, 8, 1.0, 0, 0, 0, "hand.clip_fade" },
        { 5, 20.0, 4, 8, 1.0, 0, 3, 12, "hand.clip_gain" },
    };
    for (const auto& c : cases)
    {
        Song s = edits::song (1);
        auto k = edits::clip ("a.wav", 4, 8);
        k.offsetSec = 1.0;
        k.fadeOutBeats = 3.0;
        s.tracks[0].audioClips = { k };
        Touch t;
        const auto out = editClip (s, t, 0, 0, c.kind, c.value);
        const auto& r = s.tracks[0].audioClips[0];
        const auto label = juce::String (c.kind) + " " + juce::String (c.value);
        EXPECT_NEAR (r.startBeat, c.start, 1e-9) << label;
        EXPECT_NEAR (r.lengthBeats, c.length, 1e-9) << label;
        EXPECT_NEAR (r.offsetSec, c.offset, 1e-9) << label;
        EXPECT_NEAR (r.fadeInBeats, c.fadeIn, 1e-9) << label;
        EXPECT_NEAR (r.fadeOutBeats, c.fadeOut, 1e-9) << label;
        EXPECT_NEAR (r.gainDb, c.gain, 1e-9) << label;
        EXPECT_EQ (out.tool, c.tool);
        EXPECT_EQ (out.summary, juce::String (c.tool).substring (5) + " on A");
    }
}

TEST (LaneEdits, SplitCloneRemoveAndCurve)
{
    Song s = edits::song (1);
    auto k = edits::clip ("a.wav", 8, 4);
    k.fadeInBeats = 1.0;
    k.fadeOutBeats = 3.0;
    s.tracks[0].audioClips = { k };
    Touch t;
    // Kind 6 cuts at a song beat. The left part is 2 beats long, so its fade out of 3 shrinks to
    // 2. The right part starts 2 beats, or 1 second, further into the file and has no fade in, as
    // the original fade belongs to the left edge.
    editClip (s, t, 0, 0, 6, 10.0);
    auto& c = s.tracks[0].audioClips;
    ASSERT_EQ (c.size(), 2u);
    EXPECT_DOUBLE_EQ (c[0].lengthBeats, 2.0);
    EXPECT_DOUBLE_EQ (c[0].fadeOutBeats, 2.0);
    EXPECT_DOUBLE_EQ (c[1].startBeat, 10.0);
    EXPECT_DOUBLE_EQ (c[1].lengthBeats, 2.0);
    EXPECT_DOUBLE_EQ (c[1].offsetSec, 1.0);
    EXPECT_DOUBLE_EQ (c[1].fadeInBeats, 0.0);
    EXPECT_DOUBLE_EQ (c[1].fadeOutBeats, 3.0);

    // A cut at 10.05 would leave a sliver of 0.05 beats, so it is pushed to 0.1 after the clip's
    // start.
    editClip (s, t, 0, 1, 6, 10.05); // just after its start: cut at +0.1
    EXPECT_DOUBLE_EQ (s.tracks[0].audioClips[2].startBeat, 10.1);
    // Kind 7 appends a copy at the given beat, so the indexes of the existing clips stay valid.
    editClip (s, t, 0, 0, 7, 20.0);
    EXPECT_DOUBLE_EQ (s.tracks[0].audioClips.back().startBeat, 20.0);
    editClip (s, t, 0, 0, 9, 7.0);
    EXPECT_EQ (s.tracks[0].audioClips[0].fadeCurve, "s");
    const auto n = s.tracks[0].audioClips.size();
    editClip (s, t, 0, 0, 8, 0.0);
    EXPECT_EQ (s.tracks[0].audioClips.size(), n - 1);

    Touch none;
    // In turn a clip, a track and a kind that do not exist.
    editClip (s, none, 0, 99, 0, 1.0);
    editClip (s, none, 5, 0, 0, 1.0);
    editClip (s, none, 0, 0, 12, 1.0);
    EXPECT_FALSE (none.done());
}

TEST (LaneEdits, ClipGroupMovesEverySelectedClipAcrossTracks)
{
    Song s = edits::song (2);
    s.tracks[0].audioClips = { edits::clip ("a.wav", 0, 2), edits::clip ("b.wav", 4, 2) };
    s.tracks[1].audioClips = { edits::clip ("c.wav", 62, 2) };
    LaneSelection sel;
    sel.clips[0] = { 1 };
    sel.clips[1] = { 0, 7 };
    Touch t;
    // Index 7 on the second track is stale and is left out of the count, giving x2. The clip at 62
    // would reach 64 and is held at 63.75, while the other still moves its full 2 beats.
    auto out = editClipsGroup (s, t, sel, 0, { 1 }, 2.0, false);
    EXPECT_DOUBLE_EQ (s.tracks[0].audioClips[1].startBeat, 6.0);
    EXPECT_DOUBLE_EQ (s.tracks[1].audioClips[0].startBeat, 63.75);
    EXPECT_EQ (out.summary, "clip block x2 across 2 tracks");

    LaneSelection one;
    one.clips[0] = { 0, 1 };
    // Cloning adds two copies and keeps the two originals, so the track ends with four clips.
    out = editClipsGroup (s, t, one, 0, { 0, 1 }, -1.0, true);
    EXPECT_EQ (s.tracks[0].audioClips.size(), 4u);
    EXPECT_EQ (out.tool, "hand.clip_clone");
    EXPECT_EQ (out.summary, "clip block x2 on A");
}

TEST (LaneEdits, AutomationPoints)
{
    Song s = edits::song (2);
    s.tracks[0].automation = { { "gain", { { 0, 0.2 }, { 4, 0.5 }, { 8, 0.9 } } } };
    Touch t;
    autoEdit (s, t, 0, 3, -1, 4.0, 0.7, AutoMode::add); // lane clamped, after the equal beat
    // This refers into the lane itself, so it must not be used once the last point is removed and
    // the lane goes with it.
    auto& p = s.tracks[0].automation[0].points;
    ASSERT_EQ (p.size(), 4u);
    EXPECT_DOUBLE_EQ (p[2].v, 0.7);

    // Moving cannot reorder points: the neighbour at index 2 also sits at beat 4, so the target of
    // 100 ends at 4. Indexes held by a drag therefore stay right.
    autoEdit (s, t, 0, 0, 1, 100.0, 0.1, AutoMode::move);
    EXPECT_DOUBLE_EQ (p[1].beat, 4.0) << "stops at the next point";
    autoEdit (s, t, 0, 0, 0, -3.0, 0.1, AutoMode::move);
    EXPECT_DOUBLE_EQ (p[0].beat, 0.0);

    Touch none;
    autoEdit (s, none, 1, 0, -1, 1.0, 0.5, AutoMode::add); // no automation lane
    autoEdit (s, none, 0, 0, 9, 1.0, 0.5, AutoMode::move);
    // Commit alone changes no data, so it takes no snapshot.
    autoEdit (s, none, 0, 0, 0, 0, 0, AutoMode::commit);
    EXPECT_FALSE (none.done());

    // Removing index 0 four times empties the lane, since the remaining points move down after
    // each removal.
    for (int i = 0; i < 4; ++i)
        autoEdit (s, t, 0, 0, 0, 0, 0, AutoMode::remove);
    EXPECT_TRUE (s.tracks[0].automation.empty()) << "the last point takes its lane along";
}
