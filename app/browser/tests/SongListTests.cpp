/*
 * Checks the song picker's logic without a window. listRows reads a folder into rows, filterRows
 * returns the indexes of the rows to show in display order, and initialSelection picks a position
 * within those indexes. age and layout turn times and window sizes into text and rectangles, so
 * their cases are plain numbers.
 */
#include "browser/SongList.h"

#include <gtest/gtest.h>

using namespace veskdaw::songpick;

namespace
{
// The shown list holds indexes into rows, not rows, so both must come from the same listing.
juce::StringArray shownNames (const std::vector<Row>& rows, const std::vector<int>& shown)
{
    juce::StringArray out;
    for (int i : shown)
        out.add (rows[(size_t) i].name);
    return out;
}
} // namespace

TEST (SongList, ListingSkipsTakesAndReports)
{
    juce::TemporaryFile tmp;
    const auto songs = tmp.getFile();
    songs.createDirectory();
    for (auto* n : { "demo.json", "_prop_demo.json", "mix.report.json", "mix.refs.json", "_scratch.json", ".hidden.json",
                     "notes.txt" })
        songs.getChildFile (n).replaceWithText ("{}");
    // A folder with a song's extension must not be listed.
    songs.getChildFile ("folder.json").createDirectory();
    auto rows = listRows (songs);
    juce::StringArray names;
    for (const auto& r : rows)
    {
        names.add (r.name);
        EXPECT_GT (r.time, 0);
    }
    // Sorted here so that the test does not depend on the order in which the folder is read. The
    // case-sensitive sort puts "." before "_" before letters.
    names.sort (false);
    EXPECT_EQ (names.joinIntoString (","), ".hidden,_scratch,demo");
    EXPECT_TRUE (listRows (songs.getChildFile ("missing")).empty());
    songs.deleteRecursively();
}

TEST (SongList, OrderFilterAndSelection)
{
    // "_scratch" is the newest of all, so its place near the end shows that hidden names go last
    // whatever their time.
    const std::vector<Row> rows { { "deep_bass", 100 }, { "_scratch", 900 }, { "Bassline", 300 }, { "alpha", 300 },
                                  { ".hidden", 50 },    { "zed", 500 } };
    // NEW: newest first, equal times alphabetically, hidden names last
    EXPECT_EQ (shownNames (rows, filterRows (rows, "", true)).joinIntoString (","),
               "zed,alpha,Bassline,deep_bass,_scratch,.hidden");
    EXPECT_EQ (shownNames (rows, filterRows (rows, "", false)).joinIntoString (","),
               "alpha,Bassline,deep_bass,zed,.hidden,_scratch");
    // the filter ignores case; while filtering row 0 is selected
    const auto bass = filterRows (rows, " BASS ", true);
    EXPECT_EQ (shownNames (rows, bass).joinIntoString (","), "Bassline,deep_bass");
    // "deep_bass" is at position 1 of the filtered list, but a filter in use selects 0.
    EXPECT_EQ (initialSelection (rows, bass, "BASS", "deep_bass"), 0);
    // cleared: the current song again (case-sensitive), else 0
    const auto all = filterRows (rows, "", true);
    // The result is the position on screen: "deep_bass" is row 0 of the data but fourth in the
    // sorted list, hence 3.
    EXPECT_EQ (initialSelection (rows, all, "", "deep_bass"), 3);
    EXPECT_EQ (initialSelection (rows, all, "", "DEEP_BASS"), 0);
}

TEST (SongList, Ages)
{
    const juce::int64 now = 1800000000000LL, s = 1000, m = 60 * s, h = 60 * m, d = 24 * h;
    // Units round down, so 59 min 59 s is "59m". Minutes begin at 90 s, and a time in the future
    // counts as "now".
    const std::pair<juce::int64, const char*> cases[] = {
        { 89 * s, "now" }, { 90 * s, "1m" }, { 59 * m + 59 * s, "59m" }, { 60 * m, "1h" }, { 23 * h + 59 * m, "23h" },
        { 24 * h, "1d" },  { 29 * d, "29d" }, { -5 * h, "now" },
    };
    for (const auto& [ago, want] : cases)
        EXPECT_EQ (age (now - ago, now), want) << ago;
    EXPECT_EQ (age (0, now), "");
    // From 30 days on, the age becomes a day and month.
    const auto t = now - 30 * d;
    EXPECT_EQ (age (t, now), juce::Time (t).formatted ("%d %b"));
    EXPECT_FALSE (age (t, now).endsWith ("d"));
}

TEST (SongList, CardLayout)
{
    const juce::Rectangle<int> box { 500, 40, 150, 30 };
    // two songs: as tall as four rows; forty: sixteen rows
    EXPECT_EQ (layout (1400, 900, box, 2).card, juce::Rectangle<int> (500, 74, 340, 152));
    EXPECT_EQ (layout (1400, 900, box, 40).card.getHeight(), 440);
    const auto l = layout (1400, 900, box, 2);
    EXPECT_EQ (l.filter, juce::Rectangle<int> (508, 82, 222, 26));
    EXPECT_EQ (l.newButton, juce::Rectangle<int> (786, 82, 46, 26));
    EXPECT_EQ (l.list, juce::Rectangle<int> (508, 114, 324, 104));
    // near the right edge of a 1,000-px window; a 300-px window
    EXPECT_EQ (layout (1000, 900, { 900, 40, 90, 30 }, 5).card.getX(), 652);
    EXPECT_EQ (layout (300, 900, { 200, 40, 90, 30 }, 5).card.getX(), 8);
    // a short window lifts the card, never above 8, and shrinks it
    const auto shortOne = layout (1000, 200, box, 16);
    EXPECT_EQ (shortOne.card.getY(), 8);
    EXPECT_EQ (shortOne.card.getHeight(), 184);
    EXPECT_TRUE (layout (0, 900, box, 3).card.isEmpty());
}
