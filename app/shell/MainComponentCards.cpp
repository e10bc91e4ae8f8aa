// MainComponent: the take's note cards in the chat (veskdaw::TakeCards) wired
// to the chat, the take review and the roll.

#include "MainComponent.h"

void MainComponent::wireCards()
{
    auto& h = takeCards.host;
    h.review = [this]() -> veskdaw::TakeReview& { return *review; };
    h.addToChat = [this] (std::unique_ptr<juce::Component> c, int height) { return chat.addLive (std::move (c), height); };
    h.setHeight = [this] (juce::Component* c, int height) { chat.setLiveHeight (c, height); };
    h.openTrack = [this] (int track) { openRoll (track, false); };
    h.openTakeTrack = [this] (int track) { openGhostRoll (track); };
    h.songTrackCount = [this] { return (int) store.song.tracks.size(); };
    chat.onLiveDropped = [this] (juce::Component* c) { takeCards.dropped (c); };
}

void MainComponent::refreshChatFlow()
{
    if (review != nullptr)
        takeCards.refresh (chat.getWidth(), &store.song);
}
