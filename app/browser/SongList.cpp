/*
 * Lists the songs of a folder and works out what a picker shows of them: order, filter, selected
 * row, age text and card geometry. listRows reads the disk once; filterRows then returns indices
 * into those rows rather than copies, so the rows must not change while the indices are in use.
 * initialSelection returns a position in that index list, not a row index.
 */
#include "browser/SongList.h"

#include <algorithm>

namespace veskdaw::songpick
{

std::vector<Row> listRows (const juce::File& songs)
{
    std::vector<Row> rows;
    if (! songs.isDirectory())
        return rows;
    for (const auto& entry : juce::RangedDirectoryIterator (songs, false, "*.json", juce::File::findFiles))
    {
        const auto f = entry.getFile();
        const auto fileName = f.getFileName();
        if (fileName.startsWith ("_prop_") || fileName.endsWith (".report.json") || fileName.endsWith (".refs.json"))
            continue;
        // A file system that reports no creation time gives zero or less, hence the fallback.
        auto t = f.getCreationTime().toMilliseconds();
        if (t <= 0)
            t = f.getLastModificationTime().toMilliseconds();
        rows.push_back ({ f.getFileNameWithoutExtension(), t });
    }
    return rows;
}

bool isHidden (const juce::String& name)
{
    return name.startsWith ("_") || name.startsWith (".");
}

bool before (const Row& a, const Row& b, bool newestFirst)
{
    const bool ha = isHidden (a.name), hb = isHidden (b.name);
    // Tested before the order, so hidden names stay last in both A-Z and newest first.
    if (ha != hb)
        return hb;
    // Equal times fall through to the name.
    if (newestFirst && a.time != b.time)
        return a.time > b.time;
    return a.name.compareIgnoreCase (b.name) < 0;
}

std::vector<int> filterRows (const std::vector<Row>& rows, const juce::String& filterText, bool newestFirst)
{
    const auto needle = filterText.trim().toLowerCase();
    std::vector<int> order ((size_t) rows.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = (int) i;
    std::sort (order.begin(), order.end(),
               [&] (int a, int b) { return before (rows[(size_t) a], rows[(size_t) b], newestFirst); });
    std::vector<int> shown;
    for (int i : order)
        if (needle.isEmpty() || rows[(size_t) i].name.toLowerCase().contains (needle))
            shown.push_back (i);
    return shown;
}

int initialSelection (const std::vector<Row>& rows, const std::vector<int>& shown, const juce::String& filterText,
                      const juce::String& currentName)
{
    if (filterText.trim().isNotEmpty())
        return 0;
    for (size_t i = 0; i < shown.size(); ++i)
        if (rows[(size_t) shown[i]].name == currentName)
            return (int) i;
    // Also returned when nothing is shown, so the caller must check for an empty list before
    // selecting.
    return 0;
}

juce::String age (juce::int64 t, juce::int64 now)
{
    if (t < 1)
        return {};
    const juce::int64 d = now - t;
    // Up to just under 90 seconds is "now", as is a time in the future, where d is negative. 90000
    // gives "1m", 3600000 "1h", and from 30 days on the date is used.
    if (d <= 89999)
        return "now";
    if (d <= 3599999)
        return juce::String (d / 1000 / 60) + "m";
    if (d <= 86399999)
        return juce::String (d / 1000 / 3600) + "h";
    if (d <= 2591999999LL)
        return juce::String (d / 1000 / 86400) + "d";
    return juce::Time (t).formatted ("%d %b");
}

Layout layout (int W, int H, juce::Rectangle<int> anchor, int shownCount)
{
    Layout l;
    if (W <= 0)
        return l;
    // Room for 4 to 16 rows: 152 px at the least, 440 at the most.
    const int wanted = juce::jlimit (4, 16, shownCount) * kRowHeight + 56;
    int top = H - wanted;
    if (top < 17)
        top = 16;
    top -= 8;
    const int y = juce::jmin (top, anchor.getBottom() + 4);
    // Keeps 8 px free at both sides. The narrow case is split off because the upper limit W - 348
    // would otherwise fall below the lower one.
    const int x = W < 357 ? 8 : juce::jlimit (8, W - 348, anchor.getX());
    l.card = { x, y, 340, juce::jmin (H - y - 8, wanted) };
    // Heights are handed out from the top, controls first, then the gap, then the list, so a very
    // low window shrinks the list to nothing without negative sizes.
    const int ih = juce::jmax (0, l.card.getHeight() - 16);
    const int ch = juce::jmin (ih, 26);
    l.filter = { x + 8, y + 8, 222, ch };
    l.azButton = { x + 236, y + 8, 46, ch };
    l.newButton = { x + 286, y + 8, 46, ch };
    const int g = juce::jmin (ih - ch, 6);
    l.list = { x + 8, y + 8 + ch + g, 324, ih - ch - g };
    return l;
}

} // namespace veskdaw::songpick
