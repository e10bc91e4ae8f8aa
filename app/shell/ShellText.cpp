/*
 * Builds the window's texts from plain arguments, keeping no state between calls. The title is put
 * together left to right, and a missing tempo or key is left out together with its separator. The
 * skills status is the one text that reads a file, and a failure at any step there ends in the
 * plain status instead of an error.
 */
#include "ShellText.h"

#include <song/JsonDom.h>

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
        // A tempo of 123.96 lies 0.04 from 124 and shows as 124, while 123.9 lies 0.1 away and
        // keeps its decimal.
        const double whole = std::round (bpm);
        title << dash << (std::abs (bpm - whole) <= 0.05 ? juce::String ((juce::int64) whole) : juce::String (bpm, 1)) << "bpm";
    }
    // The key does not depend on the tempo: without one it follows the name directly, as in
    // "groove Am".
    if (key.isNotEmpty())
        title << " " << key;
    return title + dash + "VESK DAW";
}

juce::String bpmLabelText (double bpm)
{
    char buf[32];
    // The general format drops trailing zeros, so 120.0 gives 120 and 123.4567 gives 123.457.
    std::snprintf (buf, sizeof (buf), "%.6g", bpm);
    return juce::String (buf) + " BPM";
}

juce::String greetingText()
{
    return "Ready. Tell me what to build - I compose, mix and automate, and your world comes in through Connect "
           "(.als / .rpp / .dawproject / .mid / MusicXML / any mp3 as stems) or a file dropped on the canvas. "
           "Bold asks get bold moves.";
}

juce::String firstRunText()
{
    return juce::StringArray { "Welcome to your new workspace. Try one of these:",
                               "- make a house track",
                               "- add a bass line and a rhodes, then make it busier",
                               "- tempo 124, key of D minor, make it 16 bars",
                               "- put reverb on the chords and fade out at the end",
                               "- humanize the drums and swing them",
                               "- import an mp3 through Connect and build on its stems",
                               "Every sound I make is editable - notes, code, curves. No black boxes.",
                               "(The producer here runs on this machine: no login or key needed.)" }
        .joinIntoString ("\n");
}

juce::String audioLineText (double sampleRate, int blockSize)
{
    return "audio: " + juce::String (juce::roundToInt (sampleRate)) + " Hz / " + juce::String (blockSize) + " samples"
           + " (VESKDAW_BUFFER=1024 if you hear crackles on battery)";
}

juce::String skillsStatusText (const juce::File& registry)
{
    int skills = 0;
    juce::MemoryBlock bytes;
    json::Document doc;
    // The tests run in order, each needing the one before. Index 0 is where the search starts and
    // also means not found; a value under the key that is not an object leaves the count at 0.
    if (registry.existsAsFile() && registry.loadFileAsData (bytes)
        && doc.parse (static_cast<const char*> (bytes.getData()), bytes.getSize(), 64))
        if (const auto node = doc.find (0, "skills"); node != 0 && doc.node (node).type == json::Type::Object)
            skills = (int) doc.node (node).count;
    return skills >= 1 ? juce::String (skills) + " skills - KG online" : juce::String ("KG online");
}

} // namespace veskdaw
