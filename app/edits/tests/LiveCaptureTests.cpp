/*
 * Checks how launching session slots live is turned into notes and clips on the song's time line.
 * Start and stop events become played intervals per slot, planCapture tiles each slot's loop over
 * its intervals, and applyCapture writes the plan into the song and lengthens it where needed.
 * Planning leaves the song as it is, so a plan can be inspected before it is applied. The bar
 * clock and captureEnd are tested apart from that path, as they settle where a capture starts and
 * ends.
 */
#include "edits/LiveCapture.h"

#include <gtest/gtest.h>

using veskdaw::CaptureEvent;

namespace
{
// Arguments run start, length, pitch, unlike edits::note in the neighbouring tests, which takes
// the pitch second.
veskdaw::SongNote note (double start, double len, int pitch, double vel = 0.8, double chance = 1.0)
{
    veskdaw::SongNote n;
    n.start = start;
    n.len = len;
    n.pitch = pitch;
    n.vel = vel;
    n.chance = chance;
    return n;
}

veskdaw::SongSlot midiSlot (double length, std::vector<veskdaw::SongNote> notes)
{
    veskdaw::SongSlot s;
    // A slot without this flag counts as empty even if it holds notes, as the "an empty slot" case
    // below relies on.
    s.present = true;
    s.lengthBeats = length;
    s.notes = std::move (notes);
    return s;
}

veskdaw::SongSlot audioSlot (double length, const juce::String& file, double offset = 0.0)
{
    veskdaw::SongSlot s;
    s.present = true;
    s.lengthBeats = length;
    s.audioFile = file;
    s.offsetSec = offset;
    return s;
}

// Builds one track per inner list, so the outer index is the track number used in the events and
// the inner index is the slot number. The list is taken by value and its slots are moved out.
veskdaw::Song songWith (std::vector<std::vector<veskdaw::SongSlot>> slotsPerTrack, double lengthBars = 4.0)
{
    veskdaw::Song s;
    s.lengthBars = lengthBars;
    for (size_t i = 0; i < slotsPerTrack.size(); ++i)
    {
        veskdaw::SongTrack t;
        t.name = "t" + juce::String ((int) i);
        t.slots = std::move (slotsPerTrack[i]);
        s.tracks.push_back (t);
    }
    return s;
}

// The bar functions hold the song by reference, so it must outlive the clock; the current beat is
// copied in and stays fixed.
veskdaw::BarClock clockOf (const veskdaw::Song& song, double now)
{
    veskdaw::BarClock c;
    c.nowBeat = [now] { return now; };
    c.barOfBeat = [&song] (double b) { return song.barAtBeat (b); };
    c.beatOfBar = [&song] (double bar) { return song.barStartBeat (bar); };
    return c;
}
} // namespace

