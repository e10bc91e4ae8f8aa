#pragma once
// The drops' window for rigs in which nothing is pointed at: no chat, no
// canvas, no lanes, no roll, no song opens. What lands and what goes wrong is
// counted, so a rig can check a drop's outcome without a window.

#include <browser/DropDock.h>

namespace veskdaw::droptest
{
struct DropWindowFake final : DropDock::Window
{
    juce::StringArray errors;
    int landedAudio = 0, landedNotes = 0;

    void error (const juce::String& t) override { errors.add (t); }
    juce::Rectangle<int> chatArea() override { return {}; }
    juce::Rectangle<int> canvas() override { return {}; }
    int laneAt (juce::Point<int>) override { return -1; }
    double beatAt (int, juce::Point<int>) override { return 0.0; }
    void lightLane (int) override {}
    void attachToChat (const juce::StringArray&) override {}
    int rollTrack() override { return -1; }
    bool openSong (const juce::File&) override { return false; }
    void audioLanded() override { ++landedAudio; }
    void notesLanded() override { ++landedNotes; }
};
} // namespace veskdaw::droptest
