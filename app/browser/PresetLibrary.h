#pragma once
// The preset library behind the preset browser: the entries of library.json,
// the search with its mood words, the family counts and the texts the
// browser paints. No window.

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <string>
#include <vector>

namespace veskdaw::presets
{

struct Entry
{
    juce::String plugin, name, category;
};

// The four plug-in families counted and coloured: TAL, Odin, Effects, other.
enum Family { tal = 0, odin, effects, other };
Family familyOf (const juce::String& plugin);
juce::Colour colFor (const juce::String& plugin);

// The terms of a lower-case query: the query, then a mood word's expansion.
juce::StringArray moodTerms (const juce::String& query);

// 4366 -> "4,366".
juce::String withCommas (int n);

class Library
{
public:
    // Replaces the entries with those of the file ("vst_presets"); a missing
    // file or one without the list gives none. One bad entry costs only
    // itself: an entry that is not an object with a name, or whose text does
    // not read as JSON at all (the other entries are then read one by one),
    // is skipped and counted.
    void load (const juce::File& file);
    // The same for the file's text.
    void loadText (const char* utf8, size_t size);
    int skipped() const noexcept { return skippedEntries; }
    void setEntries (std::vector<Entry>);
    const std::vector<Entry>& entries() const noexcept { return all; }

    // One linear pass: the entries matching the query, sorted by category (or
    // plug-in when it has none) and name, ignoring case.
    struct Result
    {
        std::vector<int> shown;
        int matches = 0;
        std::array<int, 4> familyCounts {};
    };
    Result search (const juce::String& query) const;

    // The count line: "4,366 sounds" for an empty query, "1 match", "0 matches";
    // with skipped entries, " - 1 bad entry skipped" ("2 bad entries ...") follows.
    static juce::String countText (const Result&, const juce::String& query, int total, int skipped = 0);

private:
    std::vector<Entry> all;
    int skippedEntries = 0;
    std::vector<std::string> haystacks; // lower-cased "plugin category name", UTF-8
    std::vector<int> order;             // every entry in display order, sorted once per load
};

// Rows are 22 px apart from y = 4. The row under a content y, -1 for none.
constexpr int kRowHeight = 22;
int rowAt (int y, int numRows);

// The drag description: "PRESETS", line feed, plugin + "|" + name.
juce::String dragText (const Entry&);

} // namespace veskdaw::presets
