#include "producer/TakeFlow.h"

#include <algorithm>

namespace veskdaw
{

int TakeFlow::cardMode (const PendingTake& t)
{
    return (t.auditionTake || t.liveListen) ? 3 : t.takePending ? 2 : 1;
}

int TakeFlow::cardHeight (int chatWidth, bool showsRoll, bool automationChanged)
{
    const int w = cardWidth (chatWidth);
    const int h = ! showsRoll ? 46 : w < 380 ? 118 : w < 560 ? 150 : 178;
    return h + (automationChanged ? 26 : 0);
}

std::vector<SongNote> TakeFlow::thinned (const std::vector<SongNote>& notes)
{
    if (notes.size() <= maxCardNotes)
        return notes;
    std::vector<SongNote> out;
    out.reserve (maxCardNotes);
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
    for (size_t j = 0; j < take.takeDiff.tracks.size() && j < flowSong.tracks.size(); ++j)
        if (flowSong.tracks[j].name == name)
            return (int) j;
    return -1;
}

void TakeFlow::refresh (const PendingTake& take, int chatWidth)
{
    // Kept cards are frozen already; a verdict in flight must not grow new ones.
    if ((! take.ghostShown && ! take.takePending) || take.decisionInFlight)
        return;

    const auto& src = take.takeSong;
    flowSong.bpm = src.bpm;
    flowSong.key = src.key;
    flowSong.lengthBars = src.lengthBars;
    flowSong.tracks.resize (src.tracks.size());
    for (size_t j = 0; j < src.tracks.size(); ++j)
    {
        auto& t = flowSong.tracks[j];
        if (t.name != src.tracks[j].name)
            t = SongTrack();
        t.name = src.tracks[j].name;
        t.color = src.tracks[j].color;
    }

    const int mode = cardMode (take);
    for (size_t e = 0; e < take.takeDiff.tracks.size() && e < flowSong.tracks.size(); ++e)
    {
        const auto& d = take.takeDiff.tracks[e];
        if (d.added.empty() && d.removed.empty() && d.changes.isEmpty())
            continue;
        const auto name = flowSong.tracks[e].name;
        auto* card = liveCard (name);
        if (card == nullptr)
        {
            if (live.size() >= (size_t) maxLiveCards || ! createCard)
                continue;
            card = createCard (name);
            if (card == nullptr)
                continue;
            live[name] = card;
            created.push_back (card);
        }

        auto& t = flowSong.tracks[e];
        t.source = src.tracks[e].source;
        t.gainDb = src.tracks[e].gainDb;
        t.pan = src.tracks[e].pan;
        t.notes = thinned (src.tracks[e].notes);
        card->retarget (flowSong, (int) e, &d, mode);

        const bool roll = ! t.notes.empty() || ! d.removed.empty();
        const int h = cardHeight (chatWidth, roll, ! d.automation.empty());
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
            it->second->freeze (0);
            it = live.erase (it);
            continue;
        }
        const bool empty = (size_t) j >= take.takeDiff.tracks.size()
                           || (take.takeDiff.tracks[(size_t) j].added.empty() && take.takeDiff.tracks[(size_t) j].removed.empty()
                               && take.takeDiff.tracks[(size_t) j].changes.isEmpty());
        if (empty)
            it->second->retarget (flowSong, j, nullptr, mode);
        ++it;
    }

    refreshDrops (take);
}

void TakeFlow::freeze (int verdict)
{
    for (auto& [name, card] : live)
        card->freeze (verdict);
    live.clear();
}

void TakeFlow::refreshDrops (const PendingTake& take)
{
    for (auto& [name, card] : live)
    {
        std::set<int> drops;
        const auto held = take.heldBackHunks.find (name);
        const int j = diffIndexFor (name, take);
        if (held != take.heldBackHunks.end() && j >= 0)
        {
            const auto& added = take.takeDiff.tracks[(size_t) j].added;
            for (size_t i = 0; i < added.size(); ++i)
                if (held->second.count (noteKey (added[i])) != 0)
                    drops.insert ((int) i);
        }
        card->setDrops (drops);
    }
}

void TakeFlow::forget (FlowCard* card)
{
    created.erase (std::remove (created.begin(), created.end(), card), created.end());
    heights.erase (card);
    for (auto it = live.begin(); it != live.end();)
        it = it->second == card ? live.erase (it) : std::next (it);
}

} // namespace veskdaw
