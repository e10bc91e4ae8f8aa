#include "commands/TransportText.h"

#include <gtest/gtest.h>

using namespace veskdaw;

namespace
{
Song fourBars()
{
    Song s;
    s.bpm = 120.0;
    s.lengthBars = 4.0;
    return s;
}

Song withMeter (int num, int den, double atBar)
{
    Song s = fourBars();
    s.meterMap.push_back ({ atBar, num, den });
    return s;
}
} // namespace

TEST (TransportText, PositionTextCountsBarsBeatsAndSixteenths)
{
    const auto s = fourBars();
    EXPECT_EQ (positionText (0.0, 0.0, s), "1.1.1  |  0:00.0");
    EXPECT_EQ (positionText (2.75, 5.5, s), "2.2.3  |  0:02.8");
    EXPECT_EQ (positionText (65.0, 130.0, s), "33.3.1  |  1:05.0");
    // In 6/8 a beat is an eighth: quarter 1.5 of bar 0 is its fourth eighth.
    EXPECT_EQ (positionText (0.0, 1.5, withMeter (6, 8, 0.0)), "1.4.1  |  0:00.0");
}

TEST (TransportText, TypedPositions)
{
    const auto s = fourBars();
    struct Case { const char* text; bool seconds; double value; };
    const Case cases[] = {
        { "0:65", true, 65.0 },
        { "1:30.5", true, 90.5 },
        { "-3:00", true, 0.0 },
        { "2", false, 4.0 },       // the start of bar 2
        { "3.2", false, 9.0 },     // bar 3, beat 2
        { "99", false, 16.0 },     // held at the song end
        { "-4", false, 0.0 },      // held at the song start
    };
    for (const auto& c : cases)
    {
        const auto p = parseTypedPosition (c.text, s);
        EXPECT_EQ (p.isSeconds, c.seconds) << c.text;
        EXPECT_DOUBLE_EQ (c.seconds ? p.seconds : p.quarter, c.value) << c.text;
    }
    // Beats count the meter's denominator: bar 2, beat 3 in 6/8 from bar 1 on.
    EXPECT_DOUBLE_EQ (parseTypedPosition ("2.3", withMeter (6, 8, 1.0)).quarter, 5.0);
}

TEST (TransportText, TapTempoSeries)
{
    TapTempo tap;
    EXPECT_EQ (tap.tap (0).count, 1);
    EXPECT_EQ (tap.tap (2500).count, 1);   // a pause over 2 s starts again
    EXPECT_FALSE (tap.tap (3000).bpm.has_value());
    const auto third = tap.tap (3500);
    ASSERT_TRUE (third.bpm.has_value());
    EXPECT_DOUBLE_EQ (*third.bpm, 120.0);
    TapTempo fast;
    for (int i = 0; i < 10; ++i)
        fast.tap (i * 100.0);
    EXPECT_EQ (fast.tap (1000).count, 7);
    EXPECT_DOUBLE_EQ (*fast.tap (1100).bpm, 220.0);
}

TEST (TransportText, NumericEntry)
{
    EXPECT_DOUBLE_EQ (*parseNumeric ("*2", 100.0), 200.0);
    EXPECT_DOUBLE_EQ (*parseNumeric ("/2", 100.0), 50.0);
    EXPECT_DOUBLE_EQ (*parseNumeric ("+5", 100.0), 105.0);
    EXPECT_DOUBLE_EQ (*parseNumeric ("128 BPM", 100.0), 128.0);
    EXPECT_DOUBLE_EQ (*parseNumeric ("  ", 100.0), 100.0);
    EXPECT_FALSE (parseNumeric ("fast", 100.0).has_value());
    EXPECT_FALSE (parseNumeric ("/0", 100.0).has_value());
}

TEST (TransportText, DefaultLoopRegion)
{
    Song s = fourBars();
    s.lengthBars = 16.0;
    auto r = defaultLoopRegion (9.0, s, s);   // inside bar 3
    EXPECT_DOUBLE_EQ (r.start, 8.0);
    EXPECT_DOUBLE_EQ (r.end, 40.0);
    EXPECT_EQ (loopStatusText (r, s), "looping bars 3-10 (drag the ruler to change)");
    // Past the song end the region ends at the end and comes out empty.
    r = defaultLoopRegion (80.0, s, s);
    EXPECT_DOUBLE_EQ (r.end, 64.0);
    EXPECT_FALSE (r.valid());
}

TEST (TransportText, PlayStartsAtTheLoopElseWhereThePositionStands)
{
    struct Case { double shown, songEnd; std::optional<double> loop; double start; };
    const Case cases[] = {
        { 3.5, 20.0, std::nullopt, 3.5 },  // a typed or stopped position
        { 0.0, 20.0, std::nullopt, 0.0 },
        { 20.0, 20.0, std::nullopt, 0.0 }, // at the end: from the start
        { 31.0, 20.0, std::nullopt, 0.0 },
        { -1.0, 20.0, std::nullopt, 0.0 },
        { 3.5, 20.0, 8.0, 8.0 },           // looping: the loop's start wins
        { 31.0, 20.0, 0.0, 0.0 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (playStartSeconds (c.shown, c.songEnd, c.loop), c.start) << c.shown << " / " << c.songEnd;
}
