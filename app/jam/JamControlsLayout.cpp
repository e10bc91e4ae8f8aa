/*
 * Cuts the group's rectangle from the top into three rows with 2 px gaps, then divides the rows
 * from their sides, each cut working on what the earlier ones left.
 */
#include "JamControlsLayout.h"

#include <commands/look/LayoutCuts.h>

namespace veskdaw
{
namespace
{
using namespace cuts;
using Rect = JamControlsLayout::Rect;

} // namespace

JamControlsLayout::Result JamControlsLayout::place (int w, int h, bool toSongShown)
{
    Result out;
    Rect k (0, 0, juce::jmax (0, w), juce::jmax (0, h));
    Rect row1 = cutTop (k, 18);
    const int g = juce::jmin (k.getWidth(), k.getWidth() * 55 / 100);
    out.genre = inset (cutLeft (row1, g), 2, 0);
    out.vibe = inset (row1, 2, 0);
    cutTop (k, 2);
    out.jam = inset (cutTop (k, 30), 2, 0);
    cutTop (k, 2);
    Rect row3 = cutTop (k, 16);
    out.mic = inset (cutLeft (row3, 52), 2, 0);
    // Cut before the level, which gets the rest: at width 200, 200 - 52 - 68 - 2 leaves 78, or 148
    // without the button.
    if (toSongShown)
    {
        out.toSong = inset (cutRight (row3, 68), 2, 0);
        cutRight (row3, 2);
    }
    out.level = inset (row3, 2, 1);
    return out;
}
} // namespace veskdaw
