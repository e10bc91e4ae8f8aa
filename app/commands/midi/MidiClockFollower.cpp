/*
 * Turns the arrival times of MIDI clocks into a tempo, one quarter note at a time, and words that
 * tempo and the transport messages for the status line.
 */
#include "MidiClockFollower.h"

#include <cmath>

namespace veskdaw
{

double MidiClockFollower::clock (double nowMs) noexcept
{
    double apply = 0.0;
    // The first clock has no predecessor, so it only sets lastMs and gives no interval.
    if (lastMs > 0.0)
    {
        const double dt = nowMs - lastMs;
        if (dt > 1.0 && dt < 200.0)
        {
            clockSumMs += dt;
            if (++clockCount >= clocksPerQuarter)
            {
                const double bpm = 60000.0 / clockSumMs;
                clockCount = 0;
                clockSumMs = 0.0;
                if (std::abs (bpm - clockEstimate) <= 1.0)
                {
                    // At a steady 120 BPM the 24 intervals sum to 500 ms: the first quarter only
                    // replaces the estimate of 0, the second sets clockAgree to 1, and the third
                    // finds agreement already there and returns 120.
                    const bool agreedBefore = clockAgree > 0;
                    ++clockAgree;
                    clockEstimate = bpm;
                    if (agreedBefore && std::abs (bpm - clockApplied) > 0.5 && bpm >= minBpm && bpm <= maxBpm)
                    {
                        clockApplied = bpm;
                        apply = bpm;
                    }
                }
                else
                {
                    clockAgree = 0;
                    clockEstimate = bpm;
                }
            }
        }
        else
        {
            clockCount = 0;
            clockAgree = 0;
            clockSumMs = 0.0;
        }
    }
    lastMs = nowMs;
    return apply;
}

double followedSongBpm (double bpm)
{
    return std::round (bpm * 10.0) / 10.0; // std::round goes half away from zero
}

juce::String clockTempoStatus (double bpm)
{
    return "CLOCK IN -> " + juce::String (bpm, 1) + " (external gear is the conductor)";
}

juce::String clockStartStopStatus (bool start)
{
    return start ? "CLOCK IN: START" : "CLOCK IN: STOP";
}

} // namespace veskdaw
