#include "shell/UiTickPlan.h"

#include <gtest/gtest.h>

using namespace veskdaw;

TEST (UiTickPlan, DutiesFallOnTheirPeriods)
{
    UiTickPlan plan;
    UiTickDuties d;
    int polls = 0, stalls = 0, hotplug = 0, beats = 0, audio = 0, titles = 0, syncs = 0;
    for (int i = 0; i < 480; ++i)
    {
        d = plan.advance();
        polls += d.pollExchange;
        stalls += d.stallCheck;
        hotplug += d.midiHotplug;
        beats += d.heartbeat;
        audio += d.audioHealth;
        titles += d.title;
        syncs += d.songSync;
        if (d.tick == 60)
        {
            // The 60th tick: polls, hot-plug, liveness, chips and title, but no stall check.
            EXPECT_TRUE (d.pollExchange && d.midiHotplug && d.producerLiveness && d.contextChips && d.title);
            EXPECT_FALSE (d.stallCheck);
        }
    }
    EXPECT_EQ (polls, 120);
    EXPECT_EQ (stalls, 60);
    EXPECT_EQ (hotplug, 8);
    EXPECT_EQ (beats, 15);
    EXPECT_EQ (audio, 3);
    EXPECT_EQ (titles, 32);
    EXPECT_EQ (syncs, 10);
}

TEST (UiTickPlan, StallGuardWarnsOncePerStallOnTheEighthCheck)
{
    StallGuard g;
    EXPECT_FALSE (g.check (true, 1.0));   // it moved (from nowhere)
    for (int i = 0; i < 7; ++i)
        EXPECT_FALSE (g.check (true, 1.0)) << i;
    EXPECT_TRUE (g.check (true, 1.0));    // the 8th stalled check
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE (g.check (true, 1.0));
    EXPECT_FALSE (g.check (true, 1.5));   // moved: a new stall may warn again
    for (int i = 0; i < 7; ++i)
        g.check (true, 1.5);
    EXPECT_TRUE (g.check (true, 1.5));
    EXPECT_FALSE (g.check (false, 1.5));  // stopped resets
    EXPECT_EQ (g.stalledChecks(), 0);
    EXPECT_EQ (stallWarning (""), "[guard] transport STALLED while playing - no plugin flight open");
    EXPECT_EQ (stallWarning ("ZamDelay"), "[guard] transport STALLED while playing - open plugin flight: ZamDelay");
}

TEST (UiTickPlan, StopPastEndAndAutoScroll)
{
    EXPECT_FALSE (stopPastEnd (true, false, 17.99, 16.0));
    EXPECT_TRUE (stopPastEnd (true, false, 18.0, 16.0));
    EXPECT_FALSE (stopPastEnd (true, true, 40.0, 16.0));
    EXPECT_FALSE (stopPastEnd (false, false, 40.0, 16.0));

    // 1000 px canvas, 64-beat song: fit is 15.625 px/beat; at 50 px/beat 20 beats show.
    EXPECT_FALSE (autoScrollStart (30.0, 0.0, 10.0, 1000.0, 64.0, 64.0));   // whole song in view
    EXPECT_FALSE (autoScrollStart (16.0, 0.0, 50.0, 1000.0, 64.0, 64.0));   // within 85 %
    EXPECT_DOUBLE_EQ (*autoScrollStart (18.0, 0.0, 50.0, 1000.0, 64.0, 64.0), 15.0);
    EXPECT_DOUBLE_EQ (*autoScrollStart (1.0, 10.0, 50.0, 1000.0, 64.0, 64.0), 0.0);   // jumped back
    EXPECT_FALSE (autoScrollStart (18.0, 0.0, 0.0, 1000.0, 64.0, 64.0));
}

TEST (UiTickPlan, TimerPrintsOneLinePer150Ticks)
{
    TickTimer t;
    for (int i = 0; i < 149; ++i)
        EXPECT_FALSE (t.add (i == 10 ? 7.5 : 0.5).has_value());
    const auto line = t.add (0.5);
    ASSERT_TRUE (line.has_value());
    EXPECT_EQ (*line, "PERF tick mean=0.55ms max=7.50ms n=150");
    EXPECT_FALSE (t.add (1.0).has_value());
}
