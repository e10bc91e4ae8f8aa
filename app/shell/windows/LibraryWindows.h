#pragma once
// What the library group (loops/LibraryGroup) and its drop dock need of the
// window: the play button, the prompt's hint, the view and the listening
// strip through the library's window; the chat's area, the canvas and the
// lanes under the pointer, the roll and the agent stage through the drops'.

#include "shell/MainComponent.h"

struct MainComponent::DropWindow final : veskdaw::DropDock::Window
{
    explicit DropWindow (MainComponent& w) : hub (w) {}
    void error (const juce::String&) override;
    juce::Rectangle<int> chatArea() override;
    juce::Rectangle<int> canvas() override;
    int laneAt (juce::Point<int>) override;
    double beatAt (int lane, juce::Point<int>) override;
    void lightLane (int lane) override;
    void attachToChat (const juce::StringArray&) override;
    int rollTrack() override;
    bool openSong (const juce::File&) override;
    void audioLanded() override;
    void notesLanded() override;
    MainComponent& hub;
};

struct MainComponent::LibraryWindow final : veskdaw::LibraryGroup::Window
{
    explicit LibraryWindow (MainComponent& w) : hub (w) {}
    void error (const juce::String& s) override { hub.narrate (2, s); }
    void later (int ms, std::function<void()> fn) override { hub.later (ms, std::move (fn)); }
    void relayout() override;
    void selectTrack (int t) override { hub.selectTrack (t, false); }
    void pointedChanged() override { hub.refreshContextChips(); }
    bool openSong (const juce::File& f) override { return hub.loadSong (f); }
    void merged() override;
    void stopPlayback() override { hub.stopPlayback(); }
    void loopPlaying() override { hub.playBtn.setButtonText ("Stop"); }
    void showLiveGrid() override;
    void labChanged (bool) override { hub.voice.refreshHint(); }
    void exported (const juce::File& wav, const juce::String& title) override;
    MainComponent& hub;
};
