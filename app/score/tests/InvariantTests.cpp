// Seeded random songs: whatever the notes, meters and options, the model
// keeps its promises (shared measure grid, voice 0 covering each measure,
// no overlaps, paired ties, consistent beams, sorted unique heads).

#include "ScoreTestUtil.h"

#include <gtest/gtest.h>

#include <limits>

using namespace score;

namespace
{
// Builds models from generated songs and checks rules that must hold for any input instead of
// comparing with expected notation. randomSong draws meters, tracks and notes, and checkModel then
// walks the model by staff, measure, voice and element, carrying a cursor through each measure and
// an open tie per voice across bar lines. The last test sends non-finite and out-of-range values
// through the same checker. All songs come from one seeded generator, so adding, removing or
// reordering a draw changes the songs that follow.
veskdaw::Song randomSong (juce::Random& rng)
{
    veskdaw::Song s;
    s.lengthBars = 1 + rng.nextInt (12);
    const char* keys[] = { "C", "Am", "Eb", "F# m", "Bb", "E", "D dorian" };
    s.key = keys[rng.nextInt (7)];

    const int meters[][2] = { { 4, 4 }, { 3, 4 }, { 6, 8 }, { 7, 8 }, { 5, 8 }, { 2, 2 }, { 4, 8 }, { 12, 8 }, { 3, 16 } };
    // The first entry, if there is one, sits at bar 0 and each later one is 1 to 4 bars on, so
    // bars rise without duplicates. Zero points leave the map empty, and late points may lie
    // beyond the song's length.
    for (int bar = 0, points = rng.nextInt (4); points > 0; --points)
    {
        const auto& m = meters[rng.nextInt (9)];
        s.meterMap.push_back ({ (double) bar, m[0], m[1] });
        bar += 1 + rng.nextInt (4);
    }

    const char* names[] = { "Piano", "Bass", "Lead", "Kick", "Snare", "Hat", "Perc", "Strings" };
    for (int t = 0, tracks = 1 + rng.nextInt (5); t < tracks; ++t)
    {
        veskdaw::SongTrack tr;
        tr.name = names[rng.nextInt (8)];
        // Four extra beats let some notes start after the nominal end, so that the song has to
        // grow.
        const double span = s.barStartBeat (s.lengthBars) + 4;
        // One unit serves a whole track. Steps of 0.1 match none of the grids used below, which
        // forces rounding.
        const double units[] = { 0.25, 1.0 / 3, 0.125, 0.1 };
        const double unit = units[rng.nextInt (4)];
        for (int n = 0, count = rng.nextInt (60); n < count; ++n)
        {
            veskdaw::SongNote note;
            // Snaps the start down to a multiple of the unit, then makes about one note in five
            // late by up to 0.05 beats.
            note.start = std::floor (rng.nextDouble() * span / unit) * unit + (rng.nextInt (5) == 0 ? rng.nextDouble() * 0.05 : 0);
            // Lengths run from 1 to 16 units, far more than the usual gap between starts, so
            // overlapping notes are common.
            note.len = unit * (1 + rng.nextInt (16));
            note.pitch = 30 + rng.nextInt (60);
            note.vel = 0.1 + rng.nextDouble() * 0.9;
            tr.notes.push_back (note);
            if (rng.nextInt (4) == 0) // a chord tone
            {
                // The first copy is already stored, so changing the pitch here gives a second note
                // with the same start, length and velocity.
                note.pitch += 1 + rng.nextInt (7);
                tr.notes.push_back (note);
            }
        }
        s.tracks.push_back (tr);
    }
    return s;
}

void dump (const Measure& meas)
{
    for (int v = 0; v < 2; ++v)
        for (const auto& e : meas.voices[(size_t) v])
            std::printf ("v%d %.4f +%.4f rest %d type %d dots %d trip %d\n", v, e.start, e.dur, e.rest, e.val.type, e.val.dots,
                         e.val.triplet);
}

// An ASSERT that fails in here only leaves this function, so the caller has to ask for failures
// itself.
void checkModel (const Model& m, const std::string& what)
{
    ASSERT_GE (m.measureCount, 1) << what;
    ASSERT_LE (m.measureCount, 512) << what;

    for (size_t si = 0; si < m.staves.size(); ++si)
    {
        const auto& staff = m.staves[si];
        const auto where = what + " staff " + std::to_string (si);
        ASSERT_EQ ((int) staff.measures.size(), m.measureCount) << where;

        // Ties: the open chain of each voice across measures.
        bool open[2] = { false, false };

        for (size_t mi = 0; mi < staff.measures.size(); ++mi)
        {
            const auto& meas = staff.measures[mi];
            const auto at = where + " measure " + std::to_string (mi);
            // The first staff is the reference for the grid. Staves that differed here could not
            // share bar lines.
            const auto& first = m.staves[0].measures[mi];
            EXPECT_EQ (meas.start, first.start) << at;
            EXPECT_EQ (meas.length, first.length) << at;
            EXPECT_EQ (meas.groups, first.groups) << at;
            EXPECT_EQ (meas.showMeter, first.showMeter) << at;

            for (int v = 0; v < 2; ++v)
            {
                const auto& voice = meas.voices[(size_t) v];
                // Starts again at 0 in each measure, because element starts are relative to it.
                // Voice 1 may leave gaps, while voice 0 must begin each element where the last one
                // ended.
                double cursor = 0.0;
                for (size_t ei = 0; ei < voice.size(); ++ei)
                {
                    const auto& e = voice[ei];
                    const auto el = at + " voice " + std::to_string (v) + " element " + std::to_string (ei);
                    EXPECT_EQ (e.voice, v) << el;
                    EXPECT_GE (e.start, -1e-6) << el;
                    EXPECT_GT (e.dur, 1e-6) << el;
                    EXPECT_LE (e.start + e.dur, meas.length + 1e-6) << el;
                    EXPECT_GE (e.start, cursor - 1e-6) << el << ": overlaps";
                    if (v == 0)
                    {
                        EXPECT_NEAR (e.start, cursor, 1e-6) << el << ": gap in voice 0";
                        if (std::abs (e.start - cursor) > 1e-6)
                            dump (meas);
                    }
                    cursor = e.start + e.dur;

                    EXPECT_EQ (e.rest, e.heads.empty()) << el;
                    // Two heads may share a position only if their kinds differ, as a closed and
                    // an open hi-hat do; the same head twice is a duplicate.
                    for (size_t h = 1; h < e.heads.size(); ++h)
                        EXPECT_TRUE (e.heads[h - 1].pos < e.heads[h].pos
                                     || (e.heads[h - 1].pos == e.heads[h].pos && e.heads[h - 1].kind != e.heads[h].kind))
                            << el;

                    // The flag holds the previous element's tieToNext, even from the measure
                    // before, so a tie needs both ends: a start with no continuation fails at the
                    // next element, and a continuation with no start fails here.
                    EXPECT_EQ (e.tieFromPrev, open[v]) << el << ": tie not paired";
                    open[v] = e.tieToNext;
                    if (e.rest)
                    {
                        EXPECT_FALSE (e.tieToNext || e.tieFromPrev) << el;
                    }

                    // A negative index means no beam. This checks the link from element to beam;
                    // the loop over the beams checks the way back.
                    if (e.beam >= 0)
                    {
                        ASSERT_LT (e.beam, (int) meas.beams.size()) << el;
                        const auto& b = meas.beams[(size_t) e.beam];
                        EXPECT_EQ (b.voice, v) << el;
                        EXPECT_NE (std::find (b.elements.begin(), b.elements.end(), (int) ei), b.elements.end()) << el;
                    }
                }
                if (v == 0)
                {
                    EXPECT_NEAR (cursor, meas.length, 1e-6) << at << ": voice 0 does not fill the measure";
                }
            }

            for (size_t b = 0; b < meas.beams.size(); ++b)
            {
                const auto& beam = meas.beams[b];
                EXPECT_GE (beam.elements.size(), 2u) << at;
                for (size_t k = 0; k < beam.elements.size(); ++k)
                {
                    const auto& e = meas.voices[(size_t) beam.voice][(size_t) beam.elements[k]];
                    EXPECT_EQ (e.beam, (int) b) << at;
                    EXPECT_FALSE (e.rest) << at;
                    if (k > 0)
                    {
                        EXPECT_GT (beam.elements[k], beam.elements[k - 1]) << at;
                    }
                }
            }

            // A measure of rests needs an onset too.
            EXPECT_FALSE (meas.onsets.empty()) << at;
            EXPECT_TRUE (std::is_sorted (meas.onsets.begin(), meas.onsets.end())) << at;
        }
        EXPECT_FALSE (open[0] || open[1]) << where << ": a tie runs off the end";
        // Positions 0 and 8 are the bottom and top staff lines, so the range covers the staff
        // itself even when all notes lie inside it.
        EXPECT_LE (staff.lowPos, 0) << where;
        EXPECT_GE (staff.highPos, 8) << where;
    }
}
} // namespace

