#pragma once
// The snapshot mode's "history" view: the census line of the time machine's
// pane once its log and statistics are in.

#include <juce_core/juce_core.h>

namespace veskdaw
{

class HistoryPanel;

// "[history] song=<name> rows=<versions> stats=<rows with statistics> graph=0|1".
juce::String historyLine (const HistoryPanel&, const juce::String& song);

} // namespace veskdaw
