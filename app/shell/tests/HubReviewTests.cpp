// The take review in the window: the deck makes room for the items bar,
// tracks the take removes show as removed, the status line and the tempo
// display follow the review.

#include "HubFixture.h"
#include "shell/MainComponent.h"

#include <pianoroll/MidiCard.h>
#include <shell/ShellText.h>
#include <song/SongJson.h>

#include <gtest/gtest.h>

namespace
{
struct HubReview : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;

    void SetUp() override { hub.setSize (1680, 1020); }

    veskdaw::Song song() { return hub.getStore().song; }

    void propose (const veskdaw::Song& take)
    {
        const auto name = "_prop_" + hub.getStore().songName;
        env.root.getChildFile ("songs").getChildFile (name + ".json").replaceWithText (veskdaw::songToJsonText (take));
        ASSERT_TRUE (hub.getReview().onProposal (name));
    }

    // A take that changes the first `items` tracks (one note more each).
    veskdaw::Song takeChanging (int items)
    {
        auto t = song();
        for (int i = 0; i < items; ++i)
            t.tracks[(size_t) i].notes.push_back ({ 30.0 + i, 0.5, 50 + i, 0.8, 1.0 });
        return t;
    }
};
} // namespace

TEST_F (HubReview, TheDeckMakesRoomForTheItemsBar)
{
    ASSERT_GE (song().tracks.size(), 3u);
    const auto& deck = hub.getDeck();
    const auto& bar = deck.getItemsBar();

    for (bool streamedFirst : { false, true })
        for (int items : { 1, 3 })
        {
            SCOPED_TRACE (juce::String (streamedFirst ? "after ghosts, " : "directly, ") + juce::String (items) + " items");
            const auto take = takeChanging (items);
            if (streamedFirst)
            {
                hub.getReview().onGhost (takeChanging (1));
                hub.getReview().onGhost (take);
                EXPECT_EQ (deck.getHeight(), 44);
                EXPECT_FALSE (bar.isVisible());
            }
            propose (take);
            EXPECT_EQ (bar.isVisible(), items > 1);
            EXPECT_EQ (deck.getHeight(), items > 1 ? 66 : 44);
            if (items > 1)
            {
                EXPECT_GT (bar.getHeight(), 10);
                EXPECT_TRUE (deck.getLocalBounds().contains (bar.getBounds()));
            }
            hub.getReview().decideProposal (false, {});
            EXPECT_FALSE (bar.isVisible());
        }
}

TEST_F (HubReview, ATakeThatRemovesTracksShowsThemRemoved)
{
    const auto current = song();
    ASSERT_GE (current.tracks.size(), 3u);
    auto take = current;
    take.tracks.erase (take.tracks.begin()); // the first track goes
    propose (take);

    // The first lane is the removed track with its own notes struck, the
    // second keeps its own (unchanged) track: no ghosts from a shifted index.
    auto* gone = hub.getLane (0);
    ASSERT_NE (gone, nullptr);
    ASSERT_NE (gone->diff, nullptr);
    EXPECT_TRUE (gone->diff->isRemoved());
    EXPECT_EQ (gone->diff->removed.size(), current.tracks[0].notes.size());
    EXPECT_TRUE (gone->diff->changes.contains ("REMOVED TRACK: " + current.tracks[0].name));
    auto* kept = hub.getLane (1);
    ASSERT_NE (kept, nullptr);
    EXPECT_TRUE (kept->diff == nullptr || ! kept->diff->hasChanges());

    // its card is the removed track's, under its own name
    const auto* card = hub.getTakeFlow().liveCard (current.tracks[0].name);
    ASSERT_NE (card, nullptr);
    const auto* midi = dynamic_cast<const veskdaw::MidiCard*> (card);
    ASSERT_NE (midi, nullptr);
    EXPECT_EQ (midi->removedNotes(), (int) current.tracks[0].notes.size());
    EXPECT_EQ (midi->addedNotes(), 0);

    // dropping the item keeps the track: no marks on its lane, the card says so
    hub.getReview().toggleItem (0);
    EXPECT_EQ (hub.getLane (0)->diff, nullptr);
    EXPECT_TRUE (midi->isItemDropped());
    hub.getReview().decideProposal (true, {});
    EXPECT_EQ (midi->getFrozen(), 3) << "frozen as passed, not kept";
}

TEST_F (HubReview, StatusAndTempoFollowTheReview)
{
    auto take = takeChanging (1);
    take.bpm = song().bpm + 8;
    propose (take);
    EXPECT_TRUE (hub.getStatusText().startsWith ("take pending on"));
    const auto own = hub.getBpmText();
    hub.getReview().toggleAudition();
    EXPECT_EQ (hub.getBpmText(), veskdaw::bpmLabelText (take.bpm));
    hub.getReview().toggleAudition();
    EXPECT_EQ (hub.getBpmText(), own);

    hub.getReview().decideProposal (false, {});
    EXPECT_EQ (hub.getStatusText(), "");

    propose (take);
    hub.setView (1); // another view: the review's line does not follow
    EXPECT_EQ (hub.getStatusText(), "");
    hub.setView (0);
}
