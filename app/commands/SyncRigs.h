#pragma once
// The decisions and lines of the two tempo-link rigs of the snapshot runner:
// the Link rig (observe, or drive with "drive:<bpm>") and the MIDI clock rig
// (arm clock on the outputs whose names hold a text). The hub owns the Edit,
// Link and the devices; these say what to do and what to print.

#include <juce_core/juce_core.h>

#include <vector>

namespace veskdaw
{

struct LinkRigStep
{
    bool requestTempo = false;
    double tempo = 0.0; // a tempo text that is not a number requests 0
    bool togglePlay = false;
};

// What tick `tick` (0-based) does after printing its line: with a "drive:"
// value, tick 4 requests the tempo, ticks 6 and 9 start and stop the transport.
LinkRigStep linkRigStep (int tick, const juce::String& value);

// "[link] t3 peers=0 bpm=120.0 playing=0"
juce::String linkRigLine (int tick, int peers, double bpm, bool playing);

// Indices of the outputs whose names contain the match text, ignoring case
// (an empty text matches all), in list order; empty names are skipped.
std::vector<int> clockRigMatches (const juce::StringArray& outputNames, const juce::String& match);

// "[clock] armed \"name\" bpm 128.5" (bpm as a standard stream writes it)
juce::String clockArmedLine (const juce::String& deviceName, double bpm);
// "[clock] NO midi out matching \"text\""
juce::String clockNoMatchLine (const juce::String& match);
inline const char* const clockRollingLine = "[clock] transport rolling";

} // namespace veskdaw
