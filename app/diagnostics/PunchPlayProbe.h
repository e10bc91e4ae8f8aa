#pragma once
// The punch play probe of the snapshot mode: measures the jam's phrase
// player with no device. Four constant-level WAV fixtures are written into a
// folder and played through two offline players whose audio is pulled by
// hand (174 blocks of 512 samples at 44.1 kHz):
//   A: a 2 s phrase at 0.5, punched at its half with a 1 s phrase at -0.5
//      (pre and post levels, the largest sample step, where the crossfade
//      crosses zero), then punched again after it played (must be refused);
//   B: a 1.5 s phrase (1 s at 0.5, then 0.5 s at 0.25) played for 1 s, then
//      a 1 s phrase at 0.5, at gain 0.5 (the overhang mixed over the next).
// The result is one "[punchplay] " line.

#include <juce_audio_devices/juce_audio_devices.h>

namespace veskdaw
{

struct PunchPlayResult
{
    bool armed = false, lateDrop = false;
    double pre = 0.0, post = 0.0, maxStep = 0.0;
    int crossAt = -1;
    double tailHead = 0.0, tailMix = 0.0, tailAfter = 0.0;

    juce::String line() const;
};

PunchPlayResult runPunchPlayProbe (juce::AudioDeviceManager&, const juce::File& folder);

} // namespace veskdaw
