// The band over the lanes: the row density buttons on the ruler's row and the
// stats label and navigator under it, placed in the band's region, and the
// region the window's layout gives the band.

#include "shell/LaneHeadLayout.h"
#include "shell/ShellLayout.h"

#include <gtest/gtest.h>

using veskdaw::LaneHeadLayout;
using veskdaw::ShellLayout;
using Rect = juce::Rectangle<int>;

// The buttons 19 px wide from 4 px in, the label in the 210-px header
// column, the navigator over the rest of its row.
TEST (LaneHeadLayout, ButtonsOnTheRulersRowAndTheNavigatorUnderIt)
{
    const auto r = LaneHeadLayout::place ({ 40, 100, 900, LaneHeadLayout::height });
    EXPECT_EQ (r.less, Rect (44, 103, 19, 18));
    EXPECT_EQ (r.fit, Rect (64, 103, 19, 18));
    EXPECT_EQ (r.more, Rect (84, 103, 19, 18));
    EXPECT_EQ (r.stats, Rect (48, 127, 194, 28));
    EXPECT_EQ (r.navigator, Rect (250, 126, 690, 30));
}

// From the widest work area down to the smallest window's and past it: every
// slot inside the band, none over another, no negative size; the navigator's
// row gives way before the ruler's, the navigator before the label and "+"
// before "=" before "-".
TEST (LaneHeadLayout, SlotsStayInsideAndApartAndGiveWayFromTheEnd)
{
    const struct
    {
        int w, h;
        int moreWidth, navigatorWidth, statsHeight, buttonHeight;
    } cases[] = {
        { 1880, 56, 19, 1670, 28, 18 }, { 1200, 56, 19, 990, 28, 18 }, { 308, 56, 19, 98, 28, 18 },
        { 210, 56, 19, 0, 28, 18 },     { 60, 56, 12, 0, 28, 18 },     { 45, 56, 0, 0, 28, 18 },
        { 300, 40, 19, 90, 12, 18 },    { 300, 20, 19, 90, 0, 14 },     { 0, 0, 0, 0, 0, 0 },
    };
    for (const auto& c : cases)
    {
        const Rect band (30, 160, c.w, c.h);
        const auto r = LaneHeadLayout::place (band);
        const juce::String where = juce::String (c.w) + "x" + juce::String (c.h);
        const std::pair<const char*, Rect> all[] = { { "-", r.less },        { "=", r.fit },
                                                     { "+", r.more },        { "stats", r.stats },
                                                     { "navigator", r.navigator } };
        for (size_t i = 0; i < std::size (all); ++i)
        {
            const auto& [name, rect] = all[i];
            EXPECT_GE (rect.getWidth(), 0) << where << ": " << name;
            EXPECT_GE (rect.getHeight(), 0) << where << ": " << name;
            EXPECT_TRUE (rect.isEmpty() || band.contains (rect)) << where << ": " << name << " " << rect.toString();
            for (size_t j = i + 1; j < std::size (all); ++j)
                EXPECT_FALSE (rect.intersects (all[j].second)) << where << ": " << name << " over " << all[j].first;
        }
        EXPECT_EQ (r.more.getWidth(), c.moreWidth) << where;
        EXPECT_EQ (r.navigator.getWidth(), c.navigatorWidth) << where;
        EXPECT_EQ (r.stats.getHeight(), c.statsHeight) << where;
        EXPECT_EQ (r.navigator.getHeight(), c.statsHeight > 0 ? c.statsHeight + 2 : 0) << where << ": the label's row";
        EXPECT_EQ (r.less.getHeight(), c.buttonHeight) << where;
        if (c.w >= 60)
        {
            EXPECT_EQ (r.less.getWidth(), 19) << where << ": '-' keeps its width";
            EXPECT_EQ (r.fit.getWidth(), 19) << where << ": '=' keeps its width";
        }
    }
}

// The window's layout gives the band the ruler's top and the lanes' width:
// at the smallest window with the chat and both rails, and with the lanes'
// scroll bar taking its 10 px off the band's right end; its navigator ends
// where the lanes do.
TEST (LaneHeadLayout, TheWindowGivesTheBandTheLanesWidthUnderTheRuler)
{
    for (const int lanes : { 0, 40 })
    {
        ShellLayout::Input in;
        in.width = ShellLayout::minWidth;
        in.height = ShellLayout::minHeight;
        in.chatShown = in.filesOn = in.soundsOn = true;
        in.lanes.resize ((size_t) lanes);
        const auto r = ShellLayout::compute (in);
        const auto& view = r.arrangement.lanesViewport;
        EXPECT_EQ (r.arrangement.vScrollVisible, lanes > 0);
        EXPECT_EQ (r.laneHead.getY(), r.arrangement.ruler.getY()) << lanes;
        EXPECT_EQ (r.laneHead.getHeight(), LaneHeadLayout::height) << lanes;
        EXPECT_EQ (r.laneHead.getBottom() + 2, view.getY()) << lanes;
        EXPECT_EQ (r.laneHead.getX(), view.getX()) << lanes;
        EXPECT_EQ (r.laneHead.getRight(), view.getRight()) << lanes;
        EXPECT_EQ (r.arrangement.ruler.getRight(), r.arrangement.workArea.getRight()) << "the ruler spans the scroll bar";

        const auto head = LaneHeadLayout::place (r.laneHead);
        EXPECT_EQ (head.navigator.getRight(), view.getRight()) << lanes;
        EXPECT_GT (head.navigator.getWidth(), 0) << lanes;
        EXPECT_TRUE (r.arrangement.ruler.contains (head.less.getUnion (head.more))) << lanes;
    }
}
