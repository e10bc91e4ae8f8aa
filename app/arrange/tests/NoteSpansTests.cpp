#include "arrange/NoteSpans.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
veskdaw::SongNote note (double start, double len)
{
    veskdaw::SongNote n;
    n.start = start;
    n.len = len;
    return n;
}

// What a paint's own test keeps: every note not wholly before or after the span.
std::vector<unsigned> bruteForce (const std::vector<veskdaw::SongNote>& notes, double from, double to)
{
    std::vector<unsigned> out;
    for (size_t i = 0; i < notes.size(); ++i)
        if (! (notes[i].start + notes[i].len < from || notes[i].start > to))
            out.push_back ((unsigned) i);
    return out;
}
} // namespace

TEST (NoteSpans, FindsExactlyTheNotesMeetingASpanInListOrder)
{
    // Short and long notes, a note longer than the song, zero and negative
    // lengths, notes on the span's edges and values that are not numbers.
    juce::Random rng (7);
    std::vector<veskdaw::SongNote> notes;
    for (int i = 0; i < 3000; ++i)
    {
        const double len = i % 97 == 0 ? 40.0 + rng.nextInt (200) : i % 13 == 0 ? 0.0 : i % 31 == 0 ? -0.5 : 0.0625 * (1 + rng.nextInt (64));
        notes.push_back (note (rng.nextInt (4096) / 16.0, len));
    }
    notes.push_back (note (-8.0, 10000.0));
    notes.push_back (note (12.0, 4.0));  // ends on 16
    notes.push_back (note (24.0, 1.0));  // starts on 24
    notes.push_back (note (std::numeric_limits<double>::quiet_NaN(), 1.0));
    notes.push_back (note (30.0, std::numeric_limits<double>::infinity()));
    veskdaw::NoteSpans spans;
    spans.update (notes);
    std::vector<unsigned> got;
    for (const auto& [from, to] : std::vector<std::pair<double, double>> { { 16.0, 24.0 }, { 0.0, 256.0 }, { -100.0, -50.0 }, { 100.5, 100.5 }, { 250.0, 1e9 } })
    {
        spans.collect (from, to, got);
        EXPECT_EQ (got, bruteForce (notes, from, to)) << from << ".." << to;
    }
}

TEST (NoteSpans, FirstStartingIsTheLowestIndexStartingInTheRange)
{
    const std::vector<veskdaw::SongNote> notes { note (4.0, 8.0), note (1.0, 0.25), note (1.1, 30.0), note (1.0, 2.0), note (2.0, 1.0) };
    veskdaw::NoteSpans spans;
    spans.update (notes);
    EXPECT_EQ (spans.firstStarting (1.0, 1.25), 1);
    EXPECT_EQ (spans.firstStarting (1.05, 1.25), 2);
    EXPECT_EQ (spans.firstStarting (1.25, 2.0), -1); // 2.0 is past the end
    EXPECT_EQ (spans.firstStarting (0.0, 100.0), 0);
    EXPECT_EQ (spans.firstStarting (5.0, 6.0), -1); // a note covering it does not start in it
}

TEST (NoteSpans, FollowsNotesMovedInPlace)
{
    std::vector<veskdaw::SongNote> notes { note (0.0, 1.0), note (10.0, 1.0) };
    veskdaw::NoteSpans spans;
    std::vector<unsigned> got;
    spans.update (notes);
    spans.collect (9.0, 12.0, got);
    EXPECT_EQ (got, std::vector<unsigned> { 1 });

    notes[0].start = 9.5; // a drag moves a note into the span
    spans.update (notes);
    spans.collect (9.0, 12.0, got);
    EXPECT_EQ (got, (std::vector<unsigned> { 0, 1 }));

    notes[1].len = 64.0; // a resize makes a note long
    spans.update (notes);
    spans.collect (70.0, 72.0, got);
    EXPECT_EQ (got, std::vector<unsigned> { 1 });

    notes.clear();
    spans.update (notes);
    spans.collect (0.0, 100.0, got);
    EXPECT_TRUE (got.empty());
}
