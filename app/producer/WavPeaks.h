#pragma once
// The coarse waveform of a take's render for the chat and the ears reports.

#include <juce_core/juce_core.h>

#include <vector>

namespace veskdaw
{

// At most n peak magnitudes of n equal windows of an audio file (at most
// 65,536 samples of each window are read); empty when the file cannot be read
// or holds no samples.
std::vector<float> readWavPeaks (const juce::File& file, int n);

} // namespace veskdaw
