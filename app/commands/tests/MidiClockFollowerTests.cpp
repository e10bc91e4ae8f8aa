#include "commands/midi/MidiClockFollower.h"

#include <gtest/gtest.h>

#include <vector>

using namespace veskdaw;

namespace
{
struct Applied
{
    int interval; // 1-based count of intervals since the feed began
    double bpm;
};

// Sends n clocks spaced intervalMs apart, starting at t (updated), and
// returns what was applied, counted in intervals since the first clock of
// the whole run (`done` carries that count between calls).
std::vector<Applied> feed (MidiClockFollower& f, double& t, double intervalMs, int n, int& done)
{
    std::vector<Applied> out;
    for (int i = 0; i < n; ++i)
    {
        if (auto bpm = f.clock (t); bpm > 0.0)
            out.push_back ({ done, bpm });
        t += intervalMs;
        ++done;
    }
    return out;
}

double intervalFor (double bpm) { return 60000.0 / (bpm * 24.0); }
} // namespace

TEST (MidiClockFollower, SteadyClockAppliesOnceAfterThreeAgreeingEstimates)
{
    MidiClockFollower f;
    double t = 1000.0;
    int done = 0;
    // first clock at done=0; the 72nd interval ends at clock index 72
    auto applied = feed (f, t, intervalFor (120.0), 1 + 24 * 10, done);
    ASSERT_EQ (applied.size(), 1u);
    EXPECT_EQ (applied[0].interval, 72);
    EXPECT_NEAR (applied[0].bpm, 120.0, 0.01);
    EXPECT_DOUBLE_EQ (followedSongBpm (applied[0].bpm), 120.0);

    // a drift within half a BPM is not applied again; a change of more is
    auto small = feed (f, t, intervalFor (120.4), 24 * 5, done);
    EXPECT_TRUE (small.empty());
    auto bigger = feed (f, t, intervalFor (121.0), 24 * 5, done);
    ASSERT_EQ (bigger.size(), 1u);
    EXPECT_NEAR (bigger[0].bpm, 121.0, 0.05); // its first quarter holds one older interval
}

TEST (MidiClockFollower, GapRestartsCountingButKeepsTheEstimate)
{
    MidiClockFollower f;
    double t = 1000.0;
    int done = 0;
    ASSERT_EQ (feed (f, t, intervalFor (100.0), 1 + 72, done).size(), 1u);
    const double est = f.estimate();

    t += 250.0; // a quarter second of silence
    f.clock (t);
    EXPECT_EQ (f.counted(), 0);
    EXPECT_EQ (f.agreeing(), 0);
    EXPECT_DOUBLE_EQ (f.estimate(), est);

    // a tempo change after the restart needs two estimates (48 intervals)
    // because the first one after the gap is compared with the kept estimate
    done = 0;
    t += intervalFor (100.8);
    auto after = feed (f, t, intervalFor (100.8), 24 * 4, done);
    ASSERT_EQ (after.size(), 1u);
    EXPECT_EQ (after[0].interval, 47); // the 48th interval after the gap's clock
    EXPECT_NEAR (after[0].bpm, 100.8, 0.01);
}

TEST (MidiClockFollower, TemposOutsideTheRangeAreMeasuredButNeverApplied)
{
    for (double bpm : { 30.0, 39.5, 220.5, 240.0 })
    {
        MidiClockFollower f;
        double t = 1000.0;
        int done = 0;
        EXPECT_TRUE (feed (f, t, intervalFor (bpm), 24 * 8, done).empty()) << bpm;
        EXPECT_NEAR (f.estimate(), bpm, 0.01) << bpm;
        EXPECT_DOUBLE_EQ (f.applied(), 0.0);
    }
    for (double bpm : { 40.1, 219.9 })
    {
        MidiClockFollower f;
        double t = 1000.0;
        int done = 0;
        EXPECT_EQ (feed (f, t, intervalFor (bpm), 1 + 72, done).size(), 1u) << bpm;
    }
}

TEST (MidiClockFollower, JitteryEstimatesNeverAgree)
{
    MidiClockFollower f;
    double t = 1000.0;
    int done = 0;
    for (int q = 0; q < 12; ++q)
    {
        // quarters alternate between 118 and 122 BPM: every estimate differs
        // from its predecessor by more than 1 BPM
        EXPECT_TRUE (feed (f, t, intervalFor (q % 2 ? 122.0 : 118.0), 24, done).empty());
        EXPECT_EQ (f.agreeing(), 0);
    }
}

TEST (MidiClockFollower, BurstsAndSlowTicksResetTheMeasurement)
{
    struct Row { const char* what; double dt; };
    const Row rows[] = { { "burst", 1.0 }, { "duplicate", 0.0 }, { "slow", 200.0 }, { "backwards", -5.0 } };
    for (auto& r : rows)
    {
        MidiClockFollower f;
        double t = 1000.0;
        int done = 0;
        feed (f, t, intervalFor (120.0), 1 + 60, done); // two estimates, mid-quarter
        EXPECT_GT (f.counted(), 0);
        EXPECT_EQ (f.agreeing(), 1);
        const double last = f.lastClockMs();
        EXPECT_DOUBLE_EQ (f.clock (last + r.dt), 0.0) << r.what;
        EXPECT_EQ (f.counted(), 0) << r.what;
        EXPECT_EQ (f.agreeing(), 0) << r.what;
        EXPECT_DOUBLE_EQ (f.lastClockMs(), last + r.dt) << r.what;
    }
}

TEST (MidiClockFollower, TextsAndRounding)
{
    EXPECT_DOUBLE_EQ (followedSongBpm (120.04), 120.0);
    EXPECT_DOUBLE_EQ (followedSongBpm (127.25), 127.3);
    EXPECT_DOUBLE_EQ (followedSongBpm (99.96), 100.0);
    EXPECT_EQ (clockTempoStatus (128.0), "CLOCK IN -> 128.0 (external gear is the conductor)");
    EXPECT_EQ (clockStartStopStatus (true), "CLOCK IN: START");
    EXPECT_EQ (clockStartStopStatus (false), "CLOCK IN: STOP");
}
