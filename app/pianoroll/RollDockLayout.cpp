/*
 * Cuts the back row off the area's top and leaves the roll the remainder.
 */
#include "RollDockLayout.h"

namespace veskdaw
{
RollDockLayout::Result RollDockLayout::place (Rect area)
{
    Result out;
    // Negative sizes count as zero; an area 10 px high leaves the roll no height.
    Rect q = area.withWidth (juce::jmax (0, area.getWidth())).withHeight (juce::jmax (0, area.getHeight()));
    Rect row = q.removeFromTop (juce::jmin (backRowHeight, q.getHeight()));
    const Rect cell = row.removeFromLeft (juce::jmin (backCellWidth, row.getWidth()));
    out.back = { cell.getX() + 2, cell.getY() + 2, juce::jmax (0, cell.getWidth() - 4), juce::jmax (0, cell.getHeight() - 4) };
    out.roll = q;
    return out;
}
} // namespace veskdaw
