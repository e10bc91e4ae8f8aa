#pragma once
// What the top bar's docks need of the window: the transport dock (frames,
// labels, the common stop, preferences), the top bar dock (the Agent toggle,
// the grid box, the buttons' commands, the sync check's busy state) and the
// record dock (the lanes' rebuild and its error lines).

#include "shell/MainComponent.h"

struct MainComponent::TopBarWindow final : veskdaw::TransportDock::Window, veskdaw::TopBarDock::Window, veskdaw::RecordDock::Window
{
    explicit TopBarWindow (MainComponent& w) : hub (w) {}
    void stirred() override;
    void refreshTransportLabels() override;
    void transportStopped() override;
    bool runCommand (const juce::String& id, const juce::var& arg) override;
    void savePref (const juce::String& key, const juce::var& value) override;
    void agentToggled() override;
    void gridChanged() override;
    bool syncBusy() override;
    void rebuildLanes() override;
    void narrate (int level, const juce::String&) override;
    MainComponent& hub;
};
