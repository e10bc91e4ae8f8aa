/*
 * Feeds the two action rails from producer events and polled files, and turns the jacks of their
 * cards into cords for the patch field. Polling adds live cards, follow's handlers freeze them
 * with a verdict, and layout and tick rebuild the cords from wherever the cards then are. Anything
 * about the song, the take or the cords' far ends is asked of the Window at the moment it is
 * needed. open has to come first, since it creates the readers and gives the rails and the field
 * their shared parent.
 */
#include "ProducerRails.h"

namespace veskdaw
{

void ProducerRails::open (juce::Component& parent, const juce::File& receiptsFile, const juce::File& candidatesFile)
{
    receipts = std::make_unique<ReceiptReader> (receiptsFile);
    receipts->startAtEnd();
    candidates = std::make_unique<CandidateWatcher> (candidatesFile);
    parent.addChildComponent (left);
    parent.addChildComponent (right);
    parent.addChildComponent (field);
}

void ProducerRails::follow (const FollowEvents& on)
{
    // The handlers capture this, so the group has to outlive whatever keeps them.
    on ("analysis", [this] (const ProducerEvent& ev) {
        right.addEars (ev.text ("which"), ev.number ("peak"), (int) ev.number ("clipped"), ev.number ("lufs"));
    });
    on ("accepted", [this] (const ProducerEvent&) { freeze (ActionCard::kKept); });
    on ("rejected", [this] (const ProducerEvent&) { freeze (ActionCard::kPassed); });
    on ("done", [this] (const ProducerEvent&) {
        // With a take pending the cards stay live, because "accepted" or "rejected" will decide
        // them later.
        if (! window.takePending())
            freeze (ActionCard::kSettled);
    });
}

void ProducerRails::pollReceipts()
{
    if (receipts == nullptr)
        return;
    for (const auto& card : receipts->poll (window.songName()))
        (card.songLevel ? right : left).addAction (card.kind, card.label, card.target, card.summary, window.railSong());
}

void ProducerRails::pollCandidates()
{
    if (candidates == nullptr)
        return;
    if (auto row = candidates->poll (window.songName()))
    {
        auto chips = std::make_unique<CandidateChips> (std::move (*row));
        // The callback holds the window and not this group, as the chip row is handed over to the
        // chat.
        chips->onPick = [&w = window] (const juce::String& track) { w.answer (CandidateRow::answerText (track)); };
        window.addChip (std::move (chips), 48);
    }
}

void ProducerRails::freeze (int verdict)
{
    left.freeze (verdict);
    right.freeze (verdict);
}

void ProducerRails::retarget()
{
    left.retargetLive (window.railSong());
    right.retargetLive (window.railSong());
}

void ProducerRails::selectionChanged (const std::vector<int>& selectedTracks, bool masterOrBusSelected)
{
    // Both calls use the live song, unlike the cards, which point at railSong.
    left.setSelection (window.song(), selectedTracks);
    right.showMaster (window.song(), masterOrBusSelected);
}

void ProducerRails::layout (const Areas& a)
{
    left.setBounds (a.left);
    right.setBounds (a.right);
    left.setVisible (a.railsVisible);
    right.setVisible (a.railsVisible);
    left.setAlpha (a.railAlpha);
    right.setAlpha (a.railAlpha);
    field.setBounds (a.field);
    field.setVisible (a.fieldVisible);
    if (a.fieldVisible)
    {
        // Raises the field above its siblings; false leaves the keyboard focus where it is.
        field.toFront (false);
        // Comes after the bounds and visibility are set, because buildCords reads both.
        field.setWires (buildCords());
    }
}

std::vector<PatchWire> ProducerRails::buildCords()
{
    std::vector<PatchWire> wires;
    const auto area = field.getBounds().toFloat();
    CordEnds ends;
    // The engine room's area bounds the cords; while it shows, they end on
    // its machines and its master jack, while the mixer shows on its strips,
    // else every far end hangs free.
    ends.port = window.portArea().toFloat().translated (-area.getX(), -area.getY());
    ends.fieldWidth = area.getWidth();
    ends.fieldHeight = area.getHeight();
    // Set before cordEnds, so the view that fills in the ends can still replace it.
    ends.hangFree = true;
    window.cordEnds (ends);
    ends.trackColour = [&w = window] (const juce::String& track) { return w.trackColour (track); };
    const bool streaming = window.streaming();
    auto* parent = field.getParentComponent();
    CordFanOut fan;
    // Card bounds are relative to the rail's content and rail bounds to the parent, so both are
    // converted to field coordinates. The same fan goes through both rails' calls.
    auto feed = [&] (ActionRail& rail, int most) {
        std::vector<CordJack> jacks;
        for (const auto& j : rail.railJacks (most))
        {
            const auto inField = field.getLocalArea (&rail.getContent(), j.card->getBounds()).toFloat();
            jacks.push_back ({ inField, j.target, (int) j.kind, j.live, j.pinned });
        }
        feedRailCords (jacks, &rail == &left, field.getLocalArea (parent, rail.getBounds()).toFloat(), ends, streaming, fan,
                       wires);
    };
    if (left.isVisible())
        feed (left, 5);
    if (right.isVisible())
        feed (right, 4);
    const auto prompt = window.promptArea();
    // The flag tells promptCord whether there is a prompt box; the empty rectangle only fills the
    // argument when there is none.
    if (auto p = promptCord (streaming, prompt.has_value(),
                             prompt ? field.getLocalArea (parent, *prompt).toFloat() : juce::Rectangle<float>(), ends))
        wires.push_back (*p);
    return wires;
}

void ProducerRails::tick()
{
    // The rails tick first, so the cords are built from the cards as this tick leaves them.
    left.tick();
    right.tick();
    if (field.isVisible())
    {
        field.setWires (buildCords());
        field.tick();
    }
}

ProducerRails::CardCounts ProducerRails::cardCounts() const
{
    CardCounts n;
    for (const auto* rail : { &left, &right })
        for (const auto& c : rail->getCards())
        {
            n.live += c->state == ActionCard::kLive ? 1 : 0;
            n.kept += c->state == ActionCard::kKept ? 1 : 0;
        }
    return n;
}

} // namespace veskdaw
