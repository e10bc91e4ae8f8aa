// The top bar's layout at the widths where it changes: the brand and the
// menu, the transport cluster, the meter's slot, the save chip; and at the
// widths the window opens at, every control inside the bar and clear of the
// others.

#include "topbar/TopBarLayout.h"

#include <gtest/gtest.h>

#include <vector>

using veskdaw::TopBarLayout;
using Rect = juce::Rectangle<int>;

namespace
{
// The bar where the window puts it for a window `w` wide: 10 px in from the
// edges, under the 26-px menu row below 1400 px.
TopBarLayout::Result barFor (int w)
{
    const int top = (w < 1400 ? 26 : 0) + 10;
    return TopBarLayout::place ({ 10, top, w - 20, TopBarLayout::height }, TopBarLayout::flagsForWindow (w));
}

struct Named
{
    const char* name;
    Rect r;
};

std::vector<Named> controls (const TopBarLayout::Result& b)
{
    return { { "menu", b.menu }, { "play", b.play }, { "rec", b.rec }, { "loop", b.loop }, { "lcd", b.lcd },
             { "bpm", b.bpm }, { "tap", b.tap }, { "click", b.click }, { "link", b.link }, { "swing", b.swing },
             { "agent", b.agent }, { "history", b.history }, { "meter", b.meter }, { "ears", b.ears },
             { "status", b.status }, { "viewSwitch", b.viewSwitch }, { "files", b.files }, { "sounds", b.sounds },
             { "undo", b.undo }, { "redo", b.redo }, { "songBox", b.songBox }, { "new", b.newSong },
             { "saveChip", b.saveChip }, { "addTrack", b.addTrack }, { "export", b.exportBtn },
             { "connect", b.connect }, { "key", b.key }, { "acct", b.acct }, { "grid", b.grid } };
}
} // namespace

TEST (TopBarLayout, BrandAndMenuByWidth)
{
    struct Case { int width; Rect menu; int brand; int transportX; };
    const Case cases[] = {
        { 1399, {}, 200, 210 },
        { 1400, { 62, 22, 380, 28 }, 52, 448 },
        { 1599, { 62, 22, 380, 28 }, 52, 448 },
        { 1600, { 210, 22, 380, 28 }, 200, 596 },
    };
    for (const auto& c : cases)
    {
        const auto b = barFor (c.width);
        EXPECT_EQ (b.menu, c.menu) << c.width;
        EXPECT_EQ (b.brand.getWidth(), c.brand) << c.width;
        EXPECT_EQ (b.transport.getX(), c.transportX) << c.width;
        EXPECT_EQ (b.transport.getWidth(), 600) << c.width;
        EXPECT_EQ (b.toolbar.getY(), (c.width < 1400 ? 26 : 0) + 10 + 52 + 2) << c.width;
    }
}

TEST (TopBarLayout, TransportClusterPieces)
{
    const auto b = barFor (1680);
    const int x = b.transport.getX() + 8, y = b.transport.getY() + 5;
    EXPECT_EQ (b.play, Rect (x + 1, y, 42, 42));
    EXPECT_EQ (b.rec.getX(), x + 44 + 1);
    EXPECT_EQ (b.loop.getX(), x + 88 + 1);
    EXPECT_EQ (b.lcd, Rect (x + 138, y, 182, 42));
    EXPECT_EQ (b.bpm, Rect (x + 326, y + 2, 90, 38));
    EXPECT_EQ (b.click, Rect (x + 416 + 38 + 1, y + 4, 36, 34));
    // LINK: a keycap beside CLK; swing: the rest, 19 px high, 19 px below the bar's top
    EXPECT_EQ (b.link, Rect (x + 492 + 1, y + 4, 36, 34));
    EXPECT_EQ (b.swing, Rect (x + 530 + 4, b.transport.getY() + 19, 584 - 530 - 8, 19));
}

