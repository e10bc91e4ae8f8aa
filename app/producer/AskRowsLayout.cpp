/*
 * Computes the slots of the rows by cutting strips off the bottom of the area, so the tools row is
 * lowest, with pickers, verbs and colours stacked above it. Slots that are not assigned stay
 * empty.
 */
#include "AskRowsLayout.h"

#include <commands/look/LayoutCuts.h>

namespace veskdaw
{
namespace
{
using namespace cuts;
using Rect = AskRowsLayout::Rect;

} // namespace

AskRowsLayout::Result AskRowsLayout::place (Rect area, bool moreOpen, int verbCount, int colourCount)
{
    Result out;
    Rect q = area.withWidth (juce::jmax (0, area.getWidth())).withHeight (juce::jmax (0, area.getHeight()));
    const int w = q.getWidth();
    {
        Rect r = cutBottom (q, toolsRowHeight);
        out.genre = inset (cutLeft (r, 146), 2);
        out.make = inset (cutLeft (r, 68), 2);
        out.hum = inset (cutLeft (r, 54), 2);
        // Narrower rows leave these two slots empty, and the "..." slot moves left into their
        // place.
        if (w >= wideRow)
        {
            out.bringSong = inset (cutLeft (r, 70), 2);
            out.finish = inset (cutLeft (r, 64), 2);
        }
        out.more = inset (cutLeft (r, 44), 2);
    }
    if (! moreOpen)
        return out;
    {
        Rect r = cutBottom (q, pickersRowHeight);
        out.model = inset (cutLeft (r, 132), 2);
        out.lab = inset (cutLeft (r, 44), 2);
        out.chats = inset (cutLeft (r, 56), 2);
        out.crate = inset (cutLeft (r, 52), 2);
    }
    {
        Rect r = cutBottom (q, chipRowHeight);
        const int n = juce::jmax (0, verbCount);
        // The max avoids dividing by zero without verbs. Whole pixels are used: 400 px for 7 verbs
        // gives 57 each and leaves 1 unused.
        const int each = w / juce::jmax (n, 1);
        for (int i = 0; i < n; ++i)
            out.verbChips.push_back (inset (cutLeft (r, each), 2));
    }
    {
        Rect r = cutBottom (q, chipRowHeight);
        const int m = juce::jmax (0, colourCount);
        // Two extra cells are for Restyle and SEED. With 400 px and 5 colours a cell is 57, and
        // SEED takes the remaining 58.
        const int cell = w / (m + 2);
        for (int i = 0; i < m; ++i)
            out.colourChips.push_back (inset (cutLeft (r, cell), 2));
        out.restyle = inset (cutLeft (r, cell), 2);
        out.seed = inset (r, 2);
    }
    return out;
}
} // namespace veskdaw
