// The window's own painting, probed at a few pixels: brand and badge by
// width and take state, the master meter's two forms, the analysis chip,
// the empty-lanes hint, toolbar dividers and the help card.

#include "shell/ShellPaint.h"

#include "commands/look/Theme.h"
#include "commands/look/VeskLookAndFeel.h"

#include "commands/tests/TestEnv.h"

#include <gtest/gtest.h>

using veskdaw::ShellLayout;
using veskdaw::ShellPaint;

namespace
{
::testing::Environment* const lookEnvironment = ::testing::AddGlobalTestEnvironment (new looktest::LookEnvironment());

ShellLayout::Result layoutFor (int w, int h)
{
    ShellLayout::Input in;
    in.width = w;
    in.height = h;
    return ShellLayout::compute (in);
}

juce::Image paintWindow (const ShellLayout::Result& L, const ShellPaint::State& s, int w, int h)
{
    juce::Image img (juce::Image::ARGB, w, h, true);
    juce::Graphics g (img);
    ShellPaint::paint (g, L, s);
    return img;
}

int brightPixels (const juce::Image& img, juce::Rectangle<int> box, int threshold = 180)
{
    int n = 0;
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
        {
            const auto c = img.getPixelAt (x, y);
            n += (c.getRed() + c.getGreen() + c.getBlue()) / 3 > threshold;
        }
    return n;
}

int greenPixels (const juce::Image& img, juce::Rectangle<int> box)
{
    int n = 0;
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
        {
            const auto c = img.getPixelAt (x, y);
            n += c.getGreen() > c.getRed() + 40 && c.getGreen() > c.getBlue() + 10;
        }
    return n;
}
} // namespace

TEST (ShellPaintHeader, KeptChromeFollowsTheWindowSize)
{
    // A paint from the kept backdrop and band equals a cold one, after the
    // window changed size (and the band moved down under the menu row).
    const ShellPaint::State state;
    for (const int w : { 1500, 1300, 1500 })
    {
        SCOPED_TRACE (w);
        const auto L = layoutFor (w, 700);
        const auto warm = paintWindow (L, state, w, 700);
        ShellPaint::clearChromeCache();
        const auto cold = paintWindow (L, state, w, 700);
        int differing = 0;
        for (int y = 0; y < 700; y += 3)
            for (int x = 0; x < w; x += 3)
                differing += warm.getPixelAt (x, y) != cold.getPixelAt (x, y);
        EXPECT_EQ (differing, 0);
    }
}

TEST (ShellPaintHeader, KeptChromeFollowsTheComposerCard)
{
    // The composer's card is in the kept image: it comes with agent mode,
    // follows the composer's place, and leaves with agent mode, each paint
    // equal to a cold one.
    auto L = layoutFor (1500, 800);
    L.composerArea = { 400, 600, 600, 120 };
    ShellPaint::State on;
    on.agentOn = true;
    const ShellPaint::State off;
    auto differs = [] (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> box) {
        int n = 0;
        for (int y = box.getY(); y < box.getBottom(); y += 2)
            for (int x = box.getX(); x < box.getRight(); x += 2)
                n += a.getPixelAt (x, y) != b.getPixelAt (x, y);
        return n;
    };
    const auto without = paintWindow (L, off, 1500, 800);
    const auto with = paintWindow (L, on, 1500, 800);
    EXPECT_GT (differs (with, without, L.composerArea), 1000) << "no card in agent mode";
    auto moved = L;
    moved.composerArea = { 400, 560, 600, 160 };
    const auto warmMoved = paintWindow (moved, on, 1500, 800);
    ShellPaint::clearChromeCache();
    EXPECT_EQ (differs (warmMoved, paintWindow (moved, on, 1500, 800), { 0, 0, 1500, 800 }), 0);
    const auto warmOff = paintWindow (L, off, 1500, 800);
    EXPECT_EQ (differs (warmOff, without, { 0, 0, 1500, 800 }), 0) << "the card stays after agent mode";
}

