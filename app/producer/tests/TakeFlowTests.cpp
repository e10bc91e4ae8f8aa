/*
 * Checks how the cards in the chat follow a take as it grows, shrinks and is decided. Each test
 * builds a song and a take, sets the state flags by hand and calls refresh; the flow then asks the
 * rig's hook for cards and drives them through the card interface. The fakes only record what they
 * were told, and the rig keeps every one, so a card can still be inspected after the flow has
 * frozen or forgotten it.
 */
#include "producer/TakeFlow.h"

#include <gtest/gtest.h>

using namespace veskdaw;

namespace
{
// In frozen, -1 means still live, 0 cleared and 1 kept. Only the first verdict sticks, so a later
// freeze cannot hide an earlier one.
struct FakeCard : FlowCard
{
    juce::String name;
    int index = -1, mode = 0, frozen = -1, height = 0, retargets = 0;
    bool marked = false;
    std::set<int> drops;
    void retarget (const Song&, int i, const TrackDiff* d, int m) override { index = i; marked = d != nullptr; mode = m; ++retargets; }
    void freeze (int v) override { if (frozen < 0) frozen = v; }
    void setDrops (const std::set<int>& d) override { drops = d; }
    void setCardHeight (int h) override { height = h; }
};

struct Rig
{
    std::vector<std::unique_ptr<FakeCard>> cards;
    TakeFlow flow;
    PendingTake take;
    Song current;

    Rig()
    {
        // The flow gets a bare pointer while the rig owns the card. Holding cards by unique_ptr
        // keeps those pointers valid when the vector grows. The hook captures this, so a rig must
        // stay where it was built.
        flow.createCard = [this] (const juce::String& n)
        {
            cards.push_back (std::make_unique<FakeCard>());
            cards.back()->name = n;
            return cards.back().get();
        };
    }
    // A take that adds one note to each of the first `changed` of `tracks` tracks.
    void setTake (int tracks, int changed)
    {
        // Only the songs and the diff are replaced; flags set on the take carry over to the next
        // call.
        current = {};
        Song t;
        for (int i = 0; i < tracks; ++i)
        {
            SongTrack tr;
            tr.name = "T" + juce::String (i);
            tr.notes.push_back ({});
            // The current song gets its copy before the extra note is added, and that note is the
            // whole difference.
            current.tracks.push_back (tr);
            if (i < changed)
                tr.notes.push_back ({ 4.0, 0.5, 64, 0.8, 1.0 });
            t.tracks.push_back (tr);
        }
        take.takeSong = t;
        take.takeDiff = diffSongs (current, t);
    }
    FakeCard* card (const juce::String& n)
    {
        for (auto& c : cards)
            if (c->name == n)
                return c.get();
        return nullptr;
    }
};
} // namespace

TEST (TakeFlow, AtMostSixLiveCardsFollowingTheTake)
{
    Rig r;
    r.setTake (8, 8);
    r.take.ghostShown = true;
    r.flow.refresh (r.take, 400);
    EXPECT_EQ (r.cards.size(), 6u);
    EXPECT_EQ (r.flow.liveCount(), 6u);
    EXPECT_EQ (r.card ("T6"), nullptr);
    EXPECT_EQ (r.card ("T0")->mode, 1);
    EXPECT_TRUE (r.card ("T0")->marked);

    // a later ghost without T5 freezes its card as cleared; the others stay live
    r.setTake (5, 5);
    // ghostShown is still true here, so mode 2 shows that a pending take wins over a ghost.
    r.take.takePending = true;
    r.flow.refresh (r.take, 400);
    EXPECT_EQ (r.card ("T5")->frozen, 0);
    EXPECT_EQ (r.card ("T0")->frozen, -1);
    EXPECT_EQ (r.card ("T0")->mode, 2);
    EXPECT_EQ (r.flow.liveCount(), 5u);
    EXPECT_EQ (r.cards.size(), 6u);

    // a track whose changes went away keeps its card without marks
    r.setTake (5, 4);
    r.flow.refresh (r.take, 400);
    EXPECT_FALSE (r.card ("T4")->marked);

    // KEEP freezes them as kept; a verdict in flight grows no new cards
    r.flow.freeze (1);
    r.take.decisionInFlight = true;
    r.flow.refresh (r.take, 400);
    EXPECT_EQ (r.cards.size(), 6u);
    EXPECT_EQ (r.card ("T0")->frozen, 1);
    EXPECT_EQ (r.flow.liveCount(), 0u);

    Rig idle; // nothing shown: no cards
    idle.setTake (3, 3);
    idle.flow.refresh (idle.take, 400);
    EXPECT_TRUE (idle.cards.empty());
}

TEST (TakeFlow, CardSizes)
{
    EXPECT_EQ (TakeFlow::cardWidth (100), 60);
    struct Case { int chat; bool roll, autos; int height; };
    // Widths 425 and 426 sit on either side of a step from 118 to 150. Without a roll, autos adds
    // 26: 46 becomes 72.
    const Case cases[] = { { 100, true, false, 118 }, { 425, true, false, 118 }, { 426, true, false, 150 },
                           { 606, true, false, 178 }, { 606, false, false, 46 }, { 606, false, true, 72 },
                           { 500, true, true, 176 } };
    for (const auto& c : cases)
        EXPECT_EQ (TakeFlow::cardHeight (c.chat, c.roll, c.autos), c.height) << c.chat;

    Rig r;
    r.setTake (1, 1);
    r.take.takePending = true;
    r.flow.refresh (r.take, 100);
    EXPECT_EQ (r.card ("T0")->height, 118);

    std::vector<SongNote> many (10000);
    for (size_t i = 0; i < many.size(); ++i)
        many[i].start = (double) i;
    // A last start above 9990 shows the notes are picked across the whole list, not cut off after
    // the first ones.
    const auto thin = TakeFlow::thinned (many);
    ASSERT_EQ (thin.size(), TakeFlow::maxCardNotes);
    EXPECT_EQ (thin.front().start, 0.0);
    EXPECT_GT (thin.back().start, 9990.0);
}

TEST (TakeFlow, HeldBackNotesMarkTheCard)
{
    Rig r;
    r.setTake (2, 2);
    r.take.takePending = true;
    r.flow.refresh (r.take, 400);
    // Drops hold positions in the track's added list, not keys: this key belongs to T1's only
    // added note, hence 0.
    const auto key = noteKey (r.take.takeDiff.tracks[1].added[0]);
    r.take.heldBackHunks["T1"] = { key };
    r.flow.refreshDrops (r.take);
    EXPECT_EQ (r.card ("T1")->drops, std::set<int> ({ 0 }));
    EXPECT_TRUE (r.card ("T0")->drops.empty());
    EXPECT_EQ (r.flow.diffIndexFor ("T1", r.take), 1);
    EXPECT_EQ (r.flow.diffIndexFor ("nope", r.take), -1);

    r.flow.forget (r.card ("T1"));
    EXPECT_EQ (r.flow.liveCard ("T1"), nullptr);
    EXPECT_EQ (r.flow.allCards().size(), 1u);
}
