// Page layout: spacing, system breaking and stretching, staff placement, hit
// boxes, tie pairs, beat <-> x and the beam line.

#include "ScoreTestUtil.h"
#include "score/Layout.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace score;
using namespace scoretest;

namespace
{
// A hand-made one-staff model: measure i has length lengths[i] and the onsets
// onsets[i] (each a quarter-rest-free note column), no meter shown.
Model handModel (const std::vector<double>& lengths, const std::vector<std::vector<double>>& onsets)
{
    Model m;
    m.measureCount = (int) lengths.size();
    Staff st;
    st.name = "Piano";
    st.track = 0;
    double start = 0.0;
    for (size_t i = 0; i < lengths.size(); ++i)
    {
        Measure mm;
        mm.start = start;
        mm.length = lengths[i];
        mm.onsets = onsets[i].empty() ? std::vector<double> { 0.0 } : onsets[i];
        start += lengths[i];
        st.measures.push_back (mm);
    }
    m.staves.push_back (st);
    return m;
}

PageParams page (int width, float sp = 10.0f)
{
    PageParams p;
    p.scale = sp;
    p.width = width;
    p.height = 800;
    return p;
}

// Right limit of every system.
float rightLimit (const Layout& l) { return l.contentX + std::max (240.0f, l.paperW - 90.0f); }
} // namespace

TEST (ScoreLayout, SheetFollowsWidth)
{
    struct Case { int width; int fixed; bool print; float paperW, paperX; };
    const Case cases[] = {
        { 1000, 0, false, 972, 14 },   // minus 28
        { 300, 0, false, 320, 2 },     // never below 320, held at x 2
        { 3000, 0, false, 1380, 810 }, // never above 1380
        { 500, 1190, true, 1020, 85 }, // print width, minus 170
    };
    for (const auto& c : cases)
    {
        Layout l;
        auto p = page (c.width);
        p.fixedWidth = c.fixed;
        p.printMode = c.print;
        l.layout (handModel ({ 4 }, { {} }), p);
        EXPECT_FLOAT_EQ (l.paperW, c.paperW) << c.width;
        EXPECT_FLOAT_EQ (l.paperX, c.paperX) << c.width;
        EXPECT_FLOAT_EQ (l.contentX, c.paperX + 64) << c.width;
    }
}

TEST (ScoreLayout, NaturalWidths)
{
    const float sp = 10.0f;
    struct Case { double length; std::vector<double> onsets; float spaces; };
    const Case cases[] = {
        { 4, {}, 9.55f },                   // an empty 4/4 measure
        { 4, { 0, 1, 2, 3 }, 1 + 4 * 5.25f + 1.2f }, // four quarters
        { 4, { 0, 0.01, 2 }, (float) (1 + 2.1 + (2.1 + 1.05 * std::log2 (8 * (2 - 50 / 5040.0))) + 6.3 + 1.2) }, // below a 32nd: like a 32nd
        { 8, {}, 1 + 7.35f + 1.2f },        // above a whole note: like a whole note
        { 0.125, {}, 1 + 2.1f + 1.2f },     // a 32nd measure
    };
    for (const auto& c : cases)
    {
        // Measure 1 (after a first one) sits in the last system at its natural width.
        Layout l;
        l.layout (handModel ({ 4, c.length }, { {}, c.onsets }), page (3000, sp));
        ASSERT_EQ (l.meas.size(), 2u);
        EXPECT_NEAR (l.meas[1].w, c.spaces * sp, 1e-3) << c.length;
    }

    // A shown meter adds 3.2 sp and moves the first column right by it.
    auto m = handModel ({ 4, 4 }, { {}, {} });
    m.staves[0].measures[1].showMeter = true;
    Layout l;
    l.layout (m, page (3000, sp));
    EXPECT_NEAR (l.meas[1].w, 12.75f * sp, 1e-3);
    EXPECT_NEAR (l.meas[1].xs[0] - l.meas[1].x, 4.2f * sp, 1e-3);
    EXPECT_NEAR (l.meas[0].xs[0] - l.meas[0].x, sp, 1e-3);
}

