#pragma once
// Narration routing: every line a subsystem narrates becomes one chat message
// whose kind follows the line's prefix. Pure functions, message thread or not.

#include <juce_core/juce_core.h>

namespace veskdaw
{

struct RoutedLine
{
    int kind = 4;          // ChatPanel::Kind
    juce::String text;
    bool final = false;    // the producer's final answer of a run (ChatPanel::addFinal)
};

// Routes one activity line: "you: " user, "ERROR" error, "agent: "/"loop-lab: "
// tool pill or producer text, "[" with a line feed a bracketed report,
// "agent done: " the final answer, "analysis[" / "cost:" / "[ui] " info lines,
// anything else an info line as it stands.
RoutedLine routeActivity (const juce::String& line);

// A one-word tool line of the producer ("agent: write_instrument").
bool isBareToolPill (const juce::String& line);

} // namespace veskdaw
