/*
 * Checks the rules behind the window's regular tick by feeding them made-up ticks, times and
 * levels, so neither a window nor a real clock is needed. A counter that moves by one or more
 * frames decides which duties are due, and its tests count how often each falls over a fixed span.
 * The tick timer and the master meter also carry state from call to call, so their tests depend on
 * the order of the calls. The stop, sync, veil and glow rules work from their arguments, and the
 * veil's level is fed back in by the caller.
 */
#include "shell/UiTickPlan.h"

#include <gtest/gtest.h>

#include <vector>

using namespace veskdaw;

TEST (UiTickPlan, DutiesFallOnTheirPeriods)
{
    UiTickPlan plan;
    UiTickDuties d;
    int polls = 0, stalls = 0, hotplug = 0, beats = 0, audio = 0, titles = 0, syncs = 0;
    // Over 480 ticks the totals give the periods: 120 polls are one every 4 ticks, 60 stall checks
    // one every 8, and 32 titles one every 15.
    for (int i = 0; i < 480; ++i)
    {
        d = plan.advance();
        // Each duty is a bool, which adds 1 when it is due and 0 when it is not.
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

TEST (UiTickPlan, BeatsOfSeveralFramesKeepEveryPeriod)
{
    // At rest the tick comes once every 4 frames: duties of a longer period
    // fall as often as before, shorter ones on every beat.
    UiTickPlan plan;
    // Two single ticks first, so the beats of four land on 6, 10, 14 and so on, never on a
    // multiple of 4. A duty must therefore fall when its period is passed within the beat; testing
    // the tick for an exact multiple would give no polls at all.
    plan.advance();
    plan.advance();
    int polls = 0, stalls = 0, hotplug = 0, beats = 0, audio = 0, titles = 0, syncs = 0, chips = 0, calls = 0;
    for (int frames = 2; frames < 482; frames += 4)
    {
        const auto d = plan.advance (4);
        EXPECT_EQ (d.tick, frames + 4);
        ++calls;
        polls += d.pollExchange;
        stalls += d.stallCheck;
        hotplug += d.midiHotplug;
        beats += d.heartbeat;
        audio += d.audioHealth;
        titles += d.title;
        syncs += d.songSync;
        chips += d.contextChips;
    }
    // 2 single ticks and 120 beats of 4 make 482. No further period ends in the last two frames,
    // so the totals match those of 480 single ticks.
    EXPECT_EQ (plan.count(), 482);
    EXPECT_EQ (polls, 120);
    EXPECT_EQ (stalls, 60);
    EXPECT_EQ (hotplug, 8);
    EXPECT_EQ (beats, 15);
    EXPECT_EQ (audio, 3);
    EXPECT_EQ (titles, 32);
    EXPECT_EQ (syncs, 10);
    // A duty that comes round within each beat is reported once per call, not once per frame.
    EXPECT_EQ (chips, calls);
    // Going back to single ticks carries on from the same count.
    EXPECT_EQ (plan.advance (1).tick, 483);
}

TEST (UiTickPlan, StopPastEnd)
{
    // The stop comes 2.0 after the end, with the limit included: for an end of 16.0, 17.99 plays
    // on and 18.0 stops. It needs the first flag set and the second clear.
    EXPECT_FALSE (stopPastEnd (true, false, 17.99, 16.0));
    EXPECT_TRUE (stopPastEnd (true, false, 18.0, 16.0));
    EXPECT_FALSE (stopPastEnd (true, true, 40.0, 16.0));
    EXPECT_FALSE (stopPastEnd (false, false, 40.0, 16.0));
}

TEST (UiTickPlan, TimerPrintsOneLinePer150Ticks)
{
    TickTimer t;
    // One slow tick among the fast ones separates mean from maximum: 149 times 0.5 plus 7.5 is 82,
    // and 82 / 150 prints as 0.55.
    for (int i = 0; i < 149; ++i)
        EXPECT_FALSE (t.add (i == 10 ? 7.5 : 0.5).has_value());
    const auto line = t.add (0.5);
    ASSERT_TRUE (line.has_value());
    EXPECT_EQ (*line, "PERF tick mean=0.55ms max=7.50ms n=150");
    // The line also starts a new count, so the next tick is the first of another 150.
    EXPECT_FALSE (t.add (1.0).has_value());
}

TEST (UiTickPlan, SyncCheckWaitsWhileAnythingHoldsTheSong)
{
    // Each busy source alone defers the adoption; nothing at all lets it run.
    struct Case
    {
        const char* what;
        SyncBusy busy;
        bool waits;
    };
    // Starts from an idle state and sets a single flag, so a row that fails points at the one
    // source that was ignored.
    auto with = [] (auto set) {
        SyncBusy b;
        set (b);
        return b;
    };
    const Case cases[] = {
        { "idle", {}, false },
        { "export", with ([] (SyncBusy& b) { b.exportRunning = true; }), true },
        { "connector job", with ([] (SyncBusy& b) { b.connectorRunning = true; }), true },
        { "take auditioned", with ([] (SyncBusy& b) { b.auditionTake = true; }), true },
        { "ghost streaming", with ([] (SyncBusy& b) { b.ghostStreaming = true; }), true },
        { "rec armed", with ([] (SyncBusy& b) { b.recArmed = true; }), true },
        { "playing", with ([] (SyncBusy& b) { b.playing = true; }), true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (syncCheckBusy (c.busy), c.waits) << c.what;
}

TEST (UiTickPlan, VeilFadesOnEvenTicksAndSnapsNearTheEnd)
{
    EXPECT_FALSE (veilFadeStep (0.0f, true, false).has_value()); // odd tick: no step
    EXPECT_FALSE (veilFadeStep (1.0f, true, true).has_value());  // already there
    float level = 0.0f;
    std::vector<float> steps;
    // The loop tests whether a step was returned, not its value, so it ends once the level has
    // reached its target. Without the snap at the end the fade would creep on towards 1 in ever
    // smaller steps.
    while (auto next = veilFadeStep (level, true, true))
        steps.push_back (level = *next);
    ASSERT_GE (steps.size(), 3u); // a fade, not a jump
    // Each step covers 0.55 of the way that is left: first 0.55, then 0.55 + 0.55 * 0.45 = 0.7975.
    EXPECT_NEAR (steps[0], 0.55f, 1e-6f);
    EXPECT_NEAR (steps[1], 0.7975f, 1e-6f);
    EXPECT_EQ (steps.back(), 1.0f);
    for (size_t i = 1; i < steps.size(); ++i)
        EXPECT_GT (steps[i], steps[i - 1]);
    // and back down to 0 when agent mode ends
    while (auto next = veilFadeStep (level, false, true))
        level = *next;
    EXPECT_EQ (level, 0.0f);
}

TEST (UiTickPlan, LogoGlowCyclesEvery3200MsWhileTheProducerWorksAndHoldsStillAtRest)
{
    // The glow is a wave around 0.5: a quarter of the 3200 ms cycle is the peak at 800, and three
    // quarters is the low point at 2400.
    EXPECT_NEAR (logoGlow (0), 0.5f, 1e-5f);
    EXPECT_NEAR (logoGlow (800), 1.0f, 1e-5f);
    EXPECT_NEAR (logoGlow (2400), 0.0f, 1e-5f);
    EXPECT_NEAR (logoGlow (3200 + 800), logoGlow (800), 1e-5f);
    for (juce::uint32 t : { 0u, 800u, 2400u, 123457u })
        EXPECT_EQ (logoGlow (t, false), 0.5f) << "nothing moves at rest";
}

TEST (UiTickPlan, MasterMeterRisesAtOnceFallsSlowlyAndRepaintsOnRealMoves)
{
    MasterMeterFeed m;
    EXPECT_TRUE (m.step (-6.0f, -12.0f)); // a new peak shows at once
    EXPECT_FLOAT_EQ (m.left, -6.0f);
    EXPECT_FLOAT_EQ (m.right, -12.0f);
    // The master follows the louder side, here the left at -6.
    EXPECT_FLOAT_EQ (m.master, -6.0f);
    EXPECT_FLOAT_EQ (m.leftPeak, -6.0f);
    // silence: 0.9 x level + 0.1 x reading - 0.2, peaks fall 0.35 dB a tick
    EXPECT_TRUE (m.step (-100.0f, -100.0f));
    // That is -5.4 - 10 - 0.2 = -15.6, so one silent tick doesn't drop the bar straight to the
    // floor.
    EXPECT_NEAR (m.left, 0.9f * -6.0f + 0.1f * -100.0f - 0.2f, 1e-4f);
    EXPECT_NEAR (m.leftPeak, -6.35f, 1e-4f);
    EXPECT_NEAR (m.master, m.left, 1e-4f);
    // a move of 0.25 dB or less is not repainted
    MasterMeterFeed still;
    still.step (-20.0f, -20.0f);
    EXPECT_FALSE (still.step (-20.1f, -20.0f)); // master = 0.9 * -20 + 0.1 * -20 - 0.2 = -20.2
    // 400 ticks are more than enough: a peak falling 0.35 a tick covers the 94 dB from -6 to the
    // floor in under 270. The extra 0.2 lets the level reach -100 instead of only drawing nearer
    // to it.
    for (int i = 0; i < 400; ++i)
        m.step (-100.0f, -100.0f);
    EXPECT_FLOAT_EQ (m.master, -100.0f); // never below the floor
    EXPECT_FLOAT_EQ (m.rightPeak, -100.0f);
}
