#pragma once
// Where the song session's lines go: the status line and the narration.

#include "shell/MainComponent.h"

struct MainComponent::SessionWindow final : veskdaw::SongSession::Lines
{
    explicit SessionWindow (MainComponent& w) : hub (w) {}
    void status (const juce::String&) override;
    void activity (const juce::String&) override;
    MainComponent& hub;
};
