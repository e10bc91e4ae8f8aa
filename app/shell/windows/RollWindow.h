#pragma once
// What the piano roll's dock (app/pianoroll/RollDock) needs of the window:
// the loop, the transport's stop, the lanes and the view it shows in.

#include "shell/MainComponent.h"

struct MainComponent::RollWindow final : RollDock::Window
{
    explicit RollWindow (MainComponent& w) : hub (w) {}
    std::pair<double, double> loopRegion() override { return { hub.loopRange.start, hub.loopRange.end }; }
    void rollShown (bool shown) override;
    void stopPlayback() override { hub.stopPlayback(); }
    void rebuildLanes() override { hub.rebuildLanes(); }
    MainComponent& hub;
};
