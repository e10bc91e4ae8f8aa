/*
 * Declares one adapter that implements five Window interfaces, so a single object can be handed to
 * each group as the base it expects. Where two interfaces declare the same function, one body here
 * answers both, and a change to it reaches both groups.
 */
#pragma once
// What the producer road (shell/ProducerRoad), the conversation's group,
// voice mode, the time machine and the take's note cards need of the window.

#include "shell/MainComponent.h"

// Adding a virtual to a base whose name and parameters match a function here makes that body its
// override too; a conflicting return type won't compile.
struct MainComponent::RoadWindow final : veskdaw::ProducerRoad::Window, veskdaw::ConversationDock::Window,
                          veskdaw::VoiceDock::Window, veskdaw::TimeMachineDock::Window,
                          veskdaw::TakeCards::Window
{
    explicit RoadWindow (MainComponent& w) : hub (w) {}
    void status (const juce::String&) override;
    juce::String statusText() override;
    void stirred() override;
    void later (int ms, std::function<void()> fn) override;
    void relayout() override;
    void repaint() override;
    void launchSidecar() override;
    void relaunchProducer() override;
    bool loopLabOn() override;
    void loopAsk (const veskdaw::PromptAsk&) override;
    void play() override;
    void stopPlayback() override;
    void songReplaced() override;
    void refreshTitle() override;
    void takeShown() override;
    void flashGlass (bool kept) override;
    juce::Rectangle<int> portArea() override;
    void cordEnds (veskdaw::CordEnds&) override;
    juce::Colour trackColour (int track) override;
    juce::StringArray automaticChips() override;
    bool openFile (const juce::File&) override;
    bool playPreview (const juce::File&) override;
    void promptChanged() override;
    void openTrack (int track) override;
    void openTakeTrack (int track) override;
    int primaryTrack() override;
    void addContext (veskdaw::AskContext&) override;
    void connectorPick (const juce::String& id) override;
    void paneToggled() override;
    // Takes the card by unique_ptr, so the caller keeps just the returned pointer, to pass to
    // setCardHeight() later.
    juce::Component* addCard (std::unique_ptr<juce::Component>, int height) override;
    void setCardHeight (juce::Component*, int height) override;
    MainComponent& hub;
};
