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
    keys.clear();
    keys.reserve (all.size());
    for (const auto& e : all)
        keys.push_back ({ (e.plugin + " " + e.category + " " + e.name).toLowerCase(),
                          (e.category.isNotEmpty() ? e.category : e.plugin).toLowerCase(), e.name.toLowerCase() });
}

Library::Result Library::search (const juce::String& rawQuery) const
{
    Result r;
    const auto query = rawQuery.trim().toLowerCase();
    const auto terms = moodTerms (query);
    for (size_t i = 0; i < all.size(); ++i)
    {
        bool hit = query.isEmpty();
        for (int t = 0; ! hit && t < terms.size(); ++t)
            hit = keys[i].haystack.contains (terms[t]);
        if (! hit)
            continue;
        ++r.matches;
        ++r.familyCounts[(size_t) familyOf (all[i].plugin)];
        r.shown.push_back ((int) i);
    }
    std::stable_sort (r.shown.begin(), r.shown.end(), [this] (int a, int b) {
        const auto& ka = keys[(size_t) a];
        const auto& kb = keys[(size_t) b];
        if (const int c = ka.sortKey.compare (kb.sortKey); c != 0)
            return c < 0;
        return ka.sortName.compare (kb.sortName) < 0;
    });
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
