#pragma once
// What the analysis jobs (live/SongAnalysis) tell the window: their calls
// after a while on the hub's timer queue, the status and activity lines and
// the error cards.

#include "shell/MainComponent.h"

struct MainComponent::AnalysisWindow final : veskdaw::ToolWindow
{
    explicit AnalysisWindow (MainComponent& w) : hub (w) {}
    void later (int ms, std::function<void()> fn) override;
    void status (const juce::String&) override;
    void activity (const juce::String&) override;
    void report (int level, const juce::String&) override;
    MainComponent& hub;
};
