#pragma once
// The patch cords as the hub builds them on every UI tick: one cord per jack
// of the left rail (at most 5) and of the right rail (at most 4), newest card
// first, each to the machine its card changed in the engine-room view, and
// one cord from the prompt box while a take streams in. Cords to the same
// target fan out so they do not lie on top of each other.
//
// Everything comes in as plain geometry in the patch field's coordinates, so
// the rules run without a window.

#include "producer/PatchCords.h"

#include <functional>
#include <map>
#include <optional>

namespace veskdaw
{

struct CordJack
{
    juce::Rectangle<float> card; // the card's bounds in the field
    juce::String target;
    int kind = 0;
    bool live = false, pinned = false;
};

struct CordEnds
{
    // The engine-room view's master jack point; none while it is not placed.
    std::function<std::optional<juce::Point<float>>()> masterPoint;
    // The visible row of a track in the engine-room view; none when not shown.
    std::function<std::optional<juce::Rectangle<float>> (const juce::String&)> trackRow;
    // The display colour of a track of the live song; none when no track has the name.
    std::function<std::optional<juce::Colour> (const juce::String&)> trackColour;
    juce::Rectangle<float> port;    // the engine-room view's area in the field
    float fieldWidth = 0.0f, fieldHeight = 0.0f;
    // Without an engine-room view a cord whose far end has no machine hangs
    // free from its jack, ending in a loose plug, instead of being left out.
    bool hangFree = false;
};

// Fan-out counts per target ("M" for the master, "T:" + track name), shared
// by both rails of one tick.
using CordFanOut = std::map<juce::String, int>;

// Appends the cords of one rail's jacks (as railJacks gives them).
void feedRailCords (const std::vector<CordJack>& jacks, bool leftRail, juce::Rectangle<float> railInField, const CordEnds& ends,
                    bool takeStreaming, CordFanOut& fanOut, std::vector<PatchWire>& out);

// The prompt cord, while a take streams in and the prompt box shows.
std::optional<PatchWire> promptCord (bool takeStreaming, bool promptVisible, juce::Rectangle<float> promptInField,
                                     const CordEnds& ends);

} // namespace veskdaw
