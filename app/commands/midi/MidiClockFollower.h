#pragma once
// Follows an incoming MIDI clock (24 clocks a quarter note) and tells when the
// song should take a new tempo. One estimate per 24 counted intervals; an
// estimate is applied only when it and the two before it agree pairwise
// within 1 BPM, it differs from the tempo applied last by more than 0.5 BPM,
// and it lies in 40..220 BPM. An interval counts only when it is longer than
// 1 ms and shorter than 200 ms; anything else is a gap or a burst and restarts
// the measurement (the previous estimate is kept).
//
// Plain arithmetic on its own fields: safe to call on the MIDI thread, never
// allocates or locks. One thread only (the MIDI thread owns it after set-up).

#include <juce_core/juce_core.h>

namespace veskdaw
{

class MidiClockFollower
{
public:
    // One timing clock that arrived at nowMs (high-resolution milliseconds).
    // Returns the tempo to apply, or 0 when nothing is to be applied.
    double clock (double nowMs) noexcept;

    double lastClockMs() const noexcept { return lastMs; }
    double estimate() const noexcept { return clockEstimate; }
    double applied() const noexcept { return clockApplied; }
    int agreeing() const noexcept { return clockAgree; }
    int counted() const noexcept { return clockCount; }

    static constexpr int clocksPerQuarter = 24;
    static constexpr double minBpm = 40.0, maxBpm = 220.0;

private:
    double lastMs = -1.0, clockSumMs = 0.0, clockEstimate = 0.0, clockApplied = 0.0;
    int clockCount = 0, clockAgree = 0;
};

// A followed tempo as the song stores it: one decimal, half away from zero.
double followedSongBpm (double bpm);

// Status texts of the clock input.
juce::String clockTempoStatus (double bpm); // "CLOCK IN -> 120.0 (external gear is the conductor)"
juce::String clockStartStopStatus (bool start); // "CLOCK IN: START" / "CLOCK IN: STOP"

} // namespace veskdaw
