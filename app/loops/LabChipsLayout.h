#pragma once
// Where the loop lab's constraint chips go inside their group, as a pure
// function of the group's width and the chips' text widths: rows from the top
// left, each chip its text and padding wide (never wider than the group), a
// new row when the next chip would pass the right edge. The window's layout
// asks only for the group's height at the width it has.

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace veskdaw
{
struct LabChipsLayout
{
    using Rect = juce::Rectangle<int>;

    static constexpr int chipHeight = 20, rowStep = 22, gap = 4, padding = 22;

    // Each chip's rectangle in the group's coordinates, in the chips' order.
    static std::vector<Rect> place (int width, const std::vector<int>& textWidths);
    // The height of the rows at `width` (0 with no chips).
    static int height (int width, const std::vector<int>& textWidths);
};
} // namespace veskdaw
