// The inline ask: shut without notes, placed inside the window, and an ask
// only for typed text.

#include "conversation/InlineAsk.h"

#include <gtest/gtest.h>

// Follows one box through a refused opening, a blank ask and a real one, recording status texts,
// asks and open changes through the callbacks.
TEST (InlineAsk, OpensOnlyOverNotesInsideTheWindowAndAsksOnlyWithText)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Component window;
    window.setSize (800, 600);
    veskdaw::InlineAsk ask;
    window.addChildComponent (ask);
    juce::String status;
    juce::StringArray asked;
    std::vector<bool> changes;
    ask.status = [&status] (const juce::String& t) { status = t; };
    ask.onAsk = [&asked] (const juce::String& t) { asked.add (t); };
    ask.onOpenChanged = [&changes] (bool open) { changes.push_back (open); };
    // The box has to stay 4 px clear of each window edge.
    const auto within = window.getLocalBounds().reduced (4);

    // With zero notes the call only sets the status; no open change is reported.
    ask.open (0, { 10, 10 }, within);
    EXPECT_FALSE (ask.isOpen());
    EXPECT_EQ (status, "select notes first - then Cmd+Enter asks about them");
    EXPECT_TRUE (changes.empty());

    // Near the right edge: kept inside the window.
    ask.open (1, { 700, 590 }, within);
    ASSERT_TRUE (ask.isOpen());
    EXPECT_TRUE (within.contains (ask.getBounds()));
    EXPECT_EQ (status, "ask about 1 note - enter sends, esc cancels");

    // Return on blank text still closes the box, but onAsk isn't called.
    ask.setText ("   ");
    ask.onReturnKey();
    EXPECT_FALSE (ask.isOpen());
    EXPECT_TRUE (asked.isEmpty()) << "blank text asks nothing";

    ask.open (3, { 10, 10 }, within);
    // The text is trimmed before it reaches onAsk.
    ask.setText ("  more swing ");
    ask.onReturnKey();
    EXPECT_EQ (asked, juce::StringArray ("more swing"));
    // Return has already closed the box, so this second close must not add another false to
    // changes.
    ask.close();
    EXPECT_EQ (changes, (std::vector<bool> { true, false, true, false })) << "closing twice reports once";
}
