#include "conversation/ErrorStack.h"

#include <gtest/gtest.h>

using veskdaw::ErrorStack;

namespace
{
struct Gui
{
    juce::ScopedJuceInitialiser_GUI init;
};
} // namespace

TEST (ErrorStack, HeightAndPlacementFollowTheCount)
{
    EXPECT_EQ (ErrorStack::heightFor (0), 0);
    EXPECT_EQ (ErrorStack::heightFor (3), 132);
    EXPECT_EQ (ErrorStack::heightFor (4), 148);
    EXPECT_EQ (ErrorStack::heightFor (9), 148);
    // Above a visible prompt box: bottom 6 px over its top; else 18 px over the bottom.
    EXPECT_EQ (ErrorStack::boundsFor (1, 1680, 1020, 900, true), juce::Rectangle<int> (1310, 850, 360, 44));
    EXPECT_EQ (ErrorStack::boundsFor (1, 1680, 1020, 900, false), juce::Rectangle<int> (1310, 958, 360, 44));
    EXPECT_EQ (ErrorStack::boundsFor (1, 1680, 1020, 80, true).getBottom(), 1002);
    // Never above 40 in a short window.
    EXPECT_EQ (ErrorStack::boundsFor (5, 800, 120, 0, false).getY(), 40);
    EXPECT_TRUE (ErrorStack::boundsFor (0, 800, 600, 0, false).isEmpty());
}

TEST (ErrorStack, ClicksDismissAndRunTheActionOnlyInItsColumn)
{
    Gui gui;
    ErrorStack stack;
    stack.setSize (360, 148);
    int changes = 0, ran = 0;
    stack.onChange = [&] { ++changes; };
    for (int i = 0; i < 5; ++i)
        stack.push ("problem " + juce::String (i), "Log", [&] { ++ran; });
    EXPECT_TRUE (stack.isVisible());
    EXPECT_EQ (changes, 5);

    stack.clickAt ({ 360 - 108, 10 });        // left of the button column: dismiss only
    EXPECT_EQ (ran, 0);
    EXPECT_EQ (stack.getItems().size(), 4u);
    EXPECT_EQ (stack.getItems().front().text, "problem 1");

    stack.clickAt ({ 360 - 26, 44 + 10 });    // the button of the second card
    EXPECT_EQ (ran, 1);
    EXPECT_EQ (stack.getItems().size(), 3u);
    EXPECT_EQ (stack.getItems()[1].text, "problem 3");

    stack.clickAt ({ 10, 3 * 44 + 2 });       // below the three shown cards: nothing
    stack.clickAt ({ 10, -1 });
    EXPECT_EQ (stack.getItems().size(), 3u);

    // A card without an action only dismisses, wherever it is hit.
    ErrorStack plain;
    plain.setSize (360, 44);
    plain.push ("no remedy");
    plain.clickAt ({ 360 - 30, 10 });
    EXPECT_TRUE (plain.getItems().empty());
    EXPECT_FALSE (plain.isVisible());
}

TEST (ErrorStack, FreshCardsFlashTheirOutline)
{
    Gui gui;
    ErrorStack stack;
    stack.setSize (360, 44);
    juce::uint32 t = 1000;
    stack.now = [&] { return t; };
    stack.push ("fresh");
    auto outlinePixel = [&] {
        juce::Image img (juce::Image::ARGB, 360, 44, true);
        juce::Graphics g (img);
        stack.paint (g);
        return img.getPixelAt (180, 1);   // on the top edge of the outline, away from text
    };
    const auto flashing = outlinePixel();
    t += 900;
    const auto settled = outlinePixel();
    EXPECT_NE (flashing, settled);
    t -= 1;   // 899 ms: still flashing
    EXPECT_EQ (outlinePixel(), flashing);
}
