// MainComponent: the take's note cards in the chat. The take flow decides
// which cards exist and what they show; the hub makes them, places them in
// the chat and routes their hunk toggles to the pending take.

#include "MainComponent.h"

#include <pianoroll/MidiCard.h>

void MainComponent::wireCards()
{
    takeFlow.createCard = [this] (const juce::String&) -> veskdaw::FlowCard* {
        auto card = std::make_unique<veskdaw::MidiCard> (cardRollFactory());
        auto* raw = card.get();
        card->onNoteHunk = [this] (const juce::String& name, unsigned index) {
            const auto& t = review->take();
            const int d = takeFlow.diffIndexFor (name, t);
            review->toggleHunkFor (name, d >= 0 && d < (int) t.takeDiff.tracks.size() ? &t.takeDiff.tracks[(size_t) d] : nullptr,
                                   (int) index);
            takeFlow.refreshDrops (review->take());
        };
        card->onHeight = [this, raw] (int h) { chat.setLiveHeight (raw, h); };
        card->onOpen = [this] (int track) { openCardTrack (track); };
        if (chat.addLive (std::move (card), 118) == nullptr)
            return nullptr;
        return raw;
    };
    chat.onLiveDropped = [this] (juce::Component* c) {
        if (auto* card = dynamic_cast<veskdaw::MidiCard*> (c))
            takeFlow.forget (card);
    };
}

void MainComponent::refreshChatFlow()
{
    if (review == nullptr)
        return;
    takeFlow.refresh (review->take(), chat.getWidth());
    takeFlow.refreshDrops (review->take());
}

void MainComponent::tickCards()
{
    for (auto* c : takeFlow.allCards())
        if (auto* card = dynamic_cast<veskdaw::MidiCard*> (c))
            card->tick();
}

MainComponent::GhostFlowCensus MainComponent::ghostFlowCensus() const
{
    GhostFlowCensus f;
    juce::StringArray names;
    for (auto* c : takeFlow.allCards())
        if (auto* card = dynamic_cast<const veskdaw::MidiCard*> (c))
        {
            ++f.cards;
            (card->getFrozen() != 0 ? f.frozen : f.live) += 1;
            f.adds += card->addedNotes();
            f.drops += card->droppedNotes();
            names.add (card->getTrackName());
        }
    f.names = names.joinIntoString ("|");
    return f;
}

juce::String MainComponent::ghostCardsLine (int stage) const
{
    std::map<juce::String, const veskdaw::MidiCard*> byName;
    for (auto* c : takeFlow.allCards())
        if (auto* card = dynamic_cast<const veskdaw::MidiCard*> (c))
            byName[card->getTrackName()] = card;
    juce::String s;
    s << "[cards] stage=" << stage << " n=" << (int) byName.size();
    int j = 0;
    const auto& from = takeFlow.song();
    for (const auto& [name, card] : byName)
    {
        const int t = card->getTrackIndex();
        const int notes = t >= 0 && t < (int) from.tracks.size() ? (int) from.tracks[(size_t) t].notes.size() : 0;
        s << " card" << j++ << "=" << name << ":" << (card->isEmpty() ? 1 : 0) << ":" << card->addedNotes() << ":" << notes;
    }
    return s;
}

// Until the piano roll joins the window, cards show their own note painter
// and opening a card's track says where to find it.
std::function<std::unique_ptr<veskdaw::CardRoll>()> MainComponent::cardRollFactory() const { return {}; }

void MainComponent::openCardTrack (int track)
{
    if (track >= 0)
        setStatus ("the take's notes are on the lanes - the piano roll is not part of this build yet");
}
