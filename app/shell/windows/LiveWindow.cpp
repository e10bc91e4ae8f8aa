// The adapter declared in LiveWindow.h.

#include "shell/windows/LiveWindow.h"

// Builds the live dock's adapter, sets the Play button's text to Stop when the transport starts,
// and locates the crate folder.
auto MainComponent::makeLiveWindow() -> decltype (liveWindow)
{
    return decltype (liveWindow) (std::make_unique<LiveWindow> (*this));
}

void MainComponent::LiveWindow::transportStarted() { hub.playBtn.setButtonText ("Stop"); }
juce::File MainComponent::LiveWindow::crateFolder() { return veskdaw::veskdawRoot().getChildFile ("songs/crate"); }
