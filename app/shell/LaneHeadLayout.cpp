/*
 * Cuts the band from the top and each row from the left, so whatever is cut last is the first to
 * run out of room.
 */
#include "LaneHeadLayout.h"

#include <commands/look/LayoutCuts.h>

namespace veskdaw
{
namespace
{
using namespace cuts;
using Rect = LaneHeadLayout::Rect;

} // namespace

LaneHeadLayout::Result LaneHeadLayout::place (Rect band)
{
    Result out;
    // A negative size becomes zero before any cutting.
    Rect q = band.withWidth (juce::jmax (0, band.getWidth())).withHeight (juce::jmax (0, band.getHeight()));

    Rect ruler = cutTop (q, rulerRowHeight);
    Rect cluster = inset (cutLeft (ruler, headerWidth), 4, 3);
    // Three 19 px buttons and two 1 px gaps: 59 px.
    cluster.setWidth (juce::jmin (cluster.getWidth(), 3 * buttonWidth + 2));
    out.less = cutLeft (cluster, buttonWidth);
    cutLeft (cluster, 1);
    out.fit = cutLeft (cluster, buttonWidth);
    cutLeft (cluster, 1);
    out.more = cutLeft (cluster, buttonWidth);

    cutTop (q, gap);
    Rect nav = cutTop (q, navRowHeight);
    out.stats = inset (cutLeft (nav, headerWidth), 8, 1);
    out.navigator = nav;
    return out;
}
} // namespace veskdaw
