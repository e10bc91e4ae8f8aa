/*
 * Drives a TransportLCD with made-up mouse events and no window on screen. The typing test opens
 * the editor, calls its key callbacks directly and gathers what onCommit receives; the paint test
 * compares counts of bright pixels between two snapshots.
 */
#include "commands/TransportLCD.h"

#include <gtest/gtest.h>

namespace
{
// Runs the message loop for 20 ms; the typing test does so after each Return or Escape, before it
// looks at the component again, so an editor may close later than its key callback.
void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil (20); }
juce::MouseEvent clickOn (juce::Component& c)
{
    auto src = juce::Desktop::getInstance().getMainMouseSource();
    return juce::MouseEvent (src, {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), {},
                             juce::Time::getCurrentTime(), 1, false);
}
} // namespace

TEST (TransportLCD, TypedPositionsCommitOnlyNonEmptyText)
{
    // Declared before the component so that it is destroyed after it: JUCE must be up for the
    // component's whole life.
    juce::ScopedJuceInitialiser_GUI gui;
    TransportLCD lcd;
    lcd.setSize (200, 30);
    lcd.mouseDown (clickOn (lcd));
    EXPECT_FALSE (lcd.isEditing());   // without onCommit a click does nothing

    juce::StringArray commits;
    lcd.onCommit = [&] (const juce::String& t) { commits.add (t); };
    lcd.mouseDown (clickOn (lcd));
    ASSERT_TRUE (lcd.isEditing());
    auto* first = lcd.getEditor();
    lcd.mouseDown (clickOn (lcd));    // a second click keeps the open editor
    EXPECT_EQ (lcd.getEditor(), first);
    lcd.getEditor()->setText ("  3.2 ");
    lcd.getEditor()->onReturnKey();
    pump();
    EXPECT_FALSE (lcd.isEditing());

    lcd.mouseDown (clickOn (lcd));
    lcd.getEditor()->setText ("   ");
    lcd.getEditor()->onReturnKey();   // blank: closes without a commit
    pump();
    lcd.mouseDown (clickOn (lcd));
    lcd.getEditor()->setText ("0:30");
    lcd.getEditor()->onEscapeKey();   // Escape cancels
    pump();
    // Of three entries one arrives, trimmed from "  3.2 "; the blank and the cancelled one leave
    // the list alone.
    EXPECT_EQ (commits, juce::StringArray { "3.2" });
}

TEST (TransportLCD, PaintsTheProvidedText)
{
    juce::ScopedJuceInitialiser_GUI gui;
    TransportLCD lcd;
    lcd.setSize (240, 32);
    auto brightPixels = [&] {
        auto img = lcd.createComponentSnapshot (lcd.getLocalBounds());
        int n = 0;
        for (int y = 0; y < img.getHeight(); ++y)
            for (int x = 0; x < img.getWidth(); ++x)
                n += img.getPixelAt (x, y).getBrightness() > 0.6f;
        return n;
    };
    const int fallback = brightPixels();   // "1.1.1 | 0:00.0"
    EXPECT_GT (fallback, 20);
    // The longer text needs more lit pixels than the fallback, which proves the provider is read
    // without naming exact glyphs.
    lcd.textProvider = [] { return juce::String ("188.4.4  |  12:59.9"); };
    EXPECT_GT (brightPixels(), fallback);
}
