// MainComponent: the take's note cards in the chat. The take flow decides
// which cards exist and what they show; the hub makes them, places them in
// the chat and routes their hunk toggles to the pending take.

#include "MainComponent.h"

#include <diagnostics/CardCensus.h>
#include <pianoroll/MidiCard.h>
#include <pianoroll/PianoRollEditor.h>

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
    takeFlow.refresh (review->take(), chat.getWidth(), &store.song);
    takeFlow.refreshDrops (review->take());
}

void MainComponent::tickCards()
{
    for (auto* c : takeFlow.allCards())
        if (auto* card = dynamic_cast<veskdaw::MidiCard*> (c))
            card->tick();
}

MainComponent::GhostFlowCensus MainComponent::ghostFlowCensus() const { return veskdaw::flowCensus (takeFlow); }
juce::String MainComponent::ghostCardsLine (int stage) const { return veskdaw::cardsLine (takeFlow, stage); }

namespace
{
// The card's note view as the full roll in its compact, read-only form.
class PianoRollCard : public veskdaw::CardRoll
{
public:
    PianoRollCard() : editor (true)
    {
        addAndMakeVisible (editor);
        editor.onGhostToggle = [this] (unsigned i) {
            if (onGhostToggle)
                onGhostToggle (i);
        };
    }
    void retarget (veskdaw::Song* s, int track, const TrackDiff* diff) override
    {
        if (s != nullptr)
            editor.retarget (*s, track, diff);
        else
        {
            editor.song = nullptr;
            editor.rebuildRows();
        }
    }
    void setDrumMode (bool drums) override
    {
        editor.drumMode = drums;
        editor.rebuildRows();
    }
    bool isDrumMode() const override { return editor.drumMode; }
    void setDropped (const std::set<unsigned>& d) override
    {
        editor.droppedGhosts = d;
        editor.repaint();
    }
    const std::set<unsigned>& dropped() const override { return editor.droppedGhosts; }
    void setView (double start, double ppb) override
    {
        editor.viewStart = start;
        editor.zoomPpb = ppb;
        editor.clampView();
        editor.repaint();
    }
    double getViewStart() const override { return editor.viewStart; }
    double effPpb() const override { return editor.effPpb(); }
    juce::Rectangle<float> noteRect (const veskdaw::SongNote& n) const override { return editor.noteRect (n); }
    void resized() override { editor.setBounds (getLocalBounds()); }

private:
    PianoRollEditor editor;
};
} // namespace

std::function<std::unique_ptr<veskdaw::CardRoll>()> MainComponent::cardRollFactory() const
{
    return [] { return std::make_unique<PianoRollCard>(); };
}

void MainComponent::openCardTrack (int track)
{
    if (track < 0)
        return;
    // A track the song has opens with the take's ghosts over it; a track only
    // the take has opens as its read-only copy. The card's index is its track
    // in the take's card song, matched to the song's own track by the diff.
    const auto& t = review->take();
    const int e = takeFlow.entryOfCardTrack (track, t);
    if (e < 0)
        return;
    const auto& d = t.takeDiff.tracks[(size_t) e];
    if (d.currentIndex >= 0 && d.currentIndex < (int) store.song.tracks.size())
        openRoll (d.currentIndex, false);
    else
        openGhostRoll (d.takeIndex);
}
