#pragma once
// What the jam dock (app/jam) asks of the window: the producer's genre, the
// audio device, the band's pills, the layout, a take's merge and the kept
// genre, vibe and level.

#include "shell/MainComponent.h"

struct MainComponent::JamWindow final : veskdaw::JamDock::Window
{
    explicit JamWindow (MainComponent& w) : hub (w) {}
    juce::String producerGenre() override;
    juce::AudioDeviceManager* device() override;
    void pill (const juce::String& text, const juce::StringArray& items) override { hub.chat.add (3, text, items); }
    void relayout() override { hub.resized(); }
    void mergeTake (const juce::String& take) override;
    void saveGenre (const juce::String&) override;
    void saveVibe (const juce::String&) override;
    void saveGain (double) override;
    MainComponent& hub;
};
