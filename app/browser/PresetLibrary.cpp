#include "browser/PresetLibrary.h"

#include <song/SongJson.h>

#include <algorithm>

namespace veskdaw::presets
{

Family familyOf (const juce::String& plugin)
{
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
    return juce::String (n / 1000) + "," + juce::String (n % 1000).paddedLeft ('0', 3);
}

void Library::load (const juce::File& file)
{
    std::vector<Entry> loaded;
    juce::var v;
    if (readJsonFile (file, v, nullptr, (juce::int64) 32 << 20))
        if (auto* list = v.getProperty ("vst_presets", {}).getArray())
            for (const auto& e : *list)
            {
                auto text = [&e] (const char* key) {
                    const auto t = e.getProperty (key, {});
                    return t.isString() ? t.toString() : juce::String();
                };
                if (e.isObject())
                    loaded.push_back ({ text ("plugin"), text ("name"), text ("category") });
            }
    setEntries (std::move (loaded));
}

void Library::setEntries (std::vector<Entry> entries)
{
    all = std::move (entries);
    haystacks.clear();
    haystacks.reserve (all.size());
    std::vector<std::pair<std::string, std::string>> sortKeys;
    sortKeys.reserve (all.size());
    for (const auto& e : all)
    {
        haystacks.push_back ((e.plugin + " " + e.category + " " + e.name).toLowerCase().toStdString());
        sortKeys.emplace_back ((e.category.isNotEmpty() ? e.category : e.plugin).toLowerCase().toStdString(),
                               e.name.toLowerCase().toStdString());
    }
    // The display order does not depend on the query: sorted once here, a
    // search keeps the matching entries in this order.
    order.resize (all.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = (int) i;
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

juce::String Library::countText (const Result& r, const juce::String& query, int total)
{
    if (query.trim().isNotEmpty())
        return juce::String (r.matches) + (r.matches == 1 ? " match" : " matches");
    return withCommas (total) + " sounds";
}

int rowAt (int y, int numRows)
{
    if (y < -17)
        return -1;
    const int i = (y - 4) / kRowHeight;
    return i >= 0 && i < numRows ? i : -1;
}

juce::String dragText (const Entry& e)
{
    return "PRESETS\n" + e.plugin + "|" + e.name;
}

} // namespace veskdaw::presets
