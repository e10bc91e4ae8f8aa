/*
 * Turns tick numbers, device names and tempos into the test rigs' decisions and printed lines,
 * without touching a device or keeping state.
 */
#include "SyncRigs.h"

#include <sstream>

namespace veskdaw
{

LinkRigStep linkRigStep (int tick, const juce::String& value)
{
    LinkRigStep s;
    if (! value.startsWith ("drive:"))
        return s;
    if (tick == 4)
    {
        s.requestTempo = true;
        // "drive: 128.5" gives 128.5, as the text after the colon is trimmed before it is read.
        s.tempo = value.fromFirstOccurrenceOf ("drive:", false, false).trim().getDoubleValue();
    }
    // Tick 6 starts a stopped transport and tick 9 stops it again, since both merely toggle.
    s.togglePlay = tick == 6 || tick == 9;
    return s;
}

juce::String linkRigLine (int tick, int peers, double bpm, bool playing)
{
    return "[link] t" + juce::String (tick) + " peers=" + juce::String (peers) + " bpm=" + juce::String (bpm, 1)
           + " playing=" + (playing ? "1" : "0");
}

std::vector<int> clockRigMatches (const juce::StringArray& names, const juce::String& match)
{
    std::vector<int> out;
    for (int i = 0; i < names.size(); ++i)
        if (names[i].isNotEmpty() && names[i].containsIgnoreCase (match))
            out.push_back (i);
    return out;
}

juce::String clockArmedLine (const juce::String& deviceName, double bpm)
{
    std::ostringstream s;
    // A stream drops trailing zeros: 120.0 prints as 120, unlike the Link line's fixed decimal.
    s << bpm;
    return "[clock] armed \"" + deviceName + "\" bpm " + juce::String (s.str());
}

juce::String clockNoMatchLine (const juce::String& match)
{
    return "[clock] NO midi out matching \"" + match + "\"";
}

} // namespace veskdaw
