/*
 * Reduces the take flow's note cards and the two action rails to counts and text. flowCensus and
 * cardsLine both go through allCards and keep just the cards that are a MidiCard; railCensus
 * applies one counting lambda to both rails.
 */
#include "diagnostics/CardCensus.h"

#include <pianoroll/MidiCard.h>
#include <producer/ActionRail.h>
#include <producer/TakeFlow.h>

#include <map>

namespace veskdaw
{

GhostFlowCensus flowCensus (const TakeFlow& flow)
{
    GhostFlowCensus f;
    juce::StringArray names;
    for (auto* c : flow.allCards())
        if (auto* card = dynamic_cast<const MidiCard*> (c))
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

juce::String cardsLine (const TakeFlow& flow, int stage)
{
    // The map sorts by track name and holds one card per name, the later one winning. Two cards
    // for tracks of the same name therefore give n=1 here but cards=2 in flowCensus.
    std::map<juce::String, const MidiCard*> byName;
    for (auto* c : flow.allCards())
        if (auto* card = dynamic_cast<const MidiCard*> (c))
            byName[card->getTrackName()] = card;
    juce::String s;
    s << "[cards] stage=" << stage << " n=" << (int) byName.size();
    int j = 0;
    const auto& from = flow.song();
    for (const auto& [name, card] : byName)
    {
        const int t = card->getTrackIndex();
        // A card whose track index lies outside the flow's song reports 0 notes instead of reading
        // past the list. A filled card may read card0=bass:0:8:24.
        const int notes = t >= 0 && t < (int) from.tracks.size() ? (int) from.tracks[(size_t) t].notes.size() : 0;
        s << " card" << j++ << "=" << name << ":" << (card->isEmpty() ? 1 : 0) << ":" << card->addedNotes() << ":" << notes;
    }
    return s;
}

GhostRailCensus railCensus (const ActionRail& fx, const ActionRail& master)
{
    GhostRailCensus c;
    auto count = [] (const ActionRail& rail, int& all, int& live) {
        for (const auto& card : rail.getCards())
        {
            ++all;
            live += card->pinned ? 0 : 1;
        }
    };
    count (fx, c.fx, c.fxLive);
    count (master, c.master, c.masterLive);
    c.visible = fx.isVisible() && master.isVisible();
    return c;
}

} // namespace veskdaw
