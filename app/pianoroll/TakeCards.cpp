/*
 * Connects the take flow to the chat: the flow asks for a card through createCard, the card goes
 * to the window, and its callbacks come back here. A toggled note travels from the editor through
 * the card to the pending review, and then the drops are refreshed; an opened track goes on to the
 * window. Ownership of a card passes to the window while the flow is given a bare pointer, so
 * dropped has to be called while the card is still alive. The callbacks capture this object, which
 * must therefore outlive the cards.
 */
#include "TakeCards.h"

#include "PianoRollEditor.h"

namespace veskdaw
{

namespace
{
// The card's note view as the full roll in its compact, read-only form.
class PianoRollCard : public CardRoll
{
public:
    PianoRollCard() : editor (true)
    {
        addAndMakeVisible (editor);
        // onGhostToggle is looked up at each toggle, so it can be set after construction or left
        // empty.
        editor.onGhostToggle = [this] (unsigned i) {
            if (onGhostToggle)
                onGhostToggle (i);
        };
    }
    void retarget (Song* s, int track, const TrackDiff* diff) override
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
    juce::Rectangle<float> noteRect (const SongNote& n) const override { return editor.noteRect (n); }
    void resized() override { editor.setBounds (getLocalBounds()); }

private:
    PianoRollEditor editor;
};
} // namespace

MidiCard::RollFactory TakeCards::rollFactory()
{
    return [] { return std::make_unique<PianoRollCard>(); };
}

TakeCards::TakeCards (SongSession& s, Window& w) : session (s), window (w)
{
    flow.createCard = [this] (const juce::String&) -> FlowCard* {
        auto card = std::make_unique<MidiCard> (rollFactory());
        // Taken before the move below, because the height callback and the flow still need the
        // pointer once ownership has gone to the window.
        auto* raw = card.get();
        card->onNoteHunk = [this] (const juce::String& name, unsigned index) {
            auto& review = *session.review;
            const auto& t = review.take();
            // The entry is looked up by track name at the time of the toggle, in the take as it
            // then stands; a name without one passes null to the review.
            const int d = flow.diffIndexFor (name, t);
            review.toggleHunkFor (name, d >= 0 && d < (int) t.takeDiff.tracks.size() ? &t.takeDiff.tracks[(size_t) d] : nullptr,
                                  (int) index);
            flow.refreshDrops (review.take());
        };
        card->onHeight = [this, raw] (int h) { window.setCardHeight (raw, h); };
        card->onOpen = [this] (int track) { openCardTrack (track); };
        if (window.addCard (std::move (card), 118) == nullptr)
            return nullptr;
        return raw;
    };
}

void TakeCards::refresh (int chatWidth, const Song* current)
{
    const auto& take = session.review->take();
    flow.refresh (take, chatWidth, current);
    flow.refreshDrops (take);
}

void TakeCards::tick()
{
    for (auto* c : flow.allCards())
        if (auto* card = dynamic_cast<MidiCard*> (c))
            card->tick();
}

void TakeCards::dropped (juce::Component* c)
{
    if (auto* card = dynamic_cast<MidiCard*> (c))
        flow.forget (card);
}

void TakeCards::openCardTrack (int track)
{
    if (track < 0)
        return;
    // The card's index is its track in the take's card song, matched to the
    // song's own track by the diff.
    const auto& t = session.review->take();
    const int e = flow.entryOfCardTrack (track, t);
    if (e < 0)
        return;
    const auto& d = t.takeDiff.tracks[(size_t) e];
    // A currentIndex outside the song's tracks, such as a negative one, leads to the take's own
    // track, opened by takeIndex.
    if (d.currentIndex >= 0 && d.currentIndex < (int) session.store.song.tracks.size())
        window.openTrack (d.currentIndex);
    else
        window.openTakeTrack (d.takeIndex);
}

} // namespace veskdaw
