// Beat groups, written values and the metric splitting of spans.

#include "score/Rhythm.h"

#include <gtest/gtest.h>

using namespace score;
using namespace score::detail;

namespace
{
MeasureCtx ctxFor (int num, int den, const std::vector<char>* trip = nullptr)
{
    MeasureCtx c;
    c.num = num;
    c.den = den;
    c.length = 4.0 * num / den;
    c.bounds = { 0.0 };
    for (double g : groupsFor (num, den))
        c.bounds.push_back (c.bounds.back() + g);
    c.tripBeats = trip;
    return c;
}

struct Glyph { double s, len; };

std::vector<Glyph> spell (const MeasureCtx& c, double s, double e, bool rest)
{
    std::vector<Glyph> out;
    spellSpan (c, s, e, rest, 0, [&] (double gs, double gl, bool) { out.push_back ({ gs, gl }); });
    return out;
}

std::string describe (const std::vector<Glyph>& g)
{
    std::string t;
    for (const auto& x : g)
        t += juce::String (x.s) .toStdString() + "+" + juce::String (x.len).toStdString() + " ";
    return t;
}
} // namespace

TEST (ScoreRhythm, GroupsByMeter)
{
    struct Case { int num, den; std::vector<double> groups; };
    const Case cases[] = {
        { 4, 4, { 1, 1, 1, 1 } },      { 3, 4, { 1, 1, 1 } },       { 2, 2, { 2, 2 } },
        { 3, 16, { 0.25, 0.25, 0.25 } }, { 6, 8, { 1.5, 1.5 } },    { 12, 8, { 1.5, 1.5, 1.5, 1.5 } },
        { 5, 8, { 1.5, 1 } },          { 7, 8, { 1.5, 1, 1 } },     { 4, 8, { 1.5, 0.5 } },
        { 8, 8, { 1.5, 1, 1, 0.5 } },  { 2, 8, { 1.5 } },           { 1, 8, { 1.5 } },
        { 0, 4, { 4 } },               { 0, 8, { 4 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (groupsFor (c.num, c.den), c.groups) << c.num << "/" << c.den;
}

TEST (ScoreRhythm, WrittenValues)
{
    struct Case { double beats; bool triplet; int type, dots; };
    const Case cases[] = {
        { 4, false, 1, 0 },     { 3, false, 2, 1 },       { 2, false, 2, 0 },      { 1.5, false, 4, 1 },
        { 1, false, 4, 0 },     { 0.75, false, 8, 1 },    { 0.5, false, 8, 0 },    { 0.375, false, 16, 1 },
        { 0.25, false, 16, 0 }, { 0.125, false, 32, 0 },  { 1.0 / 3, true, 8, 0 }, { 2.0 / 3, true, 4, 0 },
        { 1.0 / 6, true, 16, 0 }, { 1.0 / 3, false, 4, 0 }, { 0.3, false, 4, 0 },  { 0.5, true, 8, 0 },
    };
    for (const auto& c : cases)
    {
        NoteVal v;
        v.type = 99;
        v.dots = 9;
        durToVal (c.beats, c.triplet, v);
        EXPECT_EQ (v.type, c.type) << c.beats;
        EXPECT_EQ (v.dots, c.dots) << c.beats;
        EXPECT_EQ (v.triplet, c.triplet) << c.beats;
    }
}

TEST (ScoreRhythm, SpelledSpans)
{
    struct Case { int num, den; double s, e; bool rest; std::vector<Glyph> glyphs; };
    const Case cases[] = {
        // notes in 4/4
        { 4, 4, 0.75, 2.5, false, { { 0.75, 0.25 }, { 1, 1 }, { 2, 0.5 } } },
        { 4, 4, 1, 4, false, { { 1, 3 } } },
        { 4, 4, 0.5, 2, false, { { 0.5, 1.5 } } },
        { 4, 4, 0.25, 1.5, false, { { 0.25, 0.75 }, { 1, 0.5 } } },
        { 4, 4, 0.5, 1.5, false, { { 0.5, 1 } } },          // a syncopated quarter stays whole
        { 4, 4, 1, 3, false, { { 1, 2 } } },                // half over beats 1 and 2
        { 4, 4, 0, 4, false, { { 0, 4 } } },
        { 4, 4, 0, 2.5, false, { { 0, 2 }, { 2, 0.5 } } },
        // rests in 4/4: no dotted rest, half rests only at 0 and 2
        { 4, 4, 1, 4, true, { { 1, 1 }, { 2, 2 } } },
        { 4, 4, 1, 3, true, { { 1, 1 }, { 2, 1 } } },
        { 4, 4, 0.5, 2, true, { { 0.5, 0.5 }, { 1, 1 } } },
        { 4, 4, 0.25, 1, true, { { 0.25, 0.25 }, { 0.5, 0.5 } } },
        // compound and irregular meters
        { 6, 8, 0, 3, false, { { 0, 3 } } },
        { 6, 8, 0, 1.5, true, { { 0, 1.5 } } },
        { 6, 8, 0.5, 3, false, { { 0.5, 1 }, { 1.5, 1.5 } } },
        { 7, 8, 0, 3.5, true, { { 0, 3.5 } } },              // a whole 7/8 measure rests in one glyph
        { 7, 8, 0, 2.5, false, { { 0, 1.5 }, { 1.5, 1 } } },  // no glyph of 2.5 beats: split at the group
        { 5, 8, 1.5, 2.5, true, { { 1.5, 1 } } },
        { 3, 4, 0, 1.5, true, { { 0, 1 }, { 1, 0.5 } } },    // no dotted quarter rest in 3/4
        { 3, 4, 0.5, 2, false, { { 0.5, 1.5 } } },           // but a dotted quarter note from an eighth
        { 3, 4, 0, 3, true, { { 0, 3 } } },
        { 4, 4, 1, 1.0000001, false, {} },                   // shorter than 1e-6: nothing
        { 4, 4, 0.25, 0.25 + 1.0 / 12, false, { { 0.25, 1.0 / 12 } } }, // no grid point inside: kept whole
    };

    for (const auto& c : cases)
    {
        const auto ctx = ctxFor (c.num, c.den);
        const auto got = spell (ctx, c.s, c.e, c.rest);
        bool same = got.size() == c.glyphs.size();
        for (size_t i = 0; same && i < got.size(); ++i)
            same = std::abs (got[i].s - c.glyphs[i].s) < 1e-9 && std::abs (got[i].len - c.glyphs[i].len) < 1e-9;
        EXPECT_TRUE (same) << c.num << "/" << c.den << " [" << c.s << ", " << c.e << ") rest " << c.rest
                           << " gave " << describe (got);
    }
}

TEST (ScoreRhythm, TripletBeats)
{
    const std::vector<char> trip { 1, 0, 0, 0, 0 };
    const auto ctx = ctxFor (4, 4, &trip);

    EXPECT_TRUE (canSingleNote (ctx, 0, 1.0 / 3));
    EXPECT_TRUE (canSingleNote (ctx, 1.0 / 3, 2.0 / 3));
    EXPECT_FALSE (canSingleNote (ctx, 1.0 / 6, 2.0 / 3)); // longer values sit on thirds
    EXPECT_TRUE (canSingleNote (ctx, 1.0 / 6, 1.0 / 6));
    EXPECT_FALSE (canSingleNote (ctx, 2.0 / 3, 2.0 / 3)); // crosses the beat
    EXPECT_TRUE (canSingleRest (ctx, 1.0 / 6, 1.0 / 3));  // rests may start on any sixth
    EXPECT_EQ (splitPoint (ctx, 0, 1.5), 1.0);

    // Two thirds tied over into the next beat split at the beat.
    const auto g = spell (ctx, 2.0 / 3, 1.5, false);
    ASSERT_EQ (g.size(), 2u);
    EXPECT_NEAR (g[0].len, 1.0 / 3, 1e-9);
    EXPECT_NEAR (g[1].s, 1.0, 1e-9);

    // Without flags every beat is straight.
    const auto straight = ctxFor (4, 4, nullptr);
    EXPECT_FALSE (canSingleNote (straight, 0, 1.0 / 3));
    EXPECT_FALSE (tripletAt (straight, 0));
}

TEST (ScoreRhythm, SplitPointsPreferStrongBeats)
{
    const auto four = ctxFor (4, 4);
    EXPECT_EQ (splitPoint (four, 0.75, 2.5), 2.0);   // the middle of the bar
    EXPECT_EQ (splitPoint (four, 0.75, 2.0), 1.0);   // a group boundary
    EXPECT_EQ (splitPoint (four, 0.125, 0.75), 0.5); // an eighth off-beat
    EXPECT_EQ (splitPoint (four, 0.125, 0.25), 0.1875); // no candidate: the middle
    const auto six = ctxFor (6, 8);
    EXPECT_EQ (splitPoint (six, 0.5, 3), 1.5);
}