TEST (ScoreInvariants, RandomSongs)
{
    juce::Random rng (20261217);
    for (int i = 0; i < 300; ++i)
    {
        const auto song = randomSong (rng);
        Options o;
        const double grids[] = { 0.0, 0.25, 0.5, 0.125 };
        o.grid = grids[i % 4];
        // The grid changes with each song and the merging after every four, so eight songs in a
        // row cover all eight combinations.
        o.mergeDrums = (i / 4) % 2 == 1;
        checkModel (buildModel (song, o), "song " + std::to_string (i));
        // Stops at the first failing song, which keeps one fault from flooding the output with
        // hundreds of messages.
        if (HasFatalFailure() || HasFailure())
            break;
    }
}

TEST (ScoreInvariants, HostileValuesStillBuildAModel)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    auto s = scoretest::song ({ scoretest::track ("Piano", { { -3, 2, 60 }, { nan, 1, 62 }, { 1, inf, 64 }, { 2, nan, 65 },
                                                             { 1e300, 1, 67 }, { 3, 1, -20 }, { 3, 1, 300, nan } }) },
                              nan);
    // A zero numerator would make measures of no length and a zero denominator would divide by
    // zero, yet the checker still wants a normal grid.
    s.meterMap = { { 0, 0, 4 }, { 1, 3, 0 } };
    s.chords = { { nan, 0, 0, "C" }, { -50, 0, 0, "D" } };
    s.tempoMap = { { inf, 90, 1 } };
    s.extras = juce::JSON::parse (R"({"lyrics": "not a list"})");

    const auto m = buildModel (s, {});
    checkModel (m, "hostile");
    // Marks with unusable positions are moved, not dropped: NaN and negative chord bars go to the
    // first measure, an infinite tempo position to the last.
    ASSERT_EQ (m.chords.size(), 2u);
    EXPECT_EQ (m.chords[0].measure, 0);
    EXPECT_EQ (m.chords[1].measure, 0);
    EXPECT_EQ (m.tempos.back().measure, m.measureCount - 1);
    EXPECT_TRUE (m.lyrics.empty());
}
