#pragma once
// The take's note cards in the chat: the take flow decides which cards exist
// and what they show; this group makes them (each with the compact piano
// roll), hands them to the chat through the host, routes their hunk toggles
// to the pending take and opens a card's track in the roll.

#include "MidiCard.h"

#include <producer/TakeFlow.h>
#include <producer/TakeReview.h>

#include <functional>
#include <memory>

namespace veskdaw
{

class TakeCards
{
public:
    struct Host
    {
        std::function<TakeReview&()> review;
        // A card into the chat with its first height; null when the chat took none.
        std::function<juce::Component* (std::unique_ptr<juce::Component>, int height)> addToChat;
        std::function<void (juce::Component*, int height)> setHeight;
        // A card's track opened in the roll: a track the song has (with the
        // take's ghosts over it), or a track only the take has (read-only).
        std::function<void (int songTrack)> openTrack;
        std::function<void (int takeTrack)> openTakeTrack;
        std::function<int()> songTrackCount;
    };

    TakeCards();

    TakeFlow flow;
    Host host;

    // The cards for the take as it stands, at the chat's width.
    void refresh (int chatWidth, const Song* current);
    void tick();
    // A card the chat let go of.
    void dropped (juce::Component*);
    // Card track `track` (its index in the take's card song) opened in the roll.
    void openCardTrack (int track);
    // The roll the cards draw their notes with.
    static MidiCard::RollFactory rollFactory();
};

} // namespace veskdaw
