// The adapter declared in RollWindow.h.

#include "shell/windows/RollWindow.h"

auto MainComponent::makeRollWindow() -> decltype (rollWindow)
{
    return decltype (rollWindow) (std::make_unique<RollWindow> (*this));
}

// The roll showed or hid: it shows in the arrangement's place.
void MainComponent::RollWindow::rollShown (bool shown)
{
    if (shown)
        hub.mainView.pick (veskdaw::MainView::arrange);
    hub.resized();
    hub.repaint();
}