TEST (ScoreLayout, PadsForAccidentalsDisplacedHeadsAndDots)
{
    // A sharp pads its column 1.5 sp, a dot 0.7 sp: the largest counts.
    auto m = handModel ({ 4, 4 }, { {}, { 0, 2 } });
    auto& v = m.staves[0].measures[1].voices[0];
    Element a;
    a.start = 0;
    a.val.dots = 1;
    Head h;
    h.accidental = 1;
    a.heads = { h };
    Element b;
    b.start = 2;
    b.val.dots = 1;
    b.heads = { Head {} };
    v = { a, b };
    Layout l;
    l.layout (m, page (3000));
    EXPECT_NEAR (l.meas[1].xs[0] - l.meas[1].x, 10 + 15, 1e-3);
    EXPECT_NEAR (l.meas[1].xs[1] - l.meas[1].xs[0], (2.1 + 1.05 * 4) * 10 + 7, 1e-3);
    EXPECT_NEAR (l.meas[1].w, 10 + 15 + 63 + 7 + 63 + 12, 1e-3);
}

TEST (ScoreLayout, OnsetsShareColumnsByTheirGridRounding)
{
    Model m = handModel ({ 4 }, { { 0, 0.5 } });
    m.staves.push_back (m.staves[0]);
    m.staves[1].measures[0].onsets = { 0, 0.5 + 1e-5, 0.5 + 3e-4 };
    Layout l;
    l.layout (m, page (1000));
    ASSERT_EQ (l.meas[0].beats.size(), 3u);
    EXPECT_DOUBLE_EQ (l.meas[0].beats[1], 2520 / 5040.0);
    EXPECT_DOUBLE_EQ (l.meas[0].beats[2], 2522 / 5040.0);
}

TEST (ScoreLayout, BreakingAndStretching)
{
    const float sp = 10.0f;
    {
        // Empty measures of 95.5 px on a 434 px line: four to a system,
        // widened to end at the right limit; the last system stays natural.
        std::vector<double> lengths (9, 4.0);
        Layout l;
        l.layout (handModel (lengths, std::vector<std::vector<double>> (9)), page (600, sp));
        const float R = rightLimit (l);
        ASSERT_EQ (l.systems.size(), 3u);
        EXPECT_EQ (l.systems[0].first, 0);
        EXPECT_EQ (l.systems[0].count, 4);
        EXPECT_EQ (l.systems[1].count, 4);
        EXPECT_EQ (l.systems[2].count, 1);
        EXPECT_NEAR (l.meas[3].endX, R, 1e-2);
        EXPECT_NEAR (l.meas[7].endX, R, 1e-2);
        const float x0 = l.contentX + 4.8f * sp;
        EXPECT_NEAR (l.meas[0].x, x0, 1e-3);
        EXPECT_NEAR (l.meas[4].x, x0, 1e-3);
        EXPECT_NEAR (l.meas[0].w, (R - x0) / 4, 1e-2);
        EXPECT_NEAR (l.meas[8].w, 95.5f, 1e-3);
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ (l.meas[(size_t) i].sys, i / 4);
    }
    {
        // A short measure before an over-long one is widened at most 1.6
        // times; the over-long one stands alone, unstretched, past the
        // limit; the last one is natural.
        std::vector<double> wide;
        for (int k = 0; k < 32; ++k)
            wide.push_back (k * 0.125);
        Layout l;
        l.layout (handModel ({ 4, 4, 4 }, { {}, wide, {} }), page (340, sp));
        const float R = rightLimit (l);
        ASSERT_EQ (l.systems.size(), 3u);
        EXPECT_NEAR (l.meas[0].w, 95.5f * 1.6f, 1e-2);
        EXPECT_LT (l.meas[0].endX, R);
        EXPECT_EQ (l.systems[1].count, 1);
        EXPECT_NEAR (l.meas[1].w, (1 + 32 * 2.1f + 1.2f) * sp, 1e-2); // 32nds
        EXPECT_GT (l.meas[1].endX, R);
        EXPECT_NEAR (l.meas[2].w, 95.5f, 1e-3);
    }
    {
        // A last system that is nearly full keeps natural widths.
        std::vector<double> lengths (4, 4.0);
        Layout l;
        l.layout (handModel (lengths, std::vector<std::vector<double>> (4)), page (600, sp));
        ASSERT_EQ (l.systems.size(), 1u);
        for (const auto& g : l.meas)
            EXPECT_NEAR (g.w, 95.5f, 1e-3);
    }
}

