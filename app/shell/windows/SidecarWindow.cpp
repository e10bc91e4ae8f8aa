// The adapter declared in SidecarWindow.h.

#include "shell/windows/SidecarWindow.h"

auto MainComponent::makeSidecarWindow() -> decltype (sidecarWindow)
{
    return decltype (sidecarWindow) (std::make_unique<SidecarWindow> (*this));
}

void MainComponent::SidecarWindow::setOffline (bool offline)
{
    hub.chat.setOffline (offline);
    // The chat is told of both changes, the producer session only of going offline.
    if (offline)
        hub.producerSession.producerOffline();
}
