// The loop lab's chips as a group: the pure placement of chips in rows, and
// the component that places the lab's own chips inside its region (their
// rivals and the ask's list: LoopSessionTests).
#include "loops/LabChips.h"

#include <gtest/gtest.h>

using veskdaw::LabChips;
using veskdaw::LabChipsLayout;
using Rect = juce::Rectangle<int>;

TEST (LabChipsLayout, RowsWrapAtTheGroupsWidth)
{
    struct Case
    {
        const char* what;
        int width;
        std::vector<int> texts;
        std::vector<Rect> chips;
        int height;
    };
    const Case cases[] = {
        { "none", 330, {}, {}, 0 },
        { "two to a row", 330, { 100, 100, 100 }, { { 0, 0, 122, 20 }, { 126, 0, 122, 20 }, { 0, 22, 122, 20 } }, 42 },
        { "exactly the width", 248, { 100, 100 }, { { 0, 0, 122, 20 }, { 126, 0, 122, 20 } }, 20 },
        { "one past it", 247, { 100, 100 }, { { 0, 0, 122, 20 }, { 0, 22, 122, 20 } }, 42 },
        { "wider than the group", 100, { 300, 10 }, { { 0, 0, 100, 20 }, { 0, 22, 32, 20 } }, 42 },
        { "no width", 0, { 10 }, { { 0, 0, 0, 20 } }, 20 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (LabChipsLayout::place (c.width, c.texts), c.chips) << c.what;
        EXPECT_EQ (LabChipsLayout::height (c.width, c.texts), c.height) << c.what;
    }
}

// The lab's own chips at the widths the chat column takes: every chip inside
// the group's height at that width, none over another, the rows filled in order.
TEST (LabChips, TheLabsChipsFitAndNeverOverlap)
{
    juce::ScopedJuceInitialiser_GUI gui;
    LabChips group;
    ASSERT_EQ (group.chips.size(), 7);
    for (const int w : { 220, 280, 330, 400, 520 })
    {
        group.setBounds (0, 0, w, group.heightFor (w));
        const auto area = group.getLocalBounds();
        for (int i = 0; i < group.chips.size(); ++i)
        {
            const auto r = group.chips[i]->getBounds();
            EXPECT_TRUE (area.contains (r)) << w << ": " << group.chips[i]->getButtonText() << " " << r.toString();
            EXPECT_GT (r.getWidth(), LabChipsLayout::padding) << w;
            for (int j = i + 1; j < group.chips.size(); ++j)
                EXPECT_FALSE (r.intersects (group.chips[j]->getBounds())) << w << ": " << i << " over " << j;
            if (i > 0)
            {
                const auto prev = group.chips[i - 1]->getBounds();
                EXPECT_TRUE (r.getY() > prev.getY() || (r.getY() == prev.getY() && r.getX() > prev.getRight())) << w;
            }
        }
    }
    // Narrower columns take more rows.
    EXPECT_GT (group.heightFor (220), group.heightFor (520));
}