TEST (ShellPaintHeader, TitleOnlyInTheWideBrandSlotAndTakeBadge)
{
    const juce::Rectangle<int> title (44, 7, 130, 22);
    ShellPaint::State s;
    const auto wide = paintWindow (layoutFor (1680, 400), s, 1680, 400);
    const auto narrow = paintWindow (layoutFor (1500, 400), s, 1500, 400);
    EXPECT_GT (brightPixels (wide, title), 20);
    EXPECT_EQ (brightPixels (narrow, title), 0) << "52-px brand slot: logo only";

    // The logo is drawn in both: lilac at the spark's centre.
    for (const auto* img : { &wide, &narrow })
    {
        const auto c = img->getPixelAt (23, 22);
        EXPECT_GT (c.getRed(), 150);
        EXPECT_GT (c.getBlue(), 150);
    }

    const juce::Rectangle<int> badge (44, 30, 82, 13);
    EXPECT_EQ (greenPixels (wide, badge), 0);
    s.takePending = true;
    EXPECT_GT (greenPixels (paintWindow (layoutFor (1680, 400), s, 1680, 400), badge), 30);

    // Below 1400 px the header band starts under the 26-px menu row.
    const auto small = paintWindow (layoutFor (1300, 400), ShellPaint::State(), 1300, 400);
    EXPECT_GT (brightPixels (small, title.translated (0, 26)), 20);
}

TEST (ShellPaintMeter, TwoBarsFromNinetyPixelsElseOneSegmentedMeter)
{
    EXPECT_EQ (ShellPaint::levelText (-99.0f), "-inf");
    EXPECT_EQ (ShellPaint::levelText (-120.0f), "-inf");
    EXPECT_EQ (ShellPaint::levelText (-3.25f), "-3.2 dB");

    ShellPaint::State s;
    s.master = { -6, -6, -3, -3, -6 };

    // 1874 px: an 80-px slot, a 66-px meter area: one vertical meter.
    auto narrowL = layoutFor (1874, 400);
    auto a = veskdaw::TopBarLayout::place (narrowL.topBar, narrowL.topBarFlags).meter;
    ASSERT_LT (a.getWidth(), 90);
    auto img = paintWindow (narrowL, s, 1874, 400);
    // lit from the bottom: the meter's lower part is brighter than its top
    const int cx = a.getCentreX();
    EXPECT_GT (img.getPixelAt (cx, a.getY() + a.getHeight() - 14).getGreen(), img.getPixelAt (cx, a.getY() + 2).getGreen() + 40);

    // 2004 px: a 196-px area: two horizontal bars filled from the left.
    auto wideL = layoutFor (2004, 400);
    a = veskdaw::TopBarLayout::place (wideL.topBar, wideL.topBarFlags).meter;
    ASSERT_GE (a.getWidth(), 90);
    img = paintWindow (wideL, s, 2004, 400);
    const int barY = a.getY() + 4;
    EXPECT_GT (img.getPixelAt (a.getX() + 10, barY).getGreen(), 120);
    EXPECT_LT (img.getPixelAt (a.getRight() - 6, barY).getGreen(), 60) << "-6 dB leaves the right end dark";

    // No device open: a red frame with a diagonal stroke.
    s.deviceOpen = false;
    img = paintWindow (wideL, s, 2004, 400);
    const auto mid = img.getPixelAt (a.getCentreX(), a.getY() + (a.getHeight() - 10) / 2);
    EXPECT_GT (mid.getRed(), mid.getGreen() + 60);
}

