#pragma once
// The band over the lanes as a pure function of its region: the ruler's row
// with the row density buttons ("-", "=", "+") at its left end, and under it
// the navigator's row with the song's stats label in the lanes' header
// column and the navigator over the rest. The band spans the lanes' width
// (less their scroll bar). The buttons are the top bar's, the label and the
// navigator the engine room's: the window puts them in the slots this leaves;
// the ruler itself is the arrangement's.
//
// Short of room, the navigator's row gives way first (the ruler's row keeps
// its height), and along a row the right end goes first: the navigator
// before the stats label, "+" before "=" before "-".

#include <juce_graphics/juce_graphics.h>

namespace veskdaw
{
struct LaneHeadLayout
{
    using Rect = juce::Rectangle<int>;

    static constexpr int rulerRowHeight = 24, gap = 2, navRowHeight = 30;
    static constexpr int height = rulerRowHeight + gap + navRowHeight;
    // The lanes' header column, the stats label's and the buttons' room.
    static constexpr int headerWidth = 210;
    static constexpr int buttonWidth = 19;

    struct Result
    {
        Rect less, fit, more;   // the row density buttons, on the ruler's row
        Rect stats, navigator;  // the navigator's row
    };

    // Every slot in the coordinates `band` is given in.
    static Result place (Rect band);
};
} // namespace veskdaw
