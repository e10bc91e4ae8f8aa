#pragma once
// The browser rail's data: the five source lists (built-in instruments, kits,
// plug-ins, crate loops, grooves) read from the payload, the family of a
// built-in voice, the labels of crate loops and grooves, and the rows the rail
// shows for a filter text and a set of open shelves. No window.

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace veskdaw::rail
{

// One row of the rail. A header has an empty name: a shelf header carries the
// shelf, a family header (isFamily) the family name.
struct Item
{
    juce::String shelf;
    juce::String name;
    juce::Colour colour;
    bool isFamily = false;
    int count = -1;

    bool isHeader() const noexcept { return name.isEmpty(); }
};

struct Lists
{
    juce::StringArray instruments, kits, plugins, crate, grooves;
    std::map<juce::String, juce::String> crateLabels, grooveLabels;
};

// The families in the order the rail lists them.
const juce::StringArray& familyOrder();

// The family of a built-in voice name (first family whose keywords the
// lower-cased name contains; "WORLD + MORE" when none does).
juce::String familyName (const juce::String& dspName);

// The label of a crate loop: its rounded tempo and its key, "124 - Am".
juce::String crateLabel (double bpm, const juce::String& key);

// The label of a groove from its provenance text ("from funky_take",
// "a very long"), empty when it says nothing short.
juce::String grooveLabel (const juce::String& prov);

// Fills the lists from the payload root: the built-in names (no effects, no
// test tone, no master limiter), the kits folder's sub-folders, the plug-in
// names (each once), the crate folder's loops with labels and the groove
// library with labels. `line` (may be empty) receives the "[rail] " lines.
Lists loadLists (const juce::File& root, const std::vector<std::string>& dspNames,
                 const juce::StringArray& pluginNames, const std::function<void (const juce::String&)>& line);

// True when the trimmed filter is not empty or the shelf is open.
bool shelfOpen (const juce::StringArray& openShelves, const juce::String& filterText, const juce::String& shelf);

// The rows for the lists, the open shelves and the filter text.
std::vector<Item> buildRows (const Lists&, const juce::StringArray& openShelves, const juce::String& filterText);

// The text shown for an item row (with its crate or groove label).
juce::String displayOf (const Lists&, const Item&);

// The colour an item row paints with (the family colour of an instrument).
juce::Colour rowColour (const Item&);

// The drag description of an item row: shelf, line feed, name.
juce::String dragText (const Item&);

// Rows are 21 px apart from y = 4. The row under a content y, -1 for none.
constexpr int kRowHeight = 21;
int rowAt (int y, int numRows);

} // namespace veskdaw::rail
