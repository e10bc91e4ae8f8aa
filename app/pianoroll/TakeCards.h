#pragma once
// The take's note cards in the chat: the take flow decides which cards exist
// and what they show; this group makes them (each with the compact piano
// roll), hands them to the chat through its Window, routes their hunk
// toggles to the song session's pending take and opens a card's track in the
// roll.

#include "MidiCard.h"

#include <producer/TakeFlow.h>
#include <producer/TakeReview.h>
#include <session/SongSession.h>

#include <memory>

namespace veskdaw
{

class TakeCards
{
public:
    // What the cards need of the window: the chat they live in and the roll.
    class Window
    {
    public:
        virtual ~Window() = default;
        // A card into the chat with its first height; null when the chat took none.
        virtual juce::Component* addCard (std::unique_ptr<juce::Component>, int height) = 0;
        virtual void setCardHeight (juce::Component*, int height) = 0;
        // A card's track opened in the roll: a track the song has (with the
        // take's ghosts over it), or a track only the take has (read-only).
        virtual void openTrack (int songTrack) = 0;
        virtual void openTakeTrack (int takeTrack) = 0;
    };

    // The pending take is the session's (its review is made before a card is).
    TakeCards (SongSession&, Window&);

    TakeFlow flow;

    // The cards for the take as it stands, at the chat's width.
    void refresh (int chatWidth, const Song* current);
    void tick();
    // A card the chat let go of.
    void dropped (juce::Component*);
    // Card track `track` (its index in the take's card song) opened in the roll.
    void openCardTrack (int track);
    // The roll the cards draw their notes with.
    static MidiCard::RollFactory rollFactory();

private:
    SongSession& session;
    Window& window;
};

} // namespace veskdaw
