/*
 * Checks the preset list from its JSON text to the words shown about it. Loading fills a Library
 * with entries in the order of the text and counts the bad ones it skipped. A search then returns
 * a Result whose rows are indices into those entries, sorted for display, so a Result has to be
 * read before the next load replaces them. The other checks cover the colour, number, drag and row
 * helpers, and hold the menus' own count to the library's.
 */
#include "browser/PresetLibrary.h"
#include <commands/MenuModel.h>

#include <gtest/gtest.h>

using namespace veskdaw::presets;

namespace
{
Library fixture()
{
    Library l;
    l.setEntries ({
        { "TAL-U-NO-LX", "Dark Choir", "Pad" },
        { "Odin2", "Deep Sub", "Bass" },
        { "Surge XT", "Noir Keys", "Keys" },
        { "Surge XT", "dark pad wash", "Pad" },
        { "Surge XT Effects", "Shadow Verb", "" },
        { "TAL Effects", "Plate", "Reverb" },
        { "Other", "bassline", "Lead" },
        { "Surge XT", "Darker", "Lead" },
    });
    return l;
}

juce::StringArray names (const Library& l, const Library::Result& r)
{
    juce::StringArray out;
    for (int i : r.shown)
        out.add (l.entries()[(size_t) i].name);
    return out;
}
} // namespace

TEST (PresetLibrary, SearchTermsAndMoods)
{
    const auto l = fixture();
    // "Deep Sub", "Noir Keys" and "Shadow Verb" hold no "dark" and are found only through its
    // alternatives. "dark pad" leaves out "Dark Choir" although its category is Pad, because the
    // two words have to stand side by side. "BASS" finds one entry by category and one by name.
    const std::pair<const char*, const char*> cases[] = {
        // plug-in, category or name, any case
        { "BASS", "Deep Sub,bassline" },
        // a mood word brings in its alternatives
        { "dark", "Deep Sub,Noir Keys,Darker,Dark Choir,dark pad wash,Shadow Verb" },
        // several words stand together in order
        { "dark pad", "dark pad wash" },
        // no expansion for a longer word
        { "darker", "Darker" },
        { "effects", "Plate,Shadow Verb" },
        { "zzz", "" },
    };
    for (const auto& [query, want] : cases)
        EXPECT_EQ (names (l, l.search (query)).joinIntoString (","), want) << query;
    EXPECT_EQ (moodTerms ("warm"), juce::StringArray ({ "warm", "analog", "vintage", "tape", "soft" }));
    EXPECT_EQ (moodTerms ("warmer"), juce::StringArray ({ "warmer" }));
}

TEST (PresetLibrary, GroupingAndSortKeys)
{
    // The sort ignores case: by character code "Darker" would come before "bassline". "Shadow
    // Verb" has no category, so it sorts under "Surge XT Effects", after the "Reverb" of "Plate".
    const auto l = fixture();
    // sorted by category (plug-in for an empty category), then name; same
    // category from different plug-ins stays one group
    EXPECT_EQ (names (l, l.search ("")).joinIntoString (","),
               "Deep Sub,Noir Keys,bassline,Darker,Dark Choir,dark pad wash,Plate,Shadow Verb");
}

TEST (PresetLibrary, CountsAndTexts)
{
    const auto l = fixture();
    const auto all = l.search ("");
    // The family counts add up to these 8: two TAL, four Surge XT with its effects plug-in, and
    // one each for Odin2 and Other.
    EXPECT_EQ (all.matches, 8);
    // TAL-U-NO-LX and TAL Effects both count as TAL
    EXPECT_EQ (all.familyCounts, (std::array<int, 4> { 2, 1, 1, 4 }));
    EXPECT_EQ (colFor ("TAL Effects"), juce::Colour (0xffe0b34c));
    EXPECT_EQ (colFor ("Surge XT Effects"), juce::Colour (0xffb08aff));
    EXPECT_EQ (colFor (""), juce::Colour (0xff7ddc8a));

    // A search shows the result's own matches. A blank query shows the total passed in, so 4,366
    // appears below although the fixture holds 8.
    EXPECT_EQ (Library::countText (l.search ("plate"), "plate", 8), "1 match");
    EXPECT_EQ (Library::countText (l.search ("zzz"), "zzz", 8), "0 matches");
    EXPECT_EQ (Library::countText (all, " ", 4366), "4,366 sounds");
    // 1005 needs the group after the comma padded with zeros; without that it would read "1,5".
    const std::pair<int, const char*> commas[] = { { 0, "0" }, { 999, "999" }, { 1000, "1,000" }, { 1005, "1,005" },
                                                   { 4366, "4,366" }, { 12345, "12,345" } };
    for (const auto& [n, want] : commas)
        EXPECT_EQ (withCommas (n), want);
}

