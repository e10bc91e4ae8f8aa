/*
 * Tests a strip of scene pads that shows up to eight per page, first as plain paging arithmetic
 * and then through the component. The component tests feed it a scene count and an active index
 * through callbacks, send synthetic mouse and wheel events or call its tick directly, and read
 * back the page, the pressed indices or rendered pixels.
 */
#include "arrange/ScenePads.h"

#include <gtest/gtest.h>

namespace
{
// The press point doubles as the mouse-down point, with one click and no drag. Wheel tests reuse
// it just for the position.
juce::MouseEvent pressAt (juce::Component& c, juce::Point<int> p)
{
    const auto pos = p.toFloat();
    const auto t = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos,
                             juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, t, pos, t, 1,
                             false);
}

juce::MouseWheelDetails wheel (float dy)
{
    juce::MouseWheelDetails w {};
    w.deltaY = dy;
    return w;
}

struct Pads : ::testing::Test
{
    // Declared before the pads so that JUCE is up before the component is built and outlives it.
    juce::ScopedJuceInitialiser_GUI gui;
    veskdaw::PadGrid pads;
    // The callbacks read these on each call, so a test changes the scenes by assigning here; -1
    // means no active scene.
    int count = 4, active = -1;
    std::vector<int> pressed;

    void SetUp() override
    {
        pads.setSize (800, 70);
        pads.onPadCount = [this] { return count; };
        pads.onActivePad = [this] { return active; };
        pads.onPadLabel = [] (int i) { return "Scene " + juce::String (i + 1); };
        pads.onPad = [this] (int i) { pressed.push_back (i); };
    }
    juce::String pageText() const
    {
        const auto p = pads.paging();
        return juce::String (p.current() + 1) + "/" + juce::String (p.pages()) + " of " + juce::String (p.onPage());
    }
};
} // namespace

TEST (PadPaging, PagesPadsAndHits)
{
    struct Case { int count, page, width; int pages, current, first, onPage, padWidth; };
    // Page is a zero-based request that gets clamped. With 12 scenes, page 1 starts at 8 and holds
    // 4, so each pad is 800 / 4 = 200 px. With no scenes there are 0 pages, yet onPage stays 1,
    // which keeps the width division valid.
    const Case cases[] = {
        { 4, 0, 800, 1, 0, 0, 4, 200 },
        { 12, 0, 800, 2, 0, 0, 8, 100 },
        { 12, 1, 800, 2, 1, 8, 4, 200 },
        { 12, 5, 800, 2, 1, 8, 4, 200 }, // past the last page: the last
        { 12, -2, 800, 2, 0, 0, 8, 100 },
        { 0, 0, 800, 0, 0, 0, 1, 800 },
    };
    for (const auto& c : cases)
    {
        veskdaw::PadPaging p { c.count, c.page, c.width };
        EXPECT_EQ (p.pages(), c.pages) << c.count << "/" << c.page;
        EXPECT_EQ (p.current(), c.current) << c.count << "/" << c.page;
        EXPECT_EQ (p.first(), c.first) << c.count << "/" << c.page;
        EXPECT_EQ (p.onPage(), c.onPage) << c.count << "/" << c.page;
        EXPECT_EQ (p.padWidth(), c.padWidth) << c.count << "/" << c.page;
    }
    veskdaw::PadPaging second { 12, 1, 800 };
    EXPECT_EQ (second.padAt (0), 8);
    // 799 / 200 gives slot 3, plus first 8 is 11; x = 800 is already outside.
    EXPECT_EQ (second.padAt (799), 11);
    EXPECT_EQ (second.padAt (800), -1);
    EXPECT_EQ (second.padAt (-1), -1);
}

TEST_F (Pads, PressesPageSwitchAndWheel)
{
    pads.mouseDown (pressAt (pads, { 250, 40 }));
    EXPECT_EQ (pressed, std::vector<int> { 1 });
    EXPECT_EQ (pageText(), "1/1 of 4");

    count = 12;
    EXPECT_EQ (pageText(), "1/2 of 8");
    pads.mouseDown (pressAt (pads, { 780, 8 })); // the page switch
    EXPECT_EQ (pageText(), "2/2 of 4");
    // Slot 210 / 200 = 1 on the second page, so scene 8 + 1 = 9.
    pads.mouseDown (pressAt (pads, { 210, 40 }));
    EXPECT_EQ (pressed.back(), 9);
    pads.mouseDown (pressAt (pads, { 780, 8 }));
    EXPECT_EQ (pageText(), "1/2 of 8");

    pads.mouseWheelMove (pressAt (pads, { 10, 10 }), wheel (0.5f)); // up on page 1 stays
    EXPECT_EQ (pageText(), "1/2 of 8");
    pads.mouseWheelMove (pressAt (pads, { 10, 10 }), wheel (-0.5f));
    EXPECT_EQ (pageText(), "2/2 of 4");

    // no scenes: the strip still hit-tests one pad, which is never pressed
    pressed.clear();
    count = 0;
    EXPECT_EQ (pads.padAt ({ 790, 40 }), 0);
    pads.mouseDown (pressAt (pads, { 790, 40 }));
    EXPECT_TRUE (pressed.empty());
    // With scenes back, pad 0 exists, so this press reaches the unset callback, which must not be
    // invoked.
    count = 4;
    pads.onPad = nullptr;
    pads.mouseDown (pressAt (pads, { 10, 40 }));
    EXPECT_TRUE (pressed.empty());
}

TEST_F (Pads, TimerFollowsTheActiveSceneToItsPage)
{
    count = 12;
    pads.tick();
    EXPECT_EQ (pads.seenCount, 12);
    EXPECT_EQ (pads.seenActive, -1);
    active = 9; // launched from elsewhere
    // Scene 9 lies on page 9 / 8 = 1, shown as 2.
    pads.tick();
    EXPECT_EQ (pageText(), "2/2 of 4");
    pads.page = 0; // the user pages back: the active pad stays where it is
    // The active index equals the one seen last tick, so the page is left alone; following it
    // every tick would undo manual paging.
    pads.tick();
    EXPECT_EQ (pageText(), "1/2 of 8");
}

TEST_F (Pads, PaintsTheActivePadAndTheEmptyHint)
{
    active = 2;
    auto shot = pads.createComponentSnapshot (pads.getLocalBounds(), true, 1.0f);
    // the active pad's blue-violet gradient against a dark idle pad
    const auto lit = shot.getPixelAt (2 * 200 + 100, 50), idle = shot.getPixelAt (100, 50);
    EXPECT_GT (lit.getBlue(), 150);
    EXPECT_LT (idle.getBrightness(), lit.getBrightness() - 0.2f);

    count = 0;
    shot = pads.createComponentSnapshot (pads.getLocalBounds(), true, 1.0f);
    int light = 0;
    // Counts lit pixels along the middle row of the 70 px strip.
    for (int x = 0; x < 800; ++x)
        light += shot.getPixelAt (x, 35).getBrightness() > 0.15f ? 1 : 0;
    EXPECT_GT (light, 20) << "the hint text is drawn across the middle";
}