TEST (LiveCapture, NextBarLineInFourFourSixEightAndWithoutAClock)
{
    veskdaw::Song fourFour, sixEight;
    sixEight.meterMap = { { 0.0, 6, 8 } }; // bars of three quarter beats
    struct Case { const veskdaw::Song* song; double now, expected; };
    // The next bar line is the current one when the beat lies on it within a tiny tolerance:
    // 12.0000005 gives 12, while 12.00001 has already missed it and gives 16. In 6/8 the lines
    // fall every 3 beats, so beat 4 waits for 6.
    const Case cases[] = {
        { &fourFour, 9.5, 12.0 },
        { &fourFour, 12.0000005, 12.0 }, // just past a bar line counts as on it
        { &fourFour, 12.00001, 16.0 },
        { &fourFour, 0.0, 0.0 },
        { &sixEight, 4.0, 6.0 },
        { &sixEight, 6.0, 6.0 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (clockOf (*c.song, c.now).nextBarLine(), c.expected) << c.now;

    // With no source for the current beat the answer is 0. With a beat but no bar functions, bars
    // of four beats are assumed, so 5 gives 8.
    veskdaw::BarClock bare;
    EXPECT_DOUBLE_EQ (bare.nextBarLine(), 0.0);
    bare.nowBeat = [] { return 5.0; };
    EXPECT_DOUBLE_EQ (bare.nextBarLine(), 8.0);
}

TEST (LiveCapture, IntervalsFromStartsAndStops)
{
    // Fields are beat, track, slot and whether the slot starts. Track 0 slot 0 plays 16 to 32,
    // ignoring the second start at 20 and the second stop at 36, then starts again at 40 and is
    // closed by the capture's end at 48.
    const std::vector<CaptureEvent> events = {
        { 16, 0, 0, true },  { 20, 0, 0, true },  // a second start while playing is ignored
        { 24, 1, 0, true },  { 28, 0, 1, false }, // another slot; a stray stop of a stopped slot
        { 32, 0, 0, false }, { 36, 0, 0, false },
        { 40, 0, 0, true },  // still open at the end
    };
    using Iv = std::vector<std::pair<double, double>>;
    EXPECT_EQ (veskdaw::playedIntervals (events, 0, 0, 48), (Iv { { 16, 32 }, { 40, 48 } }));
    EXPECT_EQ (veskdaw::playedIntervals (events, 1, 0, 48), (Iv { { 24, 48 } }));
    EXPECT_TRUE (veskdaw::playedIntervals (events, 0, 1, 48).empty());

    EXPECT_DOUBLE_EQ (veskdaw::captureEnd (16, 48), 48);
    // A capture whose end is not after its start still lasts four beats, so start 16 with end 16
    // or 12 gives 20.
    EXPECT_DOUBLE_EQ (veskdaw::captureEnd (16, 16), 20); // off before the first bar line
    EXPECT_DOUBLE_EQ (veskdaw::captureEnd (16, 12), 20);
}

TEST (LiveCapture, MidiLoopsTileOverTheirIntervals)
{
    // an 8-beat loop with notes at 0 and 6, played from 16 to 36
    auto song = songWith ({ { midiSlot (8, { note (0, 1, 60, 0.5, 0.3), note (6, 3, 64, 0.9) }) } });
    song.tracks[0].notes = { note (1, 1, 50), note (30, 1, 51) };
    const std::vector<CaptureEvent> events = { { 16, 0, 0, true }, { 36, 0, 0, false } };
    const auto plan = veskdaw::planCapture (song, events, 16, 40);
    ASSERT_EQ (plan.noteCount(), 5);
    EXPECT_EQ (plan.clipCount(), 0);
    veskdaw::applyCapture (song, plan);

    struct Want { double start, len; int pitch; double vel; };
    // Captured notes are merged with the two already on the track and the list comes out ordered
    // by start. At beat 30 the older note of pitch 51 stands before the captured 64.
    const Want want[] = { { 1, 1, 50, 0.8 },  { 16, 1, 60, 0.5 }, { 22, 3, 64, 0.9 }, { 24, 1, 60, 0.5 },
                          { 30, 1, 51, 0.8 }, { 30, 3, 64, 0.9 }, { 32, 1, 60, 0.5 } };
    const auto& notes = song.tracks[0].notes;
    ASSERT_EQ (notes.size(), std::size (want));
    for (size_t i = 0; i < notes.size(); ++i)
    {
        EXPECT_DOUBLE_EQ (notes[i].start, want[i].start) << i;
        EXPECT_DOUBLE_EQ (notes[i].len, want[i].len) << i; // never cut at the stop
        EXPECT_EQ (notes[i].pitch, want[i].pitch) << i;
        EXPECT_DOUBLE_EQ (notes[i].vel, want[i].vel) << i;
        EXPECT_DOUBLE_EQ (notes[i].chance, 1.0) << i; // the slot note's chance is not carried
    }
    // the copy of 38 (6 + 32) starts after the stop and is left out
    EXPECT_DOUBLE_EQ (song.lengthBars, 10.0); // 40 beats: raised to bar 10
}

TEST (LiveCapture, AudioLoopsBecomeClipsAndAudioWinsOverNotes)
{
    // This slot has both a file and a note, to show which one is captured.
    auto both = audioSlot (8, "loops/a.wav", 0.25);
    both.notes = { note (0, 1, 60) };
    auto song = songWith ({ { audioSlot (8, "/abs/b.wav") }, { both } });
    const std::vector<CaptureEvent> events = { { 16, 0, 0, true }, { 36, 0, 0, false }, { 16, 1, 0, true },
                                               { 24, 1, 0, false } };
    veskdaw::applyCapture (song, veskdaw::planCapture (song, events, 16, 48));

    const auto& clips = song.tracks[0].audioClips;
    ASSERT_EQ (clips.size(), 3u);
    // The interval of 20 beats holds two full passes of 8 and a last one cut to 4 at the stop.
    // Clips are trimmed there, unlike notes, which keep their length.
    const double starts[] = { 16, 24, 32 }, lengths[] = { 8, 8, 4 };
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_DOUBLE_EQ (clips[i].startBeat, starts[i]);
        EXPECT_DOUBLE_EQ (clips[i].lengthBeats, lengths[i]);
        EXPECT_EQ (clips[i].file, "/abs/b.wav");
        EXPECT_TRUE (clips[i].crossfade);
        EXPECT_DOUBLE_EQ (clips[i].gainDb, 0.0);
        EXPECT_TRUE (clips[i].stretch.isEmpty() && clips[i].fadeCurve.isEmpty());
    }
    // Beats 16 to 24 hold exactly one pass, so there is one clip and no empty one at the stop. It
    // keeps the slot's file offset, and the slot's note is not written.
    ASSERT_EQ (song.tracks[1].audioClips.size(), 1u);
    EXPECT_DOUBLE_EQ (song.tracks[1].audioClips[0].offsetSec, 0.25);
    EXPECT_TRUE (song.tracks[1].notes.empty());
}

TEST (LiveCapture, NothingToLandLeavesTheSongAlone)
{
    auto empty = midiSlot (8, {});
    auto zero = midiSlot (0, { note (0, 1, 60) });
    // It has a length and a note, so the missing present flag alone must keep it out.
    auto absent = midiSlot (8, { note (0, 1, 60) });
    absent.present = false;
    // Only slot 3 could land anything. The cases aimed at it fail through their events: a stop
    // with no start before it, and a start and stop on the same beat.
    const auto song = songWith ({ { empty, zero, absent, midiSlot (8, { note (0, 1, 60) }) } });

    struct Case { const char* what; std::vector<CaptureEvent> events; };
    const Case cases[] = {
        { "no events", {} },
        { "a slot with no content", { { 0, 0, 0, true }, { 8, 0, 0, false } } },
        { "a loop length of 0", { { 0, 0, 1, true } } },
        { "an empty slot", { { 0, 0, 2, true } } },
        { "a track that is gone", { { 0, 5, 0, true } } },
        { "a slot index past the list", { { 0, 0, 9, true } } },
        { "already playing when capture began, never relaunched", { { 8, 0, 3, false } } },
        { "started and stopped on one bar line", { { 8, 0, 3, true }, { 8, 0, 3, false } } },
    };
    for (const auto& c : cases)
    {
        const auto plan = veskdaw::planCapture (song, c.events, 0, 32);
        EXPECT_TRUE (plan.empty()) << c.what;
        auto copy = song;
        veskdaw::applyCapture (copy, plan);
        // The range of 32 beats is 8 bars and the song has 4, so growing it for an empty plan
        // would show here.
        EXPECT_DOUBLE_EQ (copy.lengthBars, song.lengthBars) << c.what;
    }
}

TEST (LiveCapture, LengthFollowsTheMeterAndNeverShrinks)
{
    // 6/8 from bar 0: three quarter beats a bar. A capture ending at beat 20
    // ends inside bar 6 (0-based 6.67): the song grows to 7 bars.
    auto song = songWith ({ { midiSlot (3, { note (0, 1, 60) }) } }, 2.0);
    song.meterMap = { { 0.0, 6, 8 } };
    const std::vector<CaptureEvent> events = { { 0, 0, 0, true }, { 20, 0, 0, false } };
    veskdaw::applyCapture (song, veskdaw::planCapture (song, events, 0, 20));
    // 20 beats over 3 per bar is 6.67, rounded up to 7.
    EXPECT_DOUBLE_EQ (song.lengthBars, 7.0);

    // ending exactly on a bar line takes that bar, not the next
    auto onLine = songWith ({ { midiSlot (4, { note (0, 1, 60) }) } }, 2.0);
    veskdaw::applyCapture (onLine, veskdaw::planCapture (onLine, { { 0, 0, 0, true }, { 24, 0, 0, false } }, 0, 24));
    // 24 beats over 4 per bar is exactly 6, so rounding up adds nothing.
    EXPECT_DOUBLE_EQ (onLine.lengthBars, 6.0);

    auto longer = songWith ({ { midiSlot (4, { note (0, 1, 60) }) } }, 32.0);
    veskdaw::applyCapture (longer, veskdaw::planCapture (longer, { { 0, 0, 0, true }, { 8, 0, 0, false } }, 0, 8));
    // The capture needs just 2 bars, and the song keeps its 32.
    EXPECT_DOUBLE_EQ (longer.lengthBars, 32.0);
}
