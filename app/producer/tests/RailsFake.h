#pragma once
// The rails' window for tests: the song the rails read (the take in its
// place when one is set), whether a take streams or waits, and the chip rows
// and answers they hand over, kept.

#include "producer/ProducerRails.h"

#include <memory>
#include <vector>

namespace veskdaw::testing
{

struct RailsWindowFake : ProducerRails::Window
{
    Song live;
    const Song* take = nullptr;
    juce::String name { "demo" };
    bool streams = false, pending = false;
    std::vector<std::unique_ptr<juce::Component>> chips;
    juce::StringArray answers;

    const Song& song() override { return live; }
    const Song& railSong() override { return take != nullptr ? *take : live; }
    juce::String songName() override { return name; }
    bool streaming() override { return streams; }
    bool takePending() override { return pending; }
    void addChip (std::unique_ptr<juce::Component> c, int) override { chips.push_back (std::move (c)); }
    void answer (const juce::String& text) override { answers.add (text); }
    juce::Rectangle<int> portArea() override { return {}; }
    void cordEnds (CordEnds&) override {}
    std::optional<juce::Colour> trackColour (const juce::String&) override { return std::nullopt; }
    std::optional<juce::Rectangle<int>> promptArea() override { return std::nullopt; }
};

} // namespace veskdaw::testing
