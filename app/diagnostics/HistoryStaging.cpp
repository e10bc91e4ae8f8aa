/*
 * Builds the census line from the panel's rows, counting those whose statistics are ready, so
 * stats equals rows only once every row has them.
 */
#include "diagnostics/HistoryStaging.h"

#include <conversation/TimeMachinePanel.h>

namespace veskdaw
{

juce::String historyLine (const HistoryPanel& panel, const juce::String& song)
{
    int stats = 0;
    for (const auto& r : panel.getRows())
        stats += r.statsReady ? 1 : 0;
    return "[history] song=" + song + " rows=" + juce::String ((int) panel.getRows().size()) + " stats=" + juce::String (stats)
           + " graph=" + juce::String (panel.graphShown() ? 1 : 0);
}

} // namespace veskdaw
