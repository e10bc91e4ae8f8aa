// The adapter declared in TuneWindow.h.

#include "shell/windows/TuneWindow.h"

auto MainComponent::makeTuneWindow() -> decltype (tuneWindow)
{
    return decltype (tuneWindow) (std::make_unique<TuneWindow> (*this));
}

// Calls resized() directly, since a new layout is wanted without a change of the window's size.
void MainComponent::TuneWindow::relayout()
{
    hub.resized();
    hub.repaint();
}
