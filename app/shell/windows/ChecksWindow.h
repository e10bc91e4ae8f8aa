/*
 * Lets the diagnostic checks drive the window through an abstract interface, so the checks needn't
 * know MainComponent. Short calls are forwarded in place, either to the hub or to a panel it
 * holds, and the longer ones are just declared here. The adapter keeps no state of its own: what a
 * check changes, it changes on the live window.
 */
#pragma once
// What the diagnostic runs need of the window itself. The checks
// (app/diagnostics/WindowChecks) are made over the window's panels; the few
// operations only the window runs are answered here.

#include "shell/MainComponent.h"

struct MainComponent::ChecksWindow final : veskdaw::WindowChecks::Window
{
    explicit ChecksWindow (MainComponent& w) : hub (w) {}
    void rebuildLanes() override { hub.rebuildLanes(); }
    void openRoll (int track, bool force) override { hub.openRoll (track, force); }
    void openTakeRoll (int track) override { hub.openGhostRoll (track); }
    void closeRoll() override { hub.closeRoll(); }
    const TrackDiff* rollGhost() override { return hub.rollGhostPtr(); }
    bool agentMode() const override { return hub.agentMode; }
    void setAgentMode (bool on) override { hub.setAgentMode (on); }
    void rollProp (int kind, const juce::String& text) override { hub.rollDock.commitProp (kind, text); }
    void showInlineAsk() override { hub.showInlineAsk(); }
    void dialect (const juce::String& name) override { hub.setDialect (name); }
    void promptText (const juce::String& text) override { hub.setPromptText (text); }
    // Passes true to decideProposal, the same call AgentWindow::keep() makes, so a check takes the
    // command's path.
    void keep() override { hub.decideProposal (true); }
    void loadSong (const juce::File& f) override { hub.loadSong (f); }
    void narrate (int level, const juce::String& text, const juce::String& label, std::function<void()> action) override
    {
        hub.narrate (level, text, label, std::move (action));
    }
    // Goes through showRoll (false), a separate path from closeRoll() above.
    void hideRoll() override { hub.showRoll (false); }
    void browser (const juce::String& view) override { hub.getLibrary().snapView (view); }
    void bay (bool open) override { hub.libraryGroup->connect.snapBay (open); }
    void closeRack() override { hub.closeRack(); }
    void history() override;
    void closeHistory() override;
    void setView (int view) override { hub.setView (view); }
    int view() override { return hub.currentView(); }
    void live() override;
    void mix() override;
    void rack (bool master) override;
    void tune (bool open, bool census) override;
    // Assigns the level and nothing more; unlike layout(), it asks for no layout pass.
    void veil (float level) override { hub.veilLevel = level; }
    void layout() override { hub.resized(); }
    void engineRoom() override;
    void navigator() override;
    void showHelp (bool shown) override;
    // Read from the stored layout, so after a change of size or panels call layout() first.
    juce::Rectangle<int> lanesViewport() override { return hub.layout.arrangement.lanesViewport; }
    void openHistory() override { hub.setHistoryOpen (true); }
    juce::Rectangle<int> viewRegion (const juce::String& view) override;
    void ask (const juce::String& text) override { hub.road.ask (text); }
    void send() override { hub.sendPrompt(); }
    veskdaw::ProducerRunState producerState() override { return hub.road.runState(); }
    // A plain reference: the window must outlive the adapter.
    MainComponent& hub;
};
