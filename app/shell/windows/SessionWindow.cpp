// The adapter declared in SessionWindow.h.

#include "shell/windows/SessionWindow.h"

auto MainComponent::makeSessionWindow() -> decltype (sessionWindow)
{
    return decltype (sessionWindow) (std::make_unique<SessionWindow> (*this));
}

// Status text goes through setStatus(), while activity lines are handed to appendActivity().
void MainComponent::SessionWindow::status (const juce::String& t) { hub.setStatus (t); }
void MainComponent::SessionWindow::activity (const juce::String& t) { hub.appendActivity (t); }
