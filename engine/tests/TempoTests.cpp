#include "engine/model/Tempo.h"

#include <gtest/gtest.h>

#include <cmath>

using engine::TempoSequence;

namespace
{
// Closed forms written out independently of the engine's helpers.
double rampTime (double beats, double bpm0, double bpm1, double len)
{
    // bpm(b) = bpm0 + (bpm1 - bpm0) b / len ; t = int 60 / bpm db
    const double k = (bpm1 - bpm0) / len;
    return 60.0 / k * std::log ((bpm0 + k * beats) / bpm0);
}
} // namespace

TEST (Tempo, ConstantTempoAndDefaults)
{
    TempoSequence t;
    EXPECT_EQ (t.getNumTempos(), 1);
    EXPECT_DOUBLE_EQ (t.toTime (8.0), 4.0);
    t.setBpm (0, 90.0);
    EXPECT_DOUBLE_EQ (t.toTime (3.0), 2.0);
    EXPECT_DOUBLE_EQ (t.toBeats (2.0), 3.0);
    EXPECT_DOUBLE_EQ (t.toTime (-1.5), -1.0);   // before zero: tempo 0 extends
}

TEST (Tempo, CurvesMatchClosedForms)
{
    // 120 BPM at beat 0, 180 BPM at beat 8, then constant; the curve of point 0 shapes the change.
    struct Case { float curve; double beat; double expected; };
    const double lnRatio = std::log (180.0 / 120.0);
    const Case cases[] = {
        { 1.0f,  4.0, 2.0 },                                        // step: 120 held
        { 1.0f,  10.0, 4.0 + 2.0 * 60.0 / 180.0 },                  // then 180
        { 0.0f,  4.0, rampTime (4.0, 120, 180, 8) },                // linear ramp in beats
        { 0.0f,  8.0, 8.0 * lnRatio },                              // whole ramp: 60 L / d ln(b1/b0) = 8 ln 1.5
        { 0.0f,  12.0, 8.0 * lnRatio + 4.0 / 3.0 },
        { 0.5f,  3.0, 1.5 },                                        // hold half the beats
        { 0.5f,  6.0, 2.0 + rampTime (2.0, 120, 180, 4) },
        { 0.5f,  8.0, 2.0 + 4.0 * lnRatio },
        { -0.5f, 2.0, rampTime (2.0, 120, 180, 4) },                // ramp first ...
        { -0.5f, 8.0, 4.0 * lnRatio + 4.0 / 3.0 },                  // ... then hold 180
        { -1.0f, 8.0, 8.0 / 3.0 },                                  // jump right away
    };
    for (auto& c : cases)
    {
        TempoSequence t;
        t.setTempo (0, 120.0, c.curve);
        t.insertTempo (8.0, 180.0, 1.0f);
        EXPECT_NEAR (t.toTime (c.beat), c.expected, 1.0e-12) << "curve " << c.curve << " beat " << c.beat;
        EXPECT_NEAR (t.toBeats (c.expected), c.beat, 1.0e-9) << "curve " << c.curve << " beat " << c.beat;
    }
}

TEST (Tempo, RoundTripAcrossManyPoints)
{
    TempoSequence t;
    t.setTempo (0, 100.0, 0.0f);
    t.insertTempo (4.0, 140.0, 0.3f);
    t.insertTempo (10.0, 70.0, -0.7f);
    t.insertTempo (16.0, 200.0, 1.0f);
    double last = -1.0;
    for (double b = 0.0; b < 40.0; b += 0.137)
    {
        const double s = t.toTime (b);
        EXPECT_GT (s, last);   // strictly increasing
        last = s;
        EXPECT_NEAR (t.toBeats (s), b, 1.0e-9);
    }
    EXPECT_NEAR (t.getBpmAt (2.0), 120.0, 1.0e-9);   // halfway along the 100 -> 140 ramp
    EXPECT_NEAR (t.getBpmAt (12.0), 200.0, 1.0e-9);  // 70 ramp done: held 200 reached?
}

