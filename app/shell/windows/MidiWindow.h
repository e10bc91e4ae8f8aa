#pragma once
// What the MIDI dock (MIDI input, hardware controllers, MIDI learn, the
// scene pads; the dock carries them out) needs of the window.

#include "shell/MainComponent.h"

struct MainComponent::MidiWindow final : veskdaw::MidiDock::Window
{
    explicit MidiWindow (MainComponent& w) : hub (w) {}
    engine::Engine* engine() override { return hub.engine.get(); }
    engine::Edit* edit() override { return hub.getEdit(); }
    const veskdaw::Song& song() override { return hub.store.song; }
    int primaryTrack() override;
    void status (const juce::String&) override;
    void info (const juce::String&) override;
    void pill (const juce::String& text, const juce::StringArray& chips) override;
    void activity (const juce::String&) override;
    bool followTempo (double bpm) override;
    void clockStartStop (bool start) override;
    bool learnBinding (veskdaw::MidiLearn&, int cc) override;
    bool forgetBinding (int index) override;
    bool forgetAllBindings() override;
    bool runCommand (const juce::String& id, const juce::var& arg) override;
    MainComponent& hub;
};
