// The take's note cards on a song session: the cards go into the chat the
// window gives them (none when the chat takes none), a card's hunk toggle
// holds the note back in the session's pending take, and a card's track
// opens in the roll as the song's own track or, for a track only the take
// has, as the take's.

#include "pianoroll/TakeCards.h"

#include <session/tests/SessionFixture.h>

#include <gtest/gtest.h>

using namespace veskdaw;

namespace
{
struct CardsRig : sessiontest::SessionRig, TakeCards::Window
{
    std::vector<std::unique_ptr<juce::Component>> chat;
    bool chatTakesCards = true;
    std::vector<int> songTracks, takeTracks;
    TakeCards cards { session, *this };

    juce::Component* addCard (std::unique_ptr<juce::Component> card, int) override
    {
        if (! chatTakesCards)
            return nullptr;
        chat.push_back (std::move (card));
        return chat.back().get();
    }
    void setCardHeight (juce::Component*, int) override {}
    void openTrack (int track) override { songTracks.push_back (track); }
    void openTakeTrack (int track) override { takeTracks.push_back (track); }

    MidiCard* card (const juce::String& track) { return dynamic_cast<MidiCard*> (cards.flow.liveCard (track)); }
    int cardTrack (const juce::String& name) const
    {
        const auto& tracks = cards.flow.song().tracks;
        for (size_t i = 0; i < tracks.size(); ++i)
            if (tracks[i].name == name)
                return (int) i;
        return -1;
    }
};
} // namespace

TEST (TakeCards, TheTakesCardsLiveInTheChatAndOpenTheirTrackInTheRoll)
{
    CardsRig rig;
    rig.propose();
    rig.cards.refresh (400, &rig.session.store.song);
    ASSERT_NE (rig.card ("Bass"), nullptr);
    ASSERT_NE (rig.card ("Pad"), nullptr);
    EXPECT_EQ (rig.chat.size(), rig.cards.flow.liveCount());

    // The bass card's new note held back, then taken again.
    const auto& held = rig.review().take().heldBackHunks;
    rig.card ("Bass")->onNoteHunk ("Bass", 0);
    ASSERT_EQ (held.count ("Bass"), 1u);
    EXPECT_EQ (held.at ("Bass").size(), 1u);
    rig.card ("Bass")->onNoteHunk ("Bass", 0);
    EXPECT_TRUE (held.count ("Bass") == 0 || held.at ("Bass").empty());

    // The bass is the song's second track; the pad only the take has (its fourth).
    ASSERT_GE (rig.cardTrack ("Bass"), 0);
    ASSERT_GE (rig.cardTrack ("Pad"), 0);
    rig.cards.openCardTrack (rig.cardTrack ("Bass"));
    rig.cards.openCardTrack (rig.cardTrack ("Pad"));
    rig.cards.openCardTrack (-1);
    EXPECT_EQ (rig.songTracks, std::vector<int> { 1 });
    EXPECT_EQ (rig.takeTracks, std::vector<int> { 3 });
}

TEST (TakeCards, AChatThatTakesNoCardGetsNone)
{
    CardsRig rig;
    rig.chatTakesCards = false;
    rig.propose();
    rig.cards.refresh (400, &rig.session.store.song);
    EXPECT_TRUE (rig.chat.empty());
    EXPECT_EQ (rig.cards.flow.liveCount(), 0u);
}
