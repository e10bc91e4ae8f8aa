#pragma once
// What the plug-in faces' panel group (app/faces/FaceDock) needs of the
// window: its timer and the window's place on the screen.

#include "shell/MainComponent.h"

struct MainComponent::FaceWindow final : faces::FaceDock::Window
{
    explicit FaceWindow (MainComponent& w) : hub (w) {}
    void later (int ms, std::function<void()> fn) override;
    juce::Point<int> screenPosition() override { return hub.getScreenPosition(); }
    MainComponent& hub;
};
