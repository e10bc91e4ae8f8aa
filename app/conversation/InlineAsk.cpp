/*
 * A one-line editor that is shown by open and hidden again by Enter, Escape or loss of focus, all
 * through close. The flag shown makes close act once per opening, and onOpenChanged reports each
 * change.
 */
#include "InlineAsk.h"

#include <commands/look/Theme.h>

namespace veskdaw
{

InlineAsk::InlineAsk()
{
    setComponentID ("inlineAsk");
    setTitle ("Ask about the selected notes");
    setTextToShowWhenEmpty ("ask about these notes...", theme::textMute);
    onReturnKey = [this] {
        const auto text = getText().trim();
        // Closes first, so the field is already hidden when onAsk runs.
        close();
        if (text.isNotEmpty() && onAsk)
            onAsk (text);
    };
    onEscapeKey = [this] { close(); };
    onFocusLost = [this] { close(); };
}

void InlineAsk::say (const juce::String& line)
{
    if (status)
        status (line);
}

void InlineAsk::open (int noteCount, juce::Point<int> at, juce::Rectangle<int> within)
{
    if (noteCount == 0)
    {
        say ("select notes first - then Cmd+Enter asks about them");
        return;
    }
    setText ({}, false);
    // Moved to fit: at x = 900 in an area 1000 wide starting at 0, it lands at 680.
    setBounds (juce::Rectangle<int> (at.x, at.y, 320, 26).constrainedWithin (within));
    setVisible (true);
    toFront (true);
    grabKeyboardFocus();
    shown = true;
    say ("ask about " + juce::String (noteCount) + (noteCount == 1 ? " note" : " notes") + " - enter sends, esc cancels");
    if (onOpenChanged)
        onOpenChanged (true);
}

void InlineAsk::close()
{
    if (! shown)
        return;
    // Cleared before hiding, since hiding can take the focus away and call close again; that
    // second call then returns at once.
    shown = false;
    setVisible (false);
    if (onOpenChanged)
        onOpenChanged (false);
}

} // namespace veskdaw