TEST (ScoreLayout, VerticalPlacement)
{
    auto m = handModel ({ 4, 4 }, { {}, {} });
    m.staves.push_back (m.staves[0]);
    m.staves[0].highPos = 14; // three steps of ledger room above
    m.staves[1].lowPos = -6;
    m.staves[1].dyns.push_back ({ 0.0, 3 });
    m.tempos.push_back ({ 0, 120.0 });
    const float sp = 10.0f;
    for (bool stand : { false, true })
    {
        auto p = page (1000, sp);
        p.takeOnStand = stand;
        Layout l;
        l.layout (m, p);
        ASSERT_EQ (l.systems.size(), 1u);
        const auto& s = l.systems[0];
        const float top = stand ? 146.0f : 132.0f;
        const float above0 = 3 * sp + 1.4f * sp + 3 * sp; // ledger room + tempo line
        const float below0 = 2.6f * sp;
        const float above1 = 2.6f * sp;
        const float below1 = 3 * sp + 1.4f * sp + 2.2f * sp; // ledgers + dynamics
        EXPECT_FLOAT_EQ (s.y, top);
        EXPECT_NEAR (s.staffY[0], top + above0, 1e-3);
        EXPECT_NEAR (s.staffY[1], top + above0 + 5.4f * sp + below0 + above1, 1e-3);
        EXPECT_NEAR (s.height, above0 + below0 + above1 + below1 + 2 * 5.4f * sp, 1e-3);
        EXPECT_NEAR (l.totalHeight, top + s.height + 3.6f * sp + 56, 1e-3);
        ASSERT_EQ (l.labelHits.size(), 2u);
        EXPECT_NEAR (l.labelHits[1].mute.y, s.staffY[1] + 2.7f * sp, 1e-3);
        EXPECT_FLOAT_EQ (l.labelHits[1].solo.x, l.contentX - 41);
    }
}

TEST (ScoreLayout, ScrollIsClampedToTheContent)
{
    std::vector<double> lengths (60, 4.0);
    const auto m = handModel (lengths, std::vector<std::vector<double>> (60));
    Layout l;
    auto p = page (400);
    p.scrollY = 1e9;
    l.layout (m, p);
    EXPECT_DOUBLE_EQ (l.scrollY, l.totalHeight - 34 - (800 - 56));
    p.scrollY = -5;
    l.layout (m, p);
    EXPECT_DOUBLE_EQ (l.scrollY, 0.0);

    // An empty model lays out nothing.
    l.layout (Model {}, p);
    EXPECT_TRUE (l.systems.empty());
    EXPECT_DOUBLE_EQ (l.totalHeight, 0.0);
}

TEST (ScoreLayout, BeatToXRoundTrip)
{
    // Sixteenths, triplets, a dotted note and an empty measure, in 4/4 and 7/8.
    auto s = song ({ track ("Piano", { { 0, 0.25, 60 }, { 0.25, 0.25, 62 }, { 0.5, 0.75, 64 }, { 2, 1.0 / 3, 65 },
                                       { 2 + 1.0 / 3, 1.0 / 3, 67 }, { 2 + 2.0 / 3, 1.0 / 3, 69 }, { 3, 1, 72 },
                                       { 9, 0.5, 60 }, { 10.5, 1, 62 } }) },
                   4);
    s.meterMap = { { 0, 4, 4 }, { 2, 7, 8 } };
    const auto model = buildModel (s, {});
    Layout l;
    l.layout (model, page (900));
    ASSERT_EQ (l.meas.size(), 4u);

    for (int m = 0; m < 4; ++m)
    {
        const double start = l.measureStart (m), L = l.measureLength (m);
        float prev = -1e9f;
        for (double b = 0; b < L - 1e-9; b += 1.0 / 48)
        {
            const float x = l.beatToX (m, b);
            EXPECT_GE (x, prev) << m << " " << b;
            prev = x;
            EXPECT_NEAR (l.xToBeat (m, x), start + b, 2e-3) << m << " " << b;
        }
        // Columns map to their onsets exactly.
        for (size_t k = 0; k < l.meas[(size_t) m].beats.size(); ++k)
        {
            EXPECT_FLOAT_EQ (l.beatToX (m, l.meas[(size_t) m].beats[k]), l.meas[(size_t) m].xs[k]);
            EXPECT_DOUBLE_EQ (l.xToBeat (m, l.meas[(size_t) m].xs[k]), start + l.meas[(size_t) m].beats[k]);
        }
        // Past the end: the measure's last beat.
        EXPECT_FLOAT_EQ (l.beatToX (m, L + 1), l.meas[(size_t) m].endX - 10);
        EXPECT_DOUBLE_EQ (l.xToBeat (m, l.meas[(size_t) m].endX + 50), start + L - 1e-6);
        EXPECT_DOUBLE_EQ (l.xToBeat (m, l.meas[(size_t) m].x - 50), start + l.meas[(size_t) m].beats[0]);
    }

    // Measure indices are clamped.
    EXPECT_FLOAT_EQ (l.beatToX (-3, 0), l.beatToX (0, 0));
    EXPECT_FLOAT_EQ (l.beatToX (99, 0), l.beatToX (3, 0));
    EXPECT_DOUBLE_EQ (l.xToBeat (99, l.meas[3].xs[0]), l.measureStart (3));

    // Measures by beat, with the 1e-6 tolerance at a barline.
    struct Case { double beat; int measure; };
    const Case cases[] = { { -1, 0 }, { 0, 0 }, { 3.9, 0 }, { 4 - 5e-7, 1 }, { 8, 2 }, { 11.4, 2 }, { 11.5, 3 }, { 100, 3 } };
    for (const auto& c : cases)
        EXPECT_EQ (l.measureAtBeat (c.beat), c.measure) << c.beat;
}

