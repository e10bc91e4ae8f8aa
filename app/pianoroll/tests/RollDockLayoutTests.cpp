// The roll's group in its area: "< Back" on the top row, the roll under it.

#include "pianoroll/RollDockLayout.h"

#include <gtest/gtest.h>

using veskdaw::RollDockLayout;
using Rect = juce::Rectangle<int>;

// From a wide work area down to the smallest window's lanes and past them:
// both slots inside the area, apart, never negative; the roll gives way
// before the back row, the back button narrows only under 240 px.
TEST (RollDockLayout, BackRowOnTopAndTheRollUnderItAtEverySize)
{
    const struct
    {
        int w, h;
        Rect back;      // relative to the area's origin
        int rollHeight;
    } cases[] = {
        { 1600, 800, { 2, 2, 236, 22 }, 774 }, { 744, 424, { 2, 2, 236, 22 }, 398 }, { 200, 300, { 2, 2, 196, 22 }, 274 },
        { 300, 26, { 2, 2, 236, 22 }, 0 },     { 300, 10, { 2, 2, 236, 6 }, 0 },     { 3, 3, { 2, 2, 0, 0 }, 0 },
        { 0, 0, { 2, 2, 0, 0 }, 0 },
    };
    for (const auto& c : cases)
    {
        const Rect area (120, 90, c.w, c.h);
        const auto r = RollDockLayout::place (area);
        const juce::String where = juce::String (c.w) + "x" + juce::String (c.h);
        EXPECT_EQ (r.back, c.back + area.getPosition()) << where;
        EXPECT_EQ (r.roll.getHeight(), c.rollHeight) << where;
        EXPECT_EQ (r.roll.getWidth(), c.w) << where;
        EXPECT_EQ (r.roll.getBottom(), area.getBottom()) << where;
        for (const auto& s : { r.back, r.roll })
            EXPECT_TRUE (s.isEmpty() || area.contains (s)) << where << ": " << s.toString();
        EXPECT_FALSE (r.back.intersects (r.roll)) << where;
    }
}
