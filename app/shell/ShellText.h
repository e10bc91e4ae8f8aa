#pragma once
// Texts the window shows about the song: its title bar and the tempo label.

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

} // namespace veskdaw