TEST (Tempo, InsertReplacesSameBeatAndLimits)
{
    TempoSequence t;
    EXPECT_EQ (t.insertTempo (4.0, 130.0, 3.0f), 1);
    EXPECT_EQ (t.insertTempo (4.0, 140.0, -5.0f), 1);
    EXPECT_EQ (t.getNumTempos(), 2);
    EXPECT_DOUBLE_EQ (t.getTempo (1).bpm, 140.0);
    EXPECT_FLOAT_EQ (t.getTempo (1).curve, -1.0f);
    int calls = 0;
    t.onChange = [&] { ++calls; };
    t.removeTempo (0);   // tempo 0 stays
    EXPECT_EQ (t.getNumTempos(), 2);
    t.removeTempo (1);
    EXPECT_EQ (calls, 1);
}

TEST (Tempo, BarsAndBeatsFollowTimeSignatures)
{
    TempoSequence t;
    t.insertTimeSig (8.0, 6, 8);   // two bars of 4/4, then 6/8 (eighth-note beats)
    struct Case { double beat; int bars; double beats; };
    const Case cases[] = { { 0, 0, 0 }, { 5, 1, 1 }, { 8, 2, 0 }, { 14, 3, 0 }, { 16.5, 3, 2.5 } };
    for (auto& c : cases)
    {
        auto bb = t.toBarsAndBeats (c.beat);
        EXPECT_EQ (bb.bars, c.bars) << c.beat;
        EXPECT_NEAR (bb.beats, c.beats, 1e-9) << c.beat;
        EXPECT_NEAR (t.barsAndBeatsToBeats ({ c.bars, c.beats }), c.beat, 1e-9);
    }
    EXPECT_EQ (t.getTimeSigAt (9.0).denominator, 8);
    EXPECT_EQ (t.getTimeSigAt (7.9).numerator, 4);
}

TEST (Tempo, SettingAllPointsAtOnceMatchesInsertingThemOneByOne)
{
    // points out of order, two on one beat (the later counts), one at beat 0,
    // values past the limits and a time signature list with the same shapes
    std::vector<TempoSequence::Tempo> points;
    juce::Random rng (7);
    for (int i = 0; i < 300; ++i)
        points.push_back ({ (double) rng.nextInt (200) * 0.5, 10.0 + rng.nextDouble() * 300.0, (float) (rng.nextDouble() * 2.0 - 1.0) });
    points.push_back ({ 12.0, 2000.0, 5.0f });
    points.push_back ({ 0.0, 77.0, 0.0f });

    TempoSequence oneByOne, atOnce;
    for (auto& p : points)
    {
        if (p.startBeat <= 0.0)
            oneByOne.setTempo (0, p.bpm, p.curve);
        else
            oneByOne.insertTempo (p.startBeat, p.bpm, p.curve);
    }
    atOnce.insertTempo (500.0, 99.0); // replaced by the list
    int notified = 0;
    atOnce.onChange = [&notified] { ++notified; };
    atOnce.setTempos (points);
    EXPECT_EQ (notified, 1);

    ASSERT_EQ (atOnce.getNumTempos(), oneByOne.getNumTempos());
    for (int i = 0; i < atOnce.getNumTempos(); ++i)
    {
        EXPECT_DOUBLE_EQ (atOnce.getTempo (i).startBeat, oneByOne.getTempo (i).startBeat) << i;
        EXPECT_DOUBLE_EQ (atOnce.getTempo (i).bpm, oneByOne.getTempo (i).bpm) << i;
        EXPECT_FLOAT_EQ (atOnce.getTempo (i).curve, oneByOne.getTempo (i).curve) << i;
    }
    EXPECT_DOUBLE_EQ (atOnce.getTempo (0).bpm, 77.0);
    EXPECT_DOUBLE_EQ (atOnce.getBpmAt (12.0), 1000.0);
    for (double b = 0.0; b < 120.0; b += 3.7)
        EXPECT_DOUBLE_EQ (atOnce.toTime (b), oneByOne.toTime (b)) << b;

    TempoSequence sigs;
    sigs.setTimeSigs ({ { 8.0, 3, 4 }, { 0.0, 7, 8 }, { 8.0, 5, 4 }, { 20.0, 99, 0 } });
    ASSERT_EQ (sigs.getNumTimeSigs(), 3);
    EXPECT_EQ (sigs.getTimeSig (0).numerator, 7);
    EXPECT_EQ (sigs.getTimeSig (1).numerator, 5);
    EXPECT_EQ (sigs.getTimeSig (2).numerator, 64);
    EXPECT_EQ (sigs.getTimeSig (2).denominator, 1);
}
