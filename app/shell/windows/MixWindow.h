#pragma once
// What the mixer (app/mix/MixerDock) needs of the window: the lanes'
// controls follow its moves, and the learn, racks and faces are reached.

#include "shell/MainComponent.h"

struct MainComponent::MixWindow final : veskdaw::mix::MixerDock::Window
{
    explicit MixWindow (MainComponent& w) : hub (w) {}
    void restoreMix() override;
    void laneValue (int code, double value, bool pan) override;
    void laneFlags (int code, int flags) override;
    int learnTrack() override;
    bool learnPan() override;
    void learn (int track, bool pan) override;
    void openRack (int code) override;
    void openFace (int track) override;
    bool renameTrack (int track, const juce::String& name) override;
    void pointMaster() override;
    MainComponent& hub;
};
