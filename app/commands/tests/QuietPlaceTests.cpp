// Placing widgets in a layout pass without asking the display: the bounds
// and the visibility come out as setBounds and setVisible give them, a
// showing widget is laid out hidden, and the keyboard focus stays where it was.

// (the test framework first: Xlib's macros would clash with its names)
#include <gtest/gtest.h>
#include "DisplayTest.h"

#include "commands/look/QuietPlace.h"

using veskdaw::placeQuietly;

using displaytest::pump;

namespace
{
// Records what it was when it was laid out.
struct Probe final : juce::Component
{
    int layouts = 0;
    bool laidOutShown = false;
    void resized() override
    {
        ++layouts;
        laidOutShown = isVisible();
    }
};

} // namespace

TEST (QuietPlace, EndsWithTheBoundsAndVisibilityAskedAndLaysOutHidden)
{
    const juce::Rectangle<int> from { 10, 10, 100, 40 }, moved { 10, 60, 100, 40 }, sized { 10, 10, 140, 40 };
    struct Case
    {
        const char* name;
        bool shownBefore;
        juce::Rectangle<int> to;
        bool shownAfter;
        int layouts;   // resized() calls by the placing
    };
    const Case cases[] = {
        { "shown, resized, stays shown", true, sized, true, 1 },
        { "shown, moved, stays shown", true, moved, true, 0 },
        { "shown, resized, hidden", true, sized, false, 1 },
        { "hidden, resized, shown", false, sized, true, 1 },
        { "hidden, resized, stays hidden", false, sized, false, 1 },
        { "shown, in place, hidden", true, from, false, 0 },
        { "shown, in place, stays shown", true, from, true, 0 },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        juce::Component parent;
        parent.setSize (400, 300);
        Probe p;
        p.setBounds (from);
        parent.addChildComponent (p);
        p.setVisible (k.shownBefore);
        p.layouts = 0;
        placeQuietly (p, k.to, k.shownAfter);
        EXPECT_EQ (p.getBounds(), k.to);
        EXPECT_EQ (p.isVisible(), k.shownAfter);
        EXPECT_EQ (p.layouts, k.layouts);
        if (k.layouts > 0)
        {
            EXPECT_FALSE (p.laidOutShown);   // its children placed with no one asking whether it shows
        }
    }
    // the form that keeps the visibility
    juce::Component parent;
    Probe p;
    parent.addAndMakeVisible (p);
    placeQuietly (p, sized);
    EXPECT_TRUE (p.isVisible());
    EXPECT_EQ (p.getBounds(), sized);
}

// A widget that holds the keyboard focus (the name being typed into a lane)
// is placed where it shows: hiding it would send the focus away.
TEST (QuietPlace, AWidgetHoldingTheFocusKeepsIt)
{
    if (! displaytest::likeAnApplication())
        GTEST_SKIP() << "no display";
    juce::Component window, row, other;
    juce::TextEditor typed;
    window.setSize (300, 200);
    row.setBounds (0, 0, 300, 40);
    other.setBounds (0, 100, 300, 40);
    typed.setBounds (0, 0, 200, 30);
    row.addAndMakeVisible (typed);
    window.addAndMakeVisible (row);
    window.addAndMakeVisible (other);
    window.addToDesktop (0);
    window.setVisible (true);
    window.toFront (true);
    pump (100);
    typed.grabKeyboardFocus();
    pump (50);
    if (! typed.hasKeyboardFocus (false))
        GTEST_SKIP() << "this display gives no window the keyboard focus";

    placeQuietly (row, { 0, 50, 280, 40 }, true);
    placeQuietly (other, { 0, 0, 300, 40 }, true);   // another row moves past it
    pump (20);
    EXPECT_EQ (row.getBounds(), juce::Rectangle<int> (0, 50, 280, 40));
    EXPECT_TRUE (row.isVisible());
    // the tests share one display: another program's window may take the focus
    if (window.getPeer() == nullptr || ! window.getPeer()->isFocused())
        GTEST_SKIP() << "another window took the keyboard focus";
    EXPECT_TRUE (typed.hasKeyboardFocus (false));
    window.removeFromDesktop();
}