TEST (ScoreLayout, HeadHitsAndTies)
{
    // A second (C and D together) displaces one head; a tied note across a
    // barline pairs with the next note even over rests.
    auto model = piano ({ { 0, 1, 60 }, { 0, 1, 62 }, { 3, 2, 67 }, { 6, 1, 64 } });
    Layout l;
    l.layout (model, page (1000));
    const float sp = 10.0f;

    int displaced = 0;
    for (const auto& h : l.hits)
    {
        const auto& e = model.staves[0].measures[(size_t) h.measure].voices[(size_t) h.voice][(size_t) h.element];
        const auto& head = e.heads[(size_t) h.head];
        const auto& g = l.meas[(size_t) h.measure];
        const float colX = g.xs[(size_t) l.onsetIndex (h.measure, e.start)];
        const float shift = head.displaced ? (e.stemUp ? 1.25f * sp : -1.25f * sp) : 0.0f;
        displaced += head.displaced ? 1 : 0;
        EXPECT_FLOAT_EQ (h.box.x, colX + shift - 1);
        EXPECT_FLOAT_EQ (h.box.w, 1.25f * sp + 2);
        EXPECT_NEAR (h.box.y + h.box.h / 2, l.posY (l.systems[(size_t) g.sys].staffY[0], head.pos), 1e-3);
        EXPECT_TRUE (head.src == h.src);
    }
    EXPECT_EQ (displaced, 1);
    EXPECT_GE (l.hits.size(), 5u); // two chord heads, the tied G twice, E

    ASSERT_EQ (l.ties.size(), 1u);
    const auto& t = l.ties[0];
    EXPECT_EQ (t.fromMeasure, 0);
    EXPECT_EQ (t.toMeasure, 1);
    const auto& from = model.staves[0].measures[0].voices[0][(size_t) t.fromElement];
    const auto& to = model.staves[0].measures[1].voices[0][(size_t) t.toElement];
    EXPECT_TRUE (from.tieToNext);
    EXPECT_TRUE (to.tieFromPrev);

    // A tie start followed by rests and then a note ties to that note; one at
    // the last note of the staff makes no pair.
    auto hand = handModel ({ 4, 4 }, { { 0, 1 }, { 0 } });
    Element a;
    a.heads = { Head {} };
    a.tieToNext = true;
    Element r;
    r.start = 1;
    r.rest = true;
    Element b;
    b.heads = { Head {} };
    b.tieToNext = true;
    hand.staves[0].measures[0].voices[0] = { a, r };
    hand.staves[0].measures[1].voices[0] = { b };
    l.layout (hand, page (1000));
    ASSERT_EQ (l.ties.size(), 1u);
    EXPECT_EQ (l.ties[0].fromElement, 0);
    EXPECT_EQ (l.ties[0].toMeasure, 1);
    EXPECT_EQ (l.ties[0].toElement, 0);
}

