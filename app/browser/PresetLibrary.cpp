/*
 * Reads the preset list, prepares it once for searching and answers queries from the prepared
 * form. Loading ends in setEntries, which builds a search text and a place in the display order
 * for each entry; haystacks shares its indices with the entries, and order holds those indices.
 * Search walks order and returns indices, so a result is valid only for the entries it was made
 * from.
 */
#include "browser/PresetLibrary.h"

#include <commands/MenuModel.h>

#include <song/SongJson.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace veskdaw::presets
{

Family familyOf (const juce::String& plugin)
{
    // The tests are case-sensitive and the first hit wins: a plug-in named "TAL Effects" counts as
    // tal.
    if (plugin.contains ("TAL"))
        return tal;
    if (plugin.contains ("Odin"))
        return odin;
    if (plugin.contains ("Effects"))
        return effects;
    return other;
}

juce::Colour colFor (const juce::String& plugin)
{
    // Indexed by Family, so the colours must stay in the order of the enum.
    static const juce::uint32 colours[] = { 0xffe0b34c, 0xff5cc8ff, 0xffb08aff, 0xff7ddc8a };
    return juce::Colour (colours[familyOf (plugin)]);
}

juce::StringArray moodTerms (const juce::String& query)
{
    static const std::pair<const char*, const char*> moods[] = {
        { "dark", "deep night noir shadow black" },
        { "warm", "analog vintage tape soft" },
        { "bright", "shine sparkle glass air crystal" },
        { "aggressive", "aggro hard dist grit acid monster rage" },
        { "dreamy", "dream float haze cloud wash lush" },
        { "retro", "80 vintage juno dx mks analog" },
    };
    juce::StringArray terms { query };
    for (const auto& [word, more] : moods)
        if (query == word)
            terms.addTokens (more, " ", {});
    return terms;
}

juce::String withCommas (int n)
{
    if (n < 1000)
        return juce::String (n);
    // The padding keeps the zeros of the remainder: 4005 splits into 4 and 5 and reads "4,005".
    // One comma is placed, which suits counts below a million.
    return juce::String (n / 1000) + "," + juce::String (n % 1000).paddedLeft ('0', 3);
}

namespace
{
// The texts of the items of the JSON array that follows the first
// "vst_presets" key, split at its top-level commas (strings and nesting
// respected); empty when there is no such array. Used only for text that does
// not read as a whole.
std::vector<std::pair<size_t, size_t>> presetItemSpans (const char* p, size_t n)
{
    std::vector<std::pair<size_t, size_t>> spans;
    const std::string_view text (p, n);
    const auto key = text.find ("\"vst_presets\"");
    if (key == std::string_view::npos)
        return spans;
    // 13 is the length of the key with its two quotes.
    size_t i = key + 13;
    while (i < n && (p[i] == ' ' || p[i] == '\t' || p[i] == '\r' || p[i] == '\n'))
        ++i;
    if (i >= n || p[i] != ':')
        return spans;
    ++i;
    while (i < n && (p[i] == ' ' || p[i] == '\t' || p[i] == '\r' || p[i] == '\n'))
        ++i;
    if (i >= n || p[i] != '[')
        return spans;
    ++i;
    size_t start = i;
    int depth = 0;
    bool inString = false;
    // Depth counts the brackets opened inside the list, so only a comma at depth 0 separates
    // items. In [{"a":[1,2]},{"b":3}] the comma between 1 and 2 is at depth 2 and is passed over;
    // the one after the first object ends a span.
    for (; i < n; ++i)
    {
        const char c = p[i];
        if (inString)
        {
            // Skips the escaped character, so an escaped quote does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '{' || c == '[')
            ++depth;
        else if ((c == '}' || c == ']') && depth > 0)
            --depth;
        else if ((c == ',' && depth == 0) || c == ']')
        {
            spans.emplace_back (start, i);
            if (c == ']')
                return spans;
            start = i + 1;
        }
    }
    spans.emplace_back (start, n);   // the text ended inside the list
    return spans;
}

bool blank (const char* p, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (p[i] != ' ' && p[i] != '\t' && p[i] != '\r' && p[i] != '\n')
            return false;
    return true;
}
} // namespace

void Library::load (const juce::File& file)
{
    juce::MemoryBlock bytes;
    // A file that is missing, larger than 32 MiB or unreadable becomes an empty text, which clears
    // the library rather than keeping the old entries.
    if (! isRegularFile (file) || file.getSize() > ((juce::int64) 32 << 20) || ! file.loadFileAsData (bytes))
        bytes.reset();
    loadText (static_cast<const char*> (bytes.getData()), bytes.getSize());
}

void Library::loadText (const char* utf8, size_t size)
{
    std::vector<Entry> loaded;
    int skippedNow = 0;
    auto take = [&] (const juce::var& e) {
        auto text = [&e] (const char* key) {
            // A field that is absent or not a string becomes an empty text.
            const auto t = e.getProperty (key, {});
            return t.isString() ? t.toString() : juce::String();
        };
        if (isPresetEntry (e))
            loaded.push_back ({ text ("plugin"), text ("name"), text ("category") });
        else
            ++skippedNow;
    };

    juce::var v;
    if (size > 0 && parseJsonText (utf8, size, v))
    {
        if (auto* list = v.getProperty ("vst_presets", {}).getArray())
            for (const auto& e : *list)
                take (e);
    }
    else if (size > 0)
    {
        for (const auto& [from, to] : presetItemSpans (utf8, size))
        {
            // An empty list or a trailing comma leaves a blank span, which is neither an entry nor
            // a bad one.
            if (blank (utf8 + from, to - from))
                continue;
            // The brackets make the item a list of its own, which must then hold exactly one value
            // to count.
            const std::string item = "[" + std::string (utf8 + from, to - from) + "]";
            juce::var one;
            if (parseJsonText (item.data(), item.size(), one) && one.isArray() && one.size() == 1)
                take (one[0]);
            else
                ++skippedNow;
        }
    }
    setEntries (std::move (loaded));
    // Set after setEntries, which resets the count to 0.
    skippedEntries = skippedNow;
}

void Library::setEntries (std::vector<Entry> entries)
{
    all = std::move (entries);
    skippedEntries = 0;
    haystacks.clear();
    haystacks.reserve (all.size());
    std::vector<std::pair<std::string, std::string>> sortKeys;
    sortKeys.reserve (all.size());
    for (const auto& e : all)
    {
        // The fields are joined by spaces, so a query can run across them: "odin bass" finds
        // plug-in "Odin" with category "Bass".
        haystacks.push_back ((e.plugin + " " + e.category + " " + e.name).toLowerCase().toStdString());
        sortKeys.emplace_back ((e.category.isNotEmpty() ? e.category : e.plugin).toLowerCase().toStdString(),
                               e.name.toLowerCase().toStdString());
    }
    // The display order does not depend on the query: sorted once here, a
    // search keeps the matching entries in this order.
    order.resize (all.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = (int) i;
    // Pairs compare by group first, then by name; entries equal in both keep their order from the
    // file.
    std::stable_sort (order.begin(), order.end(),
                      [&sortKeys] (int a, int b) { return sortKeys[(size_t) a] < sortKeys[(size_t) b]; });
}

Library::Result Library::search (const juce::String& rawQuery) const
{
    Result r;
    const auto query = rawQuery.trim().toLowerCase();
    std::vector<std::string> terms;
    for (const auto& t : moodTerms (query))
        terms.push_back (t.toStdString());
    r.shown.reserve (order.size());
    for (int i : order)
    {
        bool hit = query.isEmpty();
        // One matching term is enough, and the loop stops there, so an entry that fits several
        // mood words is still listed and counted once.
        for (size_t t = 0; ! hit && t < terms.size(); ++t)
            hit = haystacks[(size_t) i].find (terms[t]) != std::string::npos;
        if (! hit)
            continue;
        ++r.matches;
        ++r.familyCounts[(size_t) familyOf (all[(size_t) i].plugin)];
        r.shown.push_back (i);
    }
    return r;
}

juce::String Library::countText (const Result& r, const juce::String& query, int total, int skipped)
{
    const auto bad = skipped <= 0 ? juce::String()
                                  : " - " + withCommas (skipped) + (skipped == 1 ? " bad entry skipped" : " bad entries skipped");
    if (query.trim().isNotEmpty())
        return juce::String (r.matches) + (r.matches == 1 ? " match" : " matches") + bad;
    return withCommas (total) + " sounds" + bad;
}

int rowAt (int y, int numRows)
{
    if (y < -17)
        return -1;
    // Division rounds towards zero, so the 4 px margin above the list belongs to row 0: y = 3 and
    // y = 25 both give 0, y = 26 gives 1.
    const int i = (y - 4) / kRowHeight;
    return i >= 0 && i < numRows ? i : -1;
}

juce::String dragText (const Entry& e)
{
    // The line feed parts the shelf from the id; "plugin|name" is the form routeLibraryItem splits
    // for PRESETS.
    return "PRESETS\n" + e.plugin + "|" + e.name;
}

} // namespace veskdaw::presets
