// MainComponent: the 30 Hz UI tick.

#include "MainComponent.h"

void MainComponent::timerCallback()
{
    ++uiTickCount;
    if (store.tickAutosave())
        refreshTitle();
    if (uiTickCount % 15 == 0)
        refreshTitle();
    if (uiTickCount % 32 == 0)
        touchHeartbeat();
    if (uiTickCount % 45 == 0)
        store.checkChangedElsewhere (false, juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown());
}

void MainComponent::touchHeartbeat()
{
    // The producer watches this file to know the window still lives.
    auto f = ipcDir.getChildFile ("ui_alive");
    if (! f.existsAsFile())
        f.create();
    f.setLastModificationTime (juce::Time::getCurrentTime());
}
