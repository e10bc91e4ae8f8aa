#pragma once
// What the score view needs of the window. The panel group
// (app/score/page/ScoreDock) shows the page, follows the take under review
// and carries the page's edits, auditions and seeks to the song session;
// what it asks of the rest of the window is answered here.

#include "shell/MainComponent.h"

struct MainComponent::ScoreWindow final : veskdaw::ScoreDock::Window
{
    explicit ScoreWindow (MainComponent& w) : hub (w) {}
    void closeOtherViews() override;
    void relayout() override;
    void narrate (int level, const juce::String& text) override { hub.narrate (level, text); }
    void exportMidi() override { hub.exportMidiFile(); }
    void exportMusicXml() override;
    void lanesDirty() override;
    void selectionChanged (std::map<int, std::set<size_t>>) override;
    void sendPrompt (const juce::String&) override;
    void seeked() override { hub.lcd.repaint(); }
    std::pair<double, double> loopRegion() override { return { hub.loopRange.start, hub.loopRange.end }; }
    void mixFlag (int track, bool on, bool solo) override { hub.setGroupFlag (track, 1, on, solo); }
    MainComponent& hub;
};
