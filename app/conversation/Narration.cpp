/*
 * Sorts a narrated line by its prefix into a message kind and the text to show. The tests run in
 * order and the first match wins, so a new prefix must be placed with the later ones in mind.
 */
#include "Narration.h"

namespace veskdaw
{

namespace
{
juce::String afterFirstColon (const juce::String& line)
{
    // Later colons stay in the text: "agent: note: done" gives "note: done". Without a colon and
    // space the result is empty.
    const int at = line.indexOf (": ");
    return at < 0 ? juce::String() : line.substring (at + 2);
}
} // namespace

RoutedLine routeActivity (const juce::String& line)
{
    if (line.startsWith ("you: "))
        return { 0, line.substring (5) };
    if (line.startsWith ("ERROR"))
        return { 5, afterFirstColon (line) };
    if (line.startsWith ("agent: ") || line.startsWith ("loop-lab: "))
    {
        auto text = afterFirstColon (line);
        // Tested before the one-word rule, which would otherwise take a short text such as an
        // ellipsis joined to a word for a tool name.
        if (text.startsWith (juce::String::charToString ((juce::juce_wchar) 0x2026)))
            return { 4, text };
        if (! text.containsChar (' ') && text.length() < 40)
            return { 2, text };
        return { 1, text };
    }
    // Must precede the "[ui] " test: a "[ui] " line with a line feed is a report and keeps its
    // prefix.
    if (line.startsWith ("[") && line.containsChar ('\n'))
        return { 9, line };
    if (line.startsWith ("agent done: "))
        return { 1, line.substring (12), true };
    if (line.startsWith ("analysis[") || line.startsWith ("cost:"))
        return { 4, line };
    if (line.startsWith ("[ui] "))
        return { 4, line.substring (5) };
    return { 4, line };
}

bool isBareToolPill (const juce::String& line)
{
    if (! (line.startsWith ("agent: ") || line.startsWith ("planner: ")
           || line.startsWith ("maker: ") || line.startsWith ("loop-lab: ")))
        return false;
    // Unlike the pill test in routeActivity, an empty text does not count here.
    const auto text = afterFirstColon (line);
    return text.isNotEmpty() && ! text.containsChar (' ') && text.length() < 40;
}

} // namespace veskdaw