namespace
{
// One measure of beamed eighths at 0, 0.5, 1, ... with the given head
// positions and stem direction.
Model beamed (std::vector<std::vector<int>> chords, bool up, int type = 8)
{
    std::vector<double> onsets;
    for (size_t i = 0; i < chords.size(); ++i)
        onsets.push_back ((double) i * 0.5);
    auto m = handModel ({ 4 }, { onsets });
    auto& meas = m.staves[0].measures[0];
    Measure::Beam beam;
    for (size_t i = 0; i < chords.size(); ++i)
    {
        Element e;
        e.start = (double) i * 0.5;
        e.dur = 0.5;
        e.val.type = type;
        e.stemUp = up;
        e.beam = 0;
        for (int p : chords[i])
        {
            Head h;
            h.pos = p;
            e.heads.push_back (h);
        }
        meas.voices[0].push_back (e);
        beam.elements.push_back ((int) i);
    }
    meas.beams.push_back (beam);
    return m;
}

struct BeamLine { float yA, yZ; std::vector<float> tips; };

BeamLine beamLine (const Model& m, const Layout& l)
{
    BeamLine out;
    const auto& v = m.staves[0].measures[0].voices[0];
    for (const auto& e : v)
    {
        const float sx = l.stemX (e, l.meas[0].xs[(size_t) l.onsetIndex (0, e.start)]);
        out.tips.push_back (l.beamTipY (m, 0, 0, 0, e, sx));
    }
    out.yA = out.tips.front();
    out.yZ = out.tips.back();
    return out;
}
} // namespace

TEST (ScoreLayout, BeamSlopeAndStemLengths)
{
    const float sp = 10.0f;
    struct Case { const char* what; std::vector<std::vector<int>> chords; bool up; float slope; };
    const Case cases[] = {
        { "octave up, stems up", { { 0 }, { 7 } }, true, -sp },     // held at one space
        { "octave down, stems down", { { 7 }, { 0 } }, false, sp },
        { "a step", { { 2 }, { 3 } }, true, -0.5f * sp },            // the natural slope
        { "flat", { { 4 }, { 4 }, { 4 } }, false, 0 },
    };
    for (const auto& c : cases)
    {
        const auto m = beamed (c.chords, c.up);
        Layout l;
        l.layout (m, page (1000, sp));
        const auto line = beamLine (m, l);
        EXPECT_NEAR (line.yZ - line.yA, c.slope, 1e-3) << c.what;
    }

    // A low note between two high ones, stems down: the line is lowered
    // until the middle stem is 3.5 sp long, flat between equal ends; every
    // stem is at least 3.5 sp long.
    for (bool up : { false, true })
    {
        const auto m = up ? beamed ({ { 0 }, { 9 }, { 0 } }, true) : beamed ({ { 8 }, { -1 }, { 8 } }, false);
        Layout l;
        l.layout (m, page (1000, sp));
        const auto line = beamLine (m, l);
        const float t = l.systems[0].staffY[0];
        const auto& v = m.staves[0].measures[0].voices[0];
        for (size_t i = 0; i < v.size(); ++i)
        {
            const float stem = up ? l.posY (t, v[i].heads.back().pos) - line.tips[i]
                                  : line.tips[i] - l.posY (t, v[i].heads.front().pos);
            EXPECT_GE (stem, 3.5f * sp - 1e-3) << up << i;
        }
        const float middle = up ? l.posY (t, 9) - line.tips[1] : line.tips[1] - l.posY (t, -1);
        EXPECT_NEAR (middle, 3.5f * sp, 1e-3) << up;
        EXPECT_NEAR (line.yA, line.yZ, 1e-3) << up;
    }

    // An element outside any beam has no beam line.
    auto m = beamed ({ { 0 }, { 2 } }, true);
    Element loose = m.staves[0].measures[0].voices[0][0];
    loose.beam = -1;
    Layout l;
    l.layout (m, page (1000, sp));
    EXPECT_FLOAT_EQ (l.beamTipY (m, 0, 0, 0, loose, 100), 0.0f);
    loose.beam = 3;
    EXPECT_FLOAT_EQ (l.beamTipY (m, 0, 0, 0, loose, 100), 0.0f);
}
