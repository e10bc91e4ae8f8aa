#pragma once
// What the tune dock (app/tune) asks of the window: its timer and error
// cards, the loop region, the seeks and the layout.

#include "shell/MainComponent.h"

struct MainComponent::TuneWindow final : veskdaw::tune::TuneDock::Window
{
    explicit TuneWindow (MainComponent& w) : hub (w) {}
    void later (int ms, std::function<void()> fn) override { hub.later (ms, std::move (fn)); }
    void narrate (int level, const juce::String& s) override { hub.narrate (level, s); }
    std::pair<double, double> loop() override { return { hub.loopRange.start, hub.loopRange.end }; }
    void seeked() override { hub.lcd.repaint(); }
    void relayout() override;
    MainComponent& hub;
};