TEST (ShellPaintChip, XrunWinsOverCpuWhileLit)
{
    ShellPaint::State s;
    juce::Colour c;
    EXPECT_EQ (ShellPaint::earsChipText (s), "");
    s.ears.cpu = 0.85f;
    EXPECT_EQ (ShellPaint::earsChipText (s), "") << "exactly 0.85 shows nothing";
    s.ears.cpu = 0.861f;
    EXPECT_EQ (ShellPaint::earsChipText (s, &c), "CPU 86%");
    EXPECT_EQ (c, theme::bad);
    s.ears.freshXruns = 3;
    s.nowMs = 1000;
    s.ears.holdUntil = 2000;
    EXPECT_EQ (ShellPaint::earsChipText (s, &c), "XRUN 3");
    EXPECT_EQ (c, theme::warn);
    s.nowMs = 2000;
    EXPECT_EQ (ShellPaint::earsChipText (s), "CPU 86%") << "the xrun warning has expired";

    ShellPaint::ConnectorJob job;
    job.startMs = 5000;
    EXPECT_EQ (ShellPaint::jobTimeText (job, 5000 + 75'400), "1:15");
    job.progress = 0.505;
    EXPECT_EQ (ShellPaint::jobTimeText (job, 5000 + 600'000), "10:00  51%");
}

TEST (ShellPaintHint, OneLineUpToOneHundredTenPixelsThenThePlusDisc)
{
    auto L = layoutFor (1680, 800);
    ShellPaint::State s;
    for (int h : { 110, 111 })
    {
        L.addTrackHitBox = { 400, 300, 600, h };
        const auto img = paintWindow (L, s, 1680, 800);
        const float cx = 400 + 300.0f, cy = 300 + 8 + (h - 14) / 2.0f - 4;
        // the ring of the "+" disc is accent-bright at its left edge
        const auto ring = img.getPixelAt ((int) (cx - 14), (int) (cy - 9));
        const bool disc = ring.getBlue() > 150;
        EXPECT_EQ (disc, h > 110) << h;
    }

    // Too small, or another view shown: nothing.
    L.addTrackHitBox = {};
    const auto bare = paintWindow (L, s, 1680, 800);
    L.addTrackHitBox = { 400, 300, 200, 200 };
    EXPECT_EQ (paintWindow (L, s, 1680, 800).getPixelAt (405, 400), bare.getPixelAt (405, 400)) << "200 px wide";
    L.addTrackHitBox = { 400, 300, 600, 200 };
    EXPECT_NE (paintWindow (L, s, 1680, 800).getPixelAt (700, 400), bare.getPixelAt (700, 400));
    s.otherViewShown = true;
    EXPECT_EQ (paintWindow (L, s, 1680, 800).getPixelAt (700, 400), bare.getPixelAt (700, 400)) << "another view";
}

TEST (ShellPaintOver, DividersBetweenToolbarGroups)
{
    // "+ NEW" and "+ Track" are 50 px apart with the save chip: no divider.
    const auto barOf = [] (const ShellLayout::Result& r) { return veskdaw::TopBarLayout::place (r.topBar, r.topBarFlags); };
    const auto with = barOf (layoutFor (1680, 800));
    EXPECT_TRUE (ShellPaint::dividerBetween (with.newSong, with.addTrack).isEmpty());
    const auto without = barOf (layoutFor (1200, 800));
    const auto d = ShellPaint::dividerBetween (without.newSong, without.addTrack);
    EXPECT_FALSE (d.isEmpty());
    EXPECT_FLOAT_EQ (d.getCentreX(), (without.newSong.getRight() + without.addTrack.getX()) / 2.0f);
    EXPECT_FALSE (ShellPaint::dividerBetween (with.sounds, with.undo).isEmpty());
    EXPECT_TRUE (ShellPaint::dividerBetween ({ 0, 0, 20, 20 }, { 22, 0, 20, 20 }).isEmpty()) << "2-px gap";
    EXPECT_TRUE (ShellPaint::dividerBetween ({ 0, 0, 20, 20 }, { 30, 10, 20, 20 }).isEmpty()) << "centres 10 px apart";

    // A block on a lane that fits its song: 8 beats in 1000 - 210 - 8 px.
    const auto box = ShellPaint::blockDragBox ({ 0, 100, 1000, 60 }, 0, 0, 8, 2, 4, { 5, 0 });
    const float ppb = (1000 - 210 - 8) / 8.0f;
    EXPECT_FLOAT_EQ (box.getX(), 210 + 4 + 2 * ppb + 5);
    EXPECT_FLOAT_EQ (box.getWidth(), 2 * ppb);
    EXPECT_FLOAT_EQ (box.getY(), 102);
    EXPECT_TRUE (ShellPaint::blockDragBox ({ 0, 100, 1000, 60 }, 0, 0, 8, 4, 4, {}).isEmpty());
}

TEST (ShellPaintOver, HelpCardDimsTheWindowAndDrawsItsCard)
{
    const auto L = layoutFor (1680, 1020);
    ShellPaint::Overlays o;
    o.helpShown = true;
    o.focusTarget = juce::Rectangle<int> (100, 200, 50, 20);
    juce::Image img (juce::Image::ARGB, 1680, 1020, true);
    {
        juce::Graphics g (img);
        g.fillAll (juce::Colours::white);
        ShellPaint::paintOverChildren (g, L, o);
    }
    // outside the card: white under black at 0.58
    EXPECT_NEAR (img.getPixelAt (5, 1010).getRed(), 107, 3);
    // inside the card: the dark panel
    const auto m = veskdaw::HelpOverlay::build ({}, 1680, 1020);
    EXPECT_LT (img.getPixelAt ((int) m.card.getCentreX(), (int) m.card.getBottom() - 40).getRed(), 60);
    // the title is bright
    EXPECT_GT (brightPixels (img, juce::Rectangle<float> (m.card.getX() + 42, m.card.getY() + 11, 160, 22).toNearestInt()), 20);
}
