// The text editors' caret on a real window on the display the tests run on:
// which editor's caret blinks as the keyboard focus moves.

// (the test framework first: Xlib's macros would clash with its names)
#include <gtest/gtest.h>
#include "DisplayTest.h"

#include "commands/look/TextCaret.h"

using displaytest::pump;

namespace
{
TextCaret* caretOf (juce::Component& c)
{
    if (auto* caret = dynamic_cast<TextCaret*> (&c))
        return caret;
    for (auto* child : c.getChildren())
        if (auto* caret = caretOf (*child))
            return caret;
    return nullptr;
}

} // namespace

// An editor's caret blinks while the editor has the keyboard focus and is
// still when the focus has gone, or was never there: the framework's own
// blinked on a timer for every editor from its first placing.
TEST (TextCaret, BlinksOnlyInTheFocusedEditor)
{
    if (! displaytest::likeAnApplication())
        GTEST_SKIP() << "no display";
    juce::Component window;
    juce::TextEditor typed, other;
    window.setSize (300, 80);
    typed.setBounds (0, 0, 300, 40);
    other.setBounds (0, 40, 300, 40);
    window.addAndMakeVisible (typed);
    window.addAndMakeVisible (other);
    typed.setText ("a few words");
    other.setText ("more words");
    window.addToDesktop (0);
    window.setVisible (true);
    pump (100);

    auto* typedCaret = caretOf (typed);
    auto* otherCaret = caretOf (other);
    ASSERT_NE (typedCaret, nullptr);
    ASSERT_NE (otherCaret, nullptr);
    // placed (text set, laid out), neither focused: neither blinks
    typed.moveCaretToEnd();
    other.moveCaretToEnd();
    EXPECT_FALSE (typedCaret->isBlinking());
    EXPECT_FALSE (otherCaret->isBlinking());
    EXPECT_FALSE (typedCaret->isVisible());

    window.toFront (true);
    typed.grabKeyboardFocus();
    pump (100);
    if (! typed.hasKeyboardFocus (false))
        GTEST_SKIP() << "this display gives no window the keyboard focus";
    EXPECT_TRUE (typedCaret->isBlinking());
    EXPECT_FALSE (otherCaret->isBlinking());
    // it blinks: shown and hidden in turn
    bool seenShown = false, seenHidden = false;
    for (int i = 0; i < 12 && ! (seenShown && seenHidden); ++i)
    {
        pump (TextCaret::blinkMs / 3);
        // the tests share one display: another program's window may take the focus
        if (! typed.hasKeyboardFocus (false))
            GTEST_SKIP() << "another window took the keyboard focus";
        (typedCaret->isVisible() ? seenShown : seenHidden) = true;
    }
    EXPECT_TRUE (seenShown);
    EXPECT_TRUE (seenHidden);

    // the focus moves on: the first caret stops, hidden; the second blinks
    other.grabKeyboardFocus();
    pump (50);
    if (! other.hasKeyboardFocus (false))
        GTEST_SKIP() << "another window took the keyboard focus";
    EXPECT_FALSE (typedCaret->isBlinking());
    EXPECT_FALSE (typedCaret->isVisible());
    EXPECT_TRUE (otherCaret->isBlinking());
    EXPECT_TRUE (otherCaret->isVisible());

    // the focus leaves the window's editors for the window itself
    window.setWantsKeyboardFocus (true);
    window.grabKeyboardFocus();
    pump (50);
    EXPECT_FALSE (otherCaret->isBlinking());
    EXPECT_FALSE (otherCaret->isVisible());
    window.removeFromDesktop();
}
