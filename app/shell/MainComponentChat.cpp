// MainComponent: narration into the chat, the status line and the error cards.

#include "MainComponent.h"

#include <conversation/Narration.h>

void MainComponent::appendActivity (const juce::String& line)
{
    stirred();
    const auto routed = veskdaw::routeActivity (line);
    if (routed.final)
        chat.addFinal (routed.text);
    else
        chat.add (routed.kind, routed.text);
}

void MainComponent::narrate (int level, const juce::String& message, const juce::String& actionLabel,
                             std::function<void()> action)
{
    // Levels of 0 and below replace the status line, and level 1 does the same behind a "! " mark.
    // Anything higher becomes an error card plus a chat line, the only path that uses the action
    // and its label.
    if (level <= 0)
        setStatus (message);
    else if (level == 1)
        setStatus ("! " + message);
    else
    {
        errorStack.push (message, actionLabel, std::move (action));
        appendActivity ("[error] " + message);
    }
}
