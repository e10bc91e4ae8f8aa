#pragma once
// The song picker's data: the songs of the songs folder with their times,
// their order (A-Z or newest first, hidden names last), the filter, the age
// texts and where the picker's card goes. No window.

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace veskdaw::songpick
{

struct Row
{
    juce::String name;   // the file name without ".json"
    juce::int64 time = 0; // ms since 1970: creation time, else last modification
};

// The plain "*.json" files of the folder (links followed, not recursive), in
// listing order, without takes ("_prop_"), ".report.json" and ".refs.json".
std::vector<Row> listRows (const juce::File& songs);

// Names starting with "_" or "." sit at the end, dimmed.
bool isHidden (const juce::String& name);

// Is row a before row b.
bool before (const Row& a, const Row& b, bool newestFirst);

// The indices of the rows to show, in display order, for a filter text.
std::vector<int> filterRows (const std::vector<Row>&, const juce::String& filterText, bool newestFirst);

// The row to select: 0 while filtering, else the current song's position (0 when absent).
int initialSelection (const std::vector<Row>&, const std::vector<int>& shown, const juce::String& filterText,
                      const juce::String& currentName);

// "now", "12m", "3h", "5d", or the date ("07 Mar"); empty for a time below 1.
juce::String age (juce::int64 timeMs, juce::int64 nowMs);

// The card and its controls for a picker of the given size, anchored under
// the song box.
struct Layout
{
    juce::Rectangle<int> card, filter, azButton, newButton, list;
};
Layout layout (int width, int height, juce::Rectangle<int> anchor, int shownCount);

constexpr int kRowHeight = 24;

} // namespace veskdaw::songpick
