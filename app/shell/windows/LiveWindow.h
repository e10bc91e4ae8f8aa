#pragma once
// What the live dock (app/arrange) asks of the window: the Play button, the
// layout and the crate folder.

#include "shell/MainComponent.h"

struct MainComponent::LiveWindow final : veskdaw::LiveDock::Window
{
    explicit LiveWindow (MainComponent& w) : hub (w) {}
    void transportStarted() override;
    void layOut() override { hub.resized(); }
    juce::File crateFolder() override;
    MainComponent& hub;
};
