#include "ShellText.h"

#include <cmath>

namespace veskdaw
{

juce::String windowTitle (bool unsaved, const juce::String& songName, double bpm, const juce::String& key)
{
    const juce::String dash (juce::CharPointer_UTF8 (" \xe2\x80\x94 "));
    juce::String title = unsaved ? juce::String (juce::CharPointer_UTF8 ("\xe2\x97\x8f ")) : juce::String();
    title << (songName.isEmpty() ? juce::String ("VESK DAW") : songName);
    if (bpm > 0)
    {
        const double whole = std::round (bpm);
        title << dash << (std::abs (bpm - whole) <= 0.05 ? juce::String ((juce::int64) whole) : juce::String (bpm, 1)) << "bpm";
    }
    if (key.isNotEmpty())
        title << " " << key;
    return title + dash + "VESK DAW";
}

juce::String bpmLabelText (double bpm)
{
    char buf[32];
    std::snprintf (buf, sizeof (buf), "%.6g", bpm);
    return juce::String (buf) + " BPM";
}

} // namespace veskdaw