TEST (PresetLibrary, LoadsTheFileAndSurvivesBadOnes)
{
    juce::TemporaryFile tmp (".json");
    const auto f = tmp.getFile();
    // Three of the four elements become entries: the bare 7 is dropped, while a missing plug-in
    // and a numeric one both read as empty.
    f.replaceWithText (R"({"vst_presets": [{"plugin": "A", "name": "n1", "category": "c", "extra": 1},
                           {"name": "n2"}, 7, {"plugin": 5, "name": "n3"}]})");
    Library l;
    l.load (f);
    ASSERT_EQ (l.entries().size(), 3u);
    EXPECT_EQ (l.entries()[1].plugin, "");
    EXPECT_EQ (l.entries()[2].plugin, "");
    EXPECT_EQ (l.entries()[2].name, "n3");

    for (const char* bad : { "", "{\"vst_presets\": 3}", "[1,2]", "{oops" })
    {
        // The same Library is loaded again and still holds three entries on the first pass, so a
        // failed load has to empty it, not keep the old list.
        f.replaceWithText (bad);
        l.load (f);
        EXPECT_TRUE (l.entries().empty()) << bad;
    }
    l.load (f.getSiblingFile ("missing.json"));
    EXPECT_TRUE (l.entries().empty());
    EXPECT_EQ (Library::countText (l.search (""), "", 0), "0 sounds");
}

TEST (PresetLibrary, OneBadEntryCostsOnlyItselfAndIsSaid)
{
    const juce::String good1 = R"({"plugin": "A", "name": "n1", "category": "c"})";
    const juce::String good2 = R"({"plugin": "B", "name": "n2"})";
    struct Case { juce::String bad; };
    // The nested case opens 84 brackets and closes 84, so the entry still has a findable end and
    // the one after it survives.
    const Case cases[] = {
        { R"({"plugin": "X", "name": NaN})" },            // no JSON number
        { R"({"plugin": "X", "name": undefined})" },       // no JSON value
        { R"({"plugin": "X" "name": "x"})" },              // a missing comma
        { R"({"plugin": [[[[)" + juce::String::repeatedString ("[", 80) + juce::String::repeatedString ("]", 84) + "}" },
        { R"({"plugin": "X"})" },                          // no name
        { "42" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bad.toStdString());
        const auto text = "{\"vst_presets\": [" + good1 + ",\n " + c.bad + ",\n " + good2 + "], \"other\": 1}";
        Library l;
        l.loadText (text.toRawUTF8(), text.getNumBytesAsUTF8());
        ASSERT_EQ (l.entries().size(), 2u);
        EXPECT_EQ (l.entries()[0].name, "n1");
        EXPECT_EQ (l.entries()[1].name, "n2");
        EXPECT_EQ (l.skipped(), 1);
        EXPECT_EQ (Library::countText (l.search (""), "", 2, l.skipped()), "2 sounds - 1 bad entry skipped");
        EXPECT_EQ (Library::countText (l.search ("n1"), "n1", 2, l.skipped()), "1 match - 1 bad entry skipped");
    }
    // A file cut short keeps the entries before the cut.
    const juce::String cut = "{\"vst_presets\": [" + good1 + ", " + good2 + ", {\"name\": \"n";
    Library l;
    l.loadText (cut.toRawUTF8(), cut.getNumBytesAsUTF8());
    EXPECT_EQ (l.entries().size(), 2u);
    EXPECT_EQ (l.skipped(), 1);
    EXPECT_EQ (Library::countText (l.search (""), "", 2, 3), "2 sounds - 3 bad entries skipped");
}

// The menus' preset count is the library's: the same entries counted, or
// no number where the library had to read the text entry by entry.
TEST (PresetLibrary, TheMenusCountIsTheLibrarysCount)
{
    const juce::String texts[] = {
        R"({"vst_presets": [{"plugin": "A", "name": "n1"}, 7, {"plugin": "X"}, {"name": 3}, {"name": "n2"}, [], "s"]})",
        R"({"vst_presets": []})",
        R"({"other": 1})",
        R"({"vst_presets": [{"name": "n1"}, {"name": NaN}, {"name": "n2"}]})",
    };
    for (const auto& text : texts)
    {
        SCOPED_TRACE (text.toStdString());
        juce::TemporaryFile tmp (".json");
        ASSERT_TRUE (tmp.getFile().replaceWithText (text));
        Library l;
        l.load (tmp.getFile());
        // A negative count means the menus give no number. That passes only if the library skipped
        // something, so giving up on a well-formed list fails.
        const int menus = veskdaw::presetCountOf (tmp.getFile());
        if (menus >= 0)
            EXPECT_EQ (menus, (int) l.entries().size());
        else
            EXPECT_GT (l.skipped(), 0);
    }
}

TEST (PresetLibrary, DragTextAndRows)
{
    // The category is left out: the shelf comes first, then the plug-in and name joined by a bar.
    EXPECT_EQ (dragText ({ "Odin2", "Deep Sub", "Bass" }), "PRESETS\nOdin2|Deep Sub");
    // Rows are 22 high below a gap of 4, so 26 falls in row 1. With three rows, 70 works out as
    // row 3, one past the last, and gives -1, as does a point above the list.
    EXPECT_EQ (rowAt (4 + 22, 3), 1);
    EXPECT_EQ (rowAt (-18, 3), -1);
    EXPECT_EQ (rowAt (4 + 22 * 3, 3), -1);
}
