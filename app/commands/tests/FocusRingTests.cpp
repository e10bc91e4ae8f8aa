/*
 * Checks that a focus change counts as the keyboard's by the time since the last press, and that
 * the ring keeps its margin around a target as the component tree moves.
 */
#include "commands/FocusRing.h"

#include <gtest/gtest.h>

using veskdaw::FocusRing;

TEST (FocusRing, AFocusChangeIsTheKeyboardsWhenNoPressCameWithin400Ms)
{
    struct Case
    {
        juce::uint32 now, lastPress;
        bool keyboard;
    };
    // The limit itself belongs to the press: 1000 - 600 = 400 ms gives false, 401 ms gives true.
    const Case cases[] = {
        { 1000, 0, true },
        { 1000, 600, false },
        { 1000, 599, true },
        { 1000, 1000, false },
        { 5, 0xfffffff0u, false }, // across the counter's wrap: 21 ms after the press
    };
    for (const auto& c : cases)
        EXPECT_EQ (FocusRing::byKeyboard (c.now, c.lastPress), c.keyboard) << c.now << " after " << c.lastPress;
}

TEST (FocusRing, SurroundsItsTargetInWindowCoordinatesAndIgnoresStrangers)
{
    juce::Component window, panel, button, stranger;
    window.setBounds (0, 0, 400, 300);
    panel.setBounds (100, 50, 200, 200);
    button.setBounds (10, 20, 30, 16);
    window.addAndMakeVisible (panel);
    panel.addAndMakeVisible (button);
    int stirs = 0;
    FocusRing ring (window, [&] { ++stirs; });

    EXPECT_FALSE (ring.isShown());
    ring.showOn (button);
    EXPECT_TRUE (ring.isShown());
    // The button lies at (100 + 10, 50 + 20) in the window and the ring adds 5 on each side, so x
    // is 110 - 5 = 105 and the width 30 + 10 = 40.
    EXPECT_EQ (ring.bounds(), juce::Rectangle<int> (105, 65, 40, 26));

    // the target moves: the ring follows on the next refresh
    panel.setTopLeftPosition (0, 0);
    ring.refresh();
    EXPECT_EQ (ring.bounds(), juce::Rectangle<int> (5, 15, 40, 26));

    ring.showOn (stranger);
    EXPECT_TRUE (ring.bounds().isEmpty());
    EXPECT_EQ (stirs, 0);
}
