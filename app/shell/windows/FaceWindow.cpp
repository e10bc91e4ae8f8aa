// The adapter declared in FaceWindow.h.

#include "shell/windows/FaceWindow.h"

// Builds the plug-in faces' adapter and hands its delayed callbacks to the hub's timer.
auto MainComponent::makeFaceWindow() -> decltype (faceWindow)
{
    return decltype (faceWindow) (std::make_unique<FaceWindow> (*this));
}

void MainComponent::FaceWindow::later (int ms, std::function<void()> fn) { hub.later (ms, std::move (fn)); }
