#include "commands/look/RClickButton.h"

#include <gtest/gtest.h>

using namespace veskdaw;

namespace
{
juce::MouseEvent event (juce::Component& c, juce::ModifierKeys mods)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Point<float> p (5.0f, 5.0f);
    return juce::MouseEvent (source, p, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), p,
                             juce::Time::getCurrentTime(), 1, false);
}
} // namespace

TEST (RClickButton, RightClickRunsItsCallbackAndNeverToggles)
{
    juce::ScopedJuceInitialiser_GUI gui;
    RClickButton clk ("CLK");
    clk.setClickingTogglesState (true);
    clk.setBounds (0, 0, 40, 20);
    clk.setVisible (true);
    int right = 0, clicks = 0;
    clk.onRightClick = [&] { ++right; };
    clk.onClick = [&] { ++clicks; };

    const juce::ModifierKeys rightButton (juce::ModifierKeys::rightButtonModifier);
    clk.mouseDown (event (clk, rightButton));
    clk.mouseUp (event (clk, rightButton));
    EXPECT_EQ (right, 1);
    EXPECT_EQ (clicks, 0);
    EXPECT_FALSE (clk.getToggleState());

    // (ctrl+click counts as the popup click where the framework says so: on the Mac)

    // the callback may be empty: a right-click then does nothing at all
    clk.onRightClick = nullptr;
    clk.mouseDown (event (clk, rightButton));
    clk.mouseUp (event (clk, rightButton));
    EXPECT_EQ (clicks, 0);
    EXPECT_FALSE (clk.getToggleState());

    // a plain click is the button's own: it toggles and clicks
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    clk.mouseDown (event (clk, left));
    clk.mouseUp (event (clk, juce::ModifierKeys()));
    EXPECT_EQ (clicks, 1);
    EXPECT_TRUE (clk.getToggleState());
}