TEST (TopBarLayout, MeterSlotGrowsWithTheRoomLeft)
{
    // From 1600 px the room left at the meter's cut is W - 1374.
    struct Case { int width, slot; };
    const Case cases[] = { { 1399, 30 }, { 1823, 30 }, { 1824, 30 }, { 1874, 80 }, { 2004, 210 }, { 2400, 210 } };
    for (const auto& c : cases)
    {
        const auto b = barFor (c.width);
        EXPECT_EQ (b.meterSlot.getWidth(), c.slot) << c.width;
        EXPECT_EQ (b.meter, b.meterSlot.reduced (7, 3)) << c.width;
        EXPECT_EQ (b.ears.getRight(), b.meterSlot.getX() - 4) << c.width;
        EXPECT_EQ (b.ears.getWidth(), 62) << c.width;
        EXPECT_EQ (b.history.getRight(), b.meterSlot.getRight() + 84 - 2) << c.width;
        EXPECT_EQ (b.agent.getRight(), c.width - 10 - 2) << c.width;
    }
}

TEST (TopBarLayout, SaveChipNeedsFourHundredTwentyOnePixelsOfTheRow)
{
    // 786 px of the row go before the save chip: it shows from 1227 px.
    const auto without = barFor (1226);
    const auto with = barFor (1227);
    EXPECT_TRUE (without.saveChip.isEmpty());
    EXPECT_EQ (with.saveChip, Rect (798, with.toolbar.getY() + 4, 42, 26));
    EXPECT_EQ (with.addTrack.getX() - without.addTrack.getX(), 46);
    EXPECT_EQ (with.newSong.getRight() + 4 + 42 + 4, with.addTrack.getX());
    EXPECT_EQ (with.viewSwitch, Rect (10, with.toolbar.getY() + 1, 360, 32));
}

// At the widths the window opens at (and its smallest): every shown control
// lies inside the bar and none overlaps another; the transport, the tempo
// readout and the toolbar's buttons always show.
TEST (TopBarLayout, ControlsFitAndNeverOverlapAtTheUsualWidths)
{
    for (const int w : { 1100, 1220, 1680, 1920 })
    {
        const auto flags = TopBarLayout::flagsForWindow (w);
        const auto b = TopBarLayout::compute (w - 20, TopBarLayout::height, flags);
        const Rect bar (0, 0, w - 20, TopBarLayout::height);
        auto shown = controls (b);
        std::erase_if (shown, [] (const Named& n) { return n.r.isEmpty(); });
        for (const auto& r : { b.play, b.rec, b.loop, b.lcd, b.bpm, b.tap, b.click, b.link, b.swing, b.agent, b.history,
                               b.meter, b.viewSwitch, b.files, b.sounds, b.undo, b.redo, b.songBox, b.newSong, b.addTrack })
            EXPECT_FALSE (r.isEmpty()) << w;
        for (size_t i = 0; i < shown.size(); ++i)
        {
            EXPECT_TRUE (bar.contains (shown[i].r)) << w << ": " << shown[i].name << " " << shown[i].r.toString();
            for (size_t j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE (shown[i].r.intersects (shown[j].r))
                    << w << ": " << shown[i].name << " " << shown[i].r.toString() << " over " << shown[j].name << " "
                    << shown[j].r.toString();
        }
        EXPECT_GE (b.bpm.getWidth(), 80) << w;
        EXPECT_EQ (b.saveChip.isEmpty(), w < 1227) << w;
        // At the smallest width the row ends in the account button: the grid
        // box and the status line have room from 1220 px on.
        if (w >= 1220)
        {
            EXPECT_GE (b.grid.getWidth(), 90) << w;
            EXPECT_GE (b.status.getWidth(), 100) << w;
        }
    }
}

TEST (TopBarLayout, TinyBarsGiveNoNegativeSizes)
{
    for (const int w : { 0, 40, 300 })
        for (const int h : { 0, 30, TopBarLayout::height })
            for (const auto& n : controls (TopBarLayout::compute (w, h, {})))
            {
                EXPECT_GE (n.r.getWidth(), 0) << n.name;
                EXPECT_GE (n.r.getHeight(), 0) << n.name;
            }
}
