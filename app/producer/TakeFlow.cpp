/*
 * Keeps one chat card per changed track of a pending take, up to a limit, and updates those cards
 * as the take changes. refresh builds a combined song, the take's tracks followed by the removed
 * ones, with a parallel list that maps each track to its diff entry; the cards are then pointed at
 * tracks in that song. Cards are matched by track name between refreshes, and refreshDrops marks
 * held back notes on them. freeze ends the round by giving the live cards their verdict and
 * letting go of them.
 */
#include "producer/TakeFlow.h"

#include <algorithm>

namespace veskdaw
{

int TakeFlow::cardMode (const PendingTake& t)
{
    // Auditioning or live listening wins over a pending take, so a take that is both gives 3.
    return (t.auditionTake || t.liveListen) ? 3 : t.takePending ? 2 : 1;
}

int TakeFlow::cardHeight (int chatWidth, bool showsRoll, bool automationChanged)
{
    const int w = cardWidth (chatWidth);
    // The breakpoints apply to the card's width, not the chat's. A 400 wide card with a roll and
    // changed automation gets 150 + 26 = 176.
    const int h = ! showsRoll ? 46 : w < 380 ? 118 : w < 560 ? 150 : 178;
    return h + (automationChanged ? 26 : 0);
}

std::vector<SongNote> TakeFlow::thinned (const std::vector<SongNote>& notes)
{
    if (notes.size() <= maxCardNotes)
        return notes;
    std::vector<SongNote> out;
    out.reserve (maxCardNotes);
    // Picks notes at even steps through the list rather than cutting off its end: with twice the
    // limit, indices 0, 2, 4 and so on. The index stays below notes.size(), and no note is picked
    // twice because the list is longer than the limit here.
    for (size_t i = 0; i < maxCardNotes; ++i)
        out.push_back (notes[i * notes.size() / maxCardNotes]);
    return out;
}

FlowCard* TakeFlow::liveCard (const juce::String& name) const
{
    const auto it = live.find (name);
    return it == live.end() ? nullptr : it->second;
}

int TakeFlow::diffIndexFor (const juce::String& name, const PendingTake& take) const
{
    // Looks the name up in the song built by the last refresh, so the result is only meaningful
    // for the take that refresh saw. With duplicate names the first track wins.
    for (size_t j = 0; j < flowSong.tracks.size() && j < flowEntries.size(); ++j)
        if (flowSong.tracks[j].name == name)
            return entryOfCardTrack ((int) j, take);
    return -1;
}

int TakeFlow::entryOfCardTrack (int index, const PendingTake& take) const
{
    if (index < 0 || index >= (int) flowEntries.size())
        return -1;
    const int e = flowEntries[(size_t) index];
    // The entry index was stored by an earlier refresh, so it is checked against the diff passed
    // in now; a shorter diff gives -1 instead of an overrun.
    return e >= 0 && e < (int) take.takeDiff.tracks.size() ? e : -1;
}

void TakeFlow::refresh (const PendingTake& take, int chatWidth, const Song* current)
{
    // Kept cards are frozen already; a verdict in flight must not grow new ones.
    if ((! take.ghostShown && ! take.takePending) || take.decisionInFlight)
        return;

    const auto& src = take.takeSong;
    const auto& entries = take.takeDiff.tracks;
    flowSong.bpm = src.bpm;
    flowSong.key = src.key;
    flowSong.lengthBars = src.lengthBars;

    std::vector<int> gone;
    for (size_t e = 0; e < entries.size(); ++e)
        if (entries[e].isRemoved())
            gone.push_back ((int) e);

    const size_t takeCount = src.tracks.size();
    // Removed tracks sit behind the take's own: with three take tracks and one removed, index 3
    // belongs to gone[0]. flowEntries must keep the same length and order as the tracks.
    flowSong.tracks.resize (takeCount + gone.size());
    flowEntries.assign (flowSong.tracks.size(), -1);
    for (size_t j = 0; j < flowSong.tracks.size(); ++j)
    {
        auto& t = flowSong.tracks[j];
        const SongTrack* from = nullptr;
        juce::String name;
        if (j < takeCount)
        {
            from = &src.tracks[j];
            name = from->name;
            flowEntries[j] = take.takeDiff.entryForTake ((int) j);
        }
        else
        {
            const auto& d = entries[(size_t) gone[j - takeCount]];
            flowEntries[j] = gone[j - takeCount];
            name = d.name;
            if (current != nullptr && d.currentIndex >= 0 && d.currentIndex < (int) current->tracks.size())
                from = &current->tracks[(size_t) d.currentIndex];
        }
        // Slots are reused between refreshes. When another track moves into one, it is reset so
        // the previous track's notes and mix settings don't show through.
        if (t.name != name)
            t = SongTrack();
        t.name = name;
        if (from != nullptr)
            t.color = from->color;
    }

    const int mode = cardMode (take);
    for (size_t j = 0; j < flowSong.tracks.size(); ++j)
    {
        const int e = flowEntries[j];
        if (e < 0)
            continue;
        const auto& d = entries[(size_t) e];
        if (! d.hasChanges())
            continue;
        const auto name = flowSong.tracks[j].name;
        auto* card = liveCard (name);
        if (card == nullptr)
        {
            // At the limit, a further changed track simply gets no card, while cards already live
            // are still updated.
            if (live.size() >= (size_t) maxLiveCards || ! createCard)
                continue;
            card = createCard (name);
            if (card == nullptr)
                continue;
            live[name] = card;
            created.push_back (card);
        }

        auto& t = flowSong.tracks[j];
        if (j < takeCount)
        {
            t.source = src.tracks[j].source;
            t.gainDb = src.tracks[j].gainDb;
            t.pan = src.tracks[j].pan;
            t.notes = thinned (src.tracks[j].notes);
        }
        else
        {
            // A removed track: its own notes, every one struck by the diff.
            if (current != nullptr && d.currentIndex >= 0 && d.currentIndex < (int) current->tracks.size())
            {
                const auto& c = current->tracks[(size_t) d.currentIndex];
                t.source = c.source;
                t.gainDb = c.gainDb;
                t.pan = c.pan;
            }
            t.notes = thinned (d.removed);
        }
        // A dropped entry is shown without its diff, and the card is told separately that the item
        // is dropped.
        card->retarget (flowSong, (int) j, d.dropped ? nullptr : &d, mode);
        card->setItemDropped (d.dropped);

        // Removed notes count too, so a track whose notes were all deleted still gets the tall
        // card that shows them.
        const bool roll = ! t.notes.empty() || ! d.removed.empty();
        const int h = cardHeight (chatWidth, roll, ! d.automation.empty());
        // A card not seen before reads as height 0 here, and since cardHeight returns at least 46,
        // its first height is always sent.
        if (heights[card] != h)
        {
            heights[card] = h;
            card->setCardHeight (h);
        }
    }

    for (auto it = live.begin(); it != live.end();)
    {
        int j = -1;
        for (size_t k = 0; k < flowSong.tracks.size(); ++k)
            if (flowSong.tracks[k].name == it->first)
            {
                j = (int) k;
                break;
            }
        if (j < 0)
        {
            // The track is in neither the take nor the removed entries any more, so its card is
            // frozen with verdict 0 and leaves the live set.
            it->second->freeze (0);
            it = live.erase (it);
            continue;
        }
        const int e = flowEntries[(size_t) j];
        // The track is still there but no longer differs: the card stays live without a diff, and
        // a later refresh can give it one again.
        if (e < 0 || ! entries[(size_t) e].hasChanges())
            it->second->retarget (flowSong, j, nullptr, mode);
        ++it;
    }

    refreshDrops (take);
}

// Under verdict 1 a track whose entry was dropped gets 2 instead, provided the take is passed;
// with a null take all live cards get the same verdict. Clearing the live set means later
// refreshes no longer touch these cards.
void TakeFlow::freeze (int verdict, const PendingTake* take)
{
    for (auto& [name, card] : live)
    {
        int v = verdict;
        if (verdict == 1 && take != nullptr)
            if (const int e = diffIndexFor (name, *take); e >= 0 && take->takeDiff.tracks[(size_t) e].dropped)
                v = 2;
        card->freeze (v);
    }
    live.clear();
}

void TakeFlow::refreshDrops (const PendingTake& take)
{
    for (auto& [name, card] : live)
    {
        std::set<int> drops;
        const int j = diffIndexFor (name, take);
        const auto* held = j >= 0 ? heldBackFor (take, &take.takeDiff.tracks[(size_t) j]) : nullptr;
        if (held != nullptr)
        {
            const auto& added = take.takeDiff.tracks[(size_t) j].added;
            // The indices count through the diff's full list of added notes, not the thinned list
            // given to the card.
            for (size_t i = 0; i < added.size(); ++i)
                if (held->count (noteKey (added[i])) != 0)
                    drops.insert ((int) i);
        }
        // Sent even when empty, which clears marks left from an earlier refresh.
        card->setDrops (drops);
    }
}

void TakeFlow::forget (FlowCard* card)
{
    // Call this before a card is destroyed: the pointer is held in three places, and one left in
    // the live map would be called by the next refresh or freeze. A stale height could also make a
    // new card at the same address miss its first height.
    created.erase (std::remove (created.begin(), created.end(), card), created.end());
    heights.erase (card);
    for (auto it = live.begin(); it != live.end();)
        it = it->second == card ? live.erase (it) : std::next (it);
}

} // namespace veskdaw
