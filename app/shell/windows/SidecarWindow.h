#pragma once
// What the producer's process (veskdaw::SidecarSupervisor) tells the window:
// its lines for the chat, and whether it is offline.

#include "shell/MainComponent.h"

struct MainComponent::SidecarWindow final : veskdaw::SidecarSupervisor::Window
{
    explicit SidecarWindow (MainComponent& w) : hub (w) {}
    void activity (const juce::String& line) override { hub.appendActivity (line); }
    void setOffline (bool offline) override;
    MainComponent& hub;
};
