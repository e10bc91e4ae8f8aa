#pragma once
// The take's note cards in the conversation: one live card per changed track
// (at most six at a time) that follows the take as it grows, marks the
// held-back notes, and freezes with the verdict. The cards themselves are the
// piano roll's compact component; this class decides which exist, what they
// show and how tall they are, through the small FlowCard interface.

#include "producer/TakeReview.h"

#include <map>
#include <set>
#include <vector>

namespace veskdaw
{

class FlowCard
{
public:
    virtual ~FlowCard() = default;
    // Shows track `index` of `song` with the diff's marks (none: plain track).
    virtual void retarget (const Song& song, int index, const TrackDiff* diff, int mode) = 0;
    // 0 cleared, 1 kept, 2 passed; once only, after which the card keeps its own copy.
    virtual void freeze (int verdict) = 0;
    // Indices of the diff's added notes that are held back.
    virtual void setDrops (const std::set<int>& drops) = 0;
    // The chat message holding the card takes this height.
    virtual void setCardHeight (int height) = 0;
    // The user dropped the track's item from the take: the card says so.
    virtual void setItemDropped (bool) {}
};

class TakeFlow
{
public:
    static constexpr int maxLiveCards = 6;
    static constexpr size_t maxCardNotes = 4000;

    // Makes a card for a track, adds it to the chat as a live message and
    // returns it (owned by the chat); nullptr when none could be made.
    std::function<FlowCard* (const juce::String& trackName)> createCard;

    // After every take change, audition switch, decision and clearing; does
    // nothing unless a ghost or a take is shown.
    // `current` (may be null) gives the tracks the take removes their sound and colour.
    void refresh (const PendingTake& take, int chatWidth, const Song* current = nullptr);
    // With the take: on KEEP (verdict 1) the card of a dropped item freezes as passed.
    void freeze (int verdict, const PendingTake* take = nullptr);
    void refreshDrops (const PendingTake& take);
    // The chat destroyed the card's message.
    void forget (FlowCard* card);

    // The index of the diff entry whose card track bears `name`, or -1.
    int diffIndexFor (const juce::String& name, const PendingTake& take) const;
    // The diff entry a card's track (its index in song()) shows, or -1.
    int entryOfCardTrack (int index, const PendingTake& take) const;

    static int cardMode (const PendingTake& take);
    static int cardWidth (int chatWidth) { return chatWidth < 107 ? 60 : chatWidth - 46; }
    static int cardHeight (int chatWidth, bool showsRoll, bool automationChanged);
    // At most maxCardNotes notes, evenly spread over the list.
    static std::vector<SongNote> thinned (const std::vector<SongNote>& notes);

    const Song& song() const { return flowSong; }
    size_t liveCount() const { return live.size(); }
    const std::vector<FlowCard*>& allCards() const { return created; }
    FlowCard* liveCard (const juce::String& name) const;

private:
    // The take's tracks, then the tracks it removes (their notes all struck).
    Song flowSong;
    std::vector<int> flowEntries; // per flowSong track its diff entry, -1 none
    std::map<juce::String, FlowCard*> live;
    std::map<FlowCard*, int> heights;
    std::vector<FlowCard*> created;
};

} // namespace veskdaw
