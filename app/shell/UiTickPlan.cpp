/*
 * Holds the timing rules behind the window's periodic tick: which duties fall due, how the veil,
 * the logo and the meters move, and how long ticks take. The plan, the meter feed and the timer
 * carry state from call to call, so their results depend on being called once per tick; the other
 * functions work from their arguments alone.
 */
#include "UiTickPlan.h"

#include <cmath>
#include <cstdio>

namespace veskdaw
{

UiTickDuties UiTickPlan::advance()
{
    const int n = ++uiTickCount;
    const int hot = ++hotplugTicks;
    const int beat = ++heartbeatTicks;
    UiTickDuties d;
    d.tick = n;
    d.pollExchange = n % 4 == 0;
    d.stallCheck = n % 8 == 0;
    d.midiHotplug = hot % 60 == 0;
    d.heartbeat = beat % 32 == 0;
    // 160 is a multiple of 32, so an audio health check falls on a heartbeat tick.
    d.audioHealth = beat % 160 == 0;
    d.contextChips = n % 3 == 0;
    d.producerLiveness = n % 60 == 0;
    d.title = n % 15 == 0;
    d.songSync = n % 45 == 0;
    d.navRefresh = n % 30 == 0;
    d.lcdRepaint = n % 15 == 0;
    d.veilStep = n % 2 == 0;
    return d;
}

UiTickDuties UiTickPlan::advance (int ticks)
{
    // Catches up several ticks in one call by merging their flags, so a duty due in between is not
    // lost and one due twice runs once. From a count of 6, three ticks cover 7 to 9: 8 brings the
    // stall check, 9 the context chips, and the reported tick is 9. A count below 1 still advances
    // one tick.
    UiTickDuties all = advance();
    for (int i = 1; i < ticks; ++i)
    {
        const auto d = advance();
        all.tick = d.tick;
        all.pollExchange |= d.pollExchange;
        all.stallCheck |= d.stallCheck;
        all.midiHotplug |= d.midiHotplug;
        all.heartbeat |= d.heartbeat;
        all.audioHealth |= d.audioHealth;
        all.contextChips |= d.contextChips;
        all.producerLiveness |= d.producerLiveness;
        all.title |= d.title;
        all.songSync |= d.songSync;
        all.navRefresh |= d.navRefresh;
        all.lcdRepaint |= d.lcdRepaint;
        all.veilStep |= d.veilStep;
    }
    return all;
}

bool stopPastEnd (bool playing, bool looping, double beat, double songEndBeats)
{
    // The two extra beats let the end ring: a song of 64 beats stops at 66.
    return playing && ! looping && beat >= songEndBeats + 2.0;
}

bool syncCheckBusy (const SyncBusy& b)
{
    return b.exportRunning || b.connectorRunning || b.auditionTake || b.ghostStreaming || b.recArmed || b.playing;
}

std::optional<float> veilFadeStep (float level, bool agentMode, bool evenTick)
{
    const float target = agentMode ? 1.0f : 0.0f;
    if (! evenTick || std::abs (level - target) <= 0.001f)
        return std::nullopt;
    float next = level + (target - level) * 0.55f;
    // The snap ends an approach that would otherwise keep creeping. From 0 to 1 the levels are
    // 0.55, 0.80, 0.91 and 0.96, and the fifth step lands within 0.03 and becomes 1.
    if (std::abs (next - target) < 0.03f)
        next = target;
    return next;
}

float logoGlow (juce::uint32 nowMs, bool producerWorking)
{
    if (! producerWorking)
        return 0.5f;
    const double cycles = (double) nowMs / 3200.0;
    // The fraction of a 3200 ms cycle drives the sine: 800 ms gives 1, 2400 ms gives 0, and a
    // cycle starts at 0.5, the idle value.
    return (float) (0.5 + 0.5 * std::sin (juce::MathConstants<double>::twoPi * (cycles - std::floor (cycles))));
}

bool MasterMeterFeed::step (float readingLeft, float readingRight)
{
    auto channel = [] (float& level, float& peak, float reading) {
        // Rises at once and falls smoothly: -10 with a reading of -50 becomes -14.2. The extra 0.2
        // lets silence reach the -100 floor instead of only nearing it, which moving() relies on
        // to turn false.
        level = reading > level ? reading : juce::jmax (-100.0f, 0.9f * level + 0.1f * reading - 0.2f);
        peak = peak > reading ? juce::jmax (-100.0f, peak - 0.35f) : reading;
    };
    channel (left, leftPeak, readingLeft);
    channel (right, rightPeak, readingRight);
    const float higher = juce::jmax (readingLeft, readingRight);
    master = higher > master ? higher : juce::jmax (-100.0f, 0.9f * master + 0.1f * higher - 0.2f);
    // Measured from the last painted value, so slow drift adds up until it shows. A steady reading
    // makes the level dip by 0.2 and return, which stays under this threshold.
    if (std::abs (master - painted) <= 0.25f)
        return false;
    painted = master;
    return true;
}

bool MasterMeterFeed::moving() const noexcept
{
    for (float level : { left, right, leftPeak, rightPeak })
        if (level > -100.0f)
            return true;
    return false;
}

double TickTimer::begin() const
{
    return on ? juce::Time::getMillisecondCounterHiRes() : 0.0;
}

void TickTimer::end (double started)
{
    if (on)
        if (auto line = add (juce::Time::getMillisecondCounterHiRes() - started))
        {
            std::printf ("%s\n", line->toRawUTF8());
            // Flushed so that the line appears at once even when the output goes to a pipe.
            std::fflush (stdout);
        }
}

std::optional<juce::String> TickTimer::add (double ms)
{
    sum += ms;
    max = juce::jmax (max, ms);
    if (++ticks < 150)
        return std::nullopt;
    auto line = juce::String::formatted ("PERF tick mean=%.2fms max=%.2fms n=%d", sum / 150.0, max, 150);
    // Cleared after the line is built, so each report covers its own 150 ticks.
    sum = max = 0.0;
    ticks = 0;
    return line;
}

} // namespace veskdaw
