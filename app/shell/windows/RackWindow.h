#pragma once
// What the effect rack (app/rack/RackDock) needs of the window: the layout,
// a module's face, the master jobs and their card, the prompt sent with the
// master pointed at and its context chips, the selection a strip's rack
// makes, and the engine's plug-in list.

#include "shell/MainComponent.h"

struct MainComponent::RackWindow final : veskdaw::rack::RackDock::Window
{
    explicit RackWindow (MainComponent& w) : hub (w) {}
    void relayout (bool repaintAll) override;
    void openFace (veskdaw::rack::Target, int entry, engine::Plugin*) override;
    void runCheck() override;
    void runAutoMaster() override;
    void jobsChanged() override;
    void askAgent (const juce::String&) override;
    void contextChanged() override;
    void stripSelected (int code) override;
    engine::Engine* engine() override;
    MainComponent& hub;
};
