#pragma once
// Where the piano roll's group puts its widgets in its area, as a pure
// function: "< Back" on a 26-px row at the top left (240 px of it, 2 px in),
// the roll below. Short of height the roll gives way first (the back row
// keeps its 26 px); short of width the back button narrows.

#include <juce_graphics/juce_graphics.h>

namespace veskdaw
{
struct RollDockLayout
{
    using Rect = juce::Rectangle<int>;

    static constexpr int backRowHeight = 26, backCellWidth = 240;

    struct Result
    {
        Rect back, roll;
    };

    // Both slots in the coordinates `area` is given in.
    static Result place (Rect area);
};
} // namespace veskdaw
