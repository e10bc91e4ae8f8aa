#pragma once
// Texts the window shows about the song (its title bar and the tempo label)
// and its first chat lines.

#include <juce_core/juce_core.h>

namespace veskdaw
{

// "● groove — 124bpm Am — VESK DAW": the dot while edits wait to be saved,
// the song's name ("VESK DAW" without one), the tempo (whole within 0.05 of
// a whole number, else one decimal), the key.
juce::String windowTitle (bool unsaved, const juce::String& songName, double bpm, const juce::String& key);

// The tempo label: the shortest general form (up to six significant digits)
// and " BPM".
juce::String bpmLabelText (double bpm);

// The producer's greeting, its list of first asks for a first run, and the
// audio line ("audio: 48000 Hz / 512 samples (...)").
juce::String greetingText();
juce::String firstRunText();
juce::String audioLineText (double sampleRate, int blockSize);
// The chat's status: "<n> skills - KG online" with the number of skills in
// the registry file (skills/registry.json, read bounded), "KG online" when
// it cannot be read or lists none.
juce::String skillsStatusText (const juce::File& registry);

} // namespace veskdaw
