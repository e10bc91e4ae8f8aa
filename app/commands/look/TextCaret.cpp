#include "TextCaret.h"

TextCaret::TextCaret (juce::Component* keyFocusOwner) : juce::CaretComponent (keyFocusOwner), owner (keyFocusOwner) {}

TextCaret::~TextCaret() { blink.stopTimer(); }

bool TextCaret::shown() const
{
    return owner == nullptr || (owner->hasKeyboardFocus (false) && ! owner->isCurrentlyBlockedByAnotherModalComponent());
}

void TextCaret::setCaretPosition (const juce::Rectangle<int>& characterArea)
{
    // a move shows the caret at once and starts the blink afresh
    const bool on = shown();
    setVisible (on);
    setBounds (characterArea.withWidth (2));
    if (on)
        blink.startTimer (blinkMs);
    else
        blink.stopTimer();
}

void TextCaret::Blink::timerCallback()
{
    if (! caret.shown())
    {
        // the focus went without the editor saying so (a modal box over it)
        caret.setVisible (false);
        stopTimer();
        return;
    }
    caret.setVisible (! caret.isVisible());
}
