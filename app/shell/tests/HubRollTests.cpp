// The piano roll in the window: opened from a lane, its edits handed to the
// song session, closed with Escape or its back button, and shown read-only on a
// take's track with its ghosts.

#include "HubFixture.h"
#include "shell/MainComponent.h"

#include <engine/model/Edit.h>
#include <pianoroll/NoteProps.h>
#include <song/SongFile.h>
#include <song/SongJson.h>

#include <gtest/gtest.h>

namespace
{
juce::MouseEvent mouse (juce::Component& c, juce::Point<int> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                        int clicks = 1)
{
    auto src = juce::Desktop::getInstance().getMainMouseSource();
    const auto t = juce::Time::getCurrentTime();
    return juce::MouseEvent (src, p.toFloat(), mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, t, p.toFloat(), t, clicks, false);
}

bool chatHas (MainComponent& hub, const juce::String& text)
{
    for (const auto& m : hub.getChat().messages())
        if (m.text.contains (text))
            return true;
    return false;
}

int trackNamed (const veskdaw::Song& s, const juce::String& name)
{
    for (int i = 0; i < (int) s.tracks.size(); ++i)
        if (s.tracks[(size_t) i].name == name)
            return i;
    return -1;
}

struct HubRoll : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;

    void SetUp() override { hub.setSize (1680, 1020); }

    // A take of the current song with one more bass note, as the producer
    // would write it, opened as the pending proposal.
    void proposeTake (int bass)
    {
        auto take = hub.getStore().song;
        take.tracks[(size_t) bass].notes.push_back ({ 2.0, 0.5, 40, 0.9, 1.0 });
        const auto name = "_prop_" + hub.getStore().songName;
        env.root.getChildFile ("songs").getChildFile (name + ".json").replaceWithText (veskdaw::songToJsonText (take));
        ASSERT_TRUE (hub.getReview().onProposal (name));
        ASSERT_TRUE (hub.isTakePending());
    }
};
} // namespace

TEST_F (HubRoll, LaneDoubleClickOpensAndClosingRebuildsWithoutASnapshot)
{
    const int bass = trackNamed (hub.getStore().song, "bass");
    ASSERT_GE (bass, 0);
    auto* lane = hub.getLane (bass);
    ASSERT_NE (lane, nullptr);
    // The header does not open the roll; the body does.
    lane->mouseDoubleClick (mouse (*lane, { 40, 20 }, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_FALSE (hub.isRollShown());
    lane->mouseDoubleClick (mouse (*lane, { 400, 20 }, juce::ModifierKeys::leftButtonModifier, 2));
    ASSERT_TRUE (hub.isRollShown());
    auto& roll = hub.getRoll();
    EXPECT_EQ (roll.track, bass);
    EXPECT_EQ (roll.song, &hub.getStore().song);
    EXPECT_FALSE (roll.readOnly);
    EXPECT_EQ (hub.getRollBackButton().getButtonText(), "< bass");
    EXPECT_FALSE (lane->isVisible());
    EXPECT_FALSE (roll.getBounds().isEmpty());

    // Looking is not editing: the redo history survives and nothing is stacked.
    EXPECT_FALSE (hub.getStore().history.canUndo());
    auto* editBefore = hub.getEdit();
    hub.getRollBackButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FALSE (hub.isRollShown());
    EXPECT_FALSE (hub.getStore().history.canUndo());
    EXPECT_NE (hub.getEdit(), editBefore); // the engine was rebuilt from the song
    ASSERT_NE (hub.getLane (bass), nullptr);
    EXPECT_TRUE (hub.getLane (bass)->isVisible());

    // An audio lane has no notes to edit: its double click opens nothing.
    hub.getStore().song.tracks[(size_t) bass].source.kind = "audio";
    hub.rebuildLanes();
    auto* audioLane = hub.getLane (bass);
    audioLane->mouseDoubleClick (mouse (*audioLane, { 400, 20 }, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_FALSE (hub.isRollShown());
}

TEST_F (HubRoll, AnEditSnapshotsOnceAndClosingSavesIt)
{
    const int bass = trackNamed (hub.getStore().song, "bass");
    const auto notesBefore = hub.getStore().song.tracks[(size_t) bass].notes.size();
    hub.openRoll (bass, false);
    auto& roll = hub.getRoll();
    // Place a note on empty grid: a click at the far right of the top row.
    roll.scrollY = 0;
    const auto grid = roll.gridArea();
    const juce::Point<int> p { grid.getRight() - 3, grid.getY() + 2 };
    roll.mouseDown (mouse (roll, p));
    roll.mouseUp (mouse (roll, p));
    ASSERT_EQ (hub.getStore().song.tracks[(size_t) bass].notes.size(), notesBefore + 1);
    EXPECT_TRUE (hub.getStore().history.canUndo());
    EXPECT_GT (hub.getStore().autosaveCountdown, 0);

    // Escape: first the roll clears its selection, then the window closes the roll.
    ASSERT_FALSE (roll.selection.empty());
    const juce::KeyPress escape (juce::KeyPress::escapeKey);
    EXPECT_TRUE (roll.keyPressed (escape));
    EXPECT_TRUE (roll.selection.empty());
    EXPECT_FALSE (roll.keyPressed (escape));
    EXPECT_TRUE (hub.keyPressed (escape));
    EXPECT_FALSE (hub.isRollShown());
    veskdaw::Song saved;
    ASSERT_TRUE (veskdaw::parseSong (hub.getStore().songFile, saved));
    EXPECT_EQ (saved.tracks[(size_t) bass].notes.size(), notesBefore + 1);

    // Undo takes the note back.
    hub.undo();
    EXPECT_EQ (hub.getStore().song.tracks[(size_t) bass].notes.size(), notesBefore);
}

TEST_F (HubRoll, ADragHandedToTheSessionIsOneUndoStep)
{
    const int bass = trackNamed (hub.getStore().song, "bass");
    ASSERT_GE (bass, 0);
    auto notes = [&]() -> std::vector<veskdaw::SongNote>& { return hub.getStore().song.tracks[(size_t) bass].notes; };
    const auto before = notes().size();
    hub.openRoll (bass, false);
    auto& roll = hub.getRoll();
    roll.scrollY = 0;
    const auto grid = roll.gridArea();
    // Place a note at the top row's left and drag it right in three moves.
    const juce::Point<int> from { grid.getX() + 30, grid.getY() + 2 };
    const auto depth = hub.getStore().history.undoStack.size();
    roll.mouseDown (mouse (roll, from));
    for (int dx : { 40, 80, 120 })
        roll.mouseDrag (mouse (roll, from.translated (dx, 0)));
    roll.mouseUp (mouse (roll, from.translated (120, 0)));
    ASSERT_EQ (notes().size(), before + 1);
    const auto placed = roll.selection;
    ASSERT_EQ (placed.size(), 1u);
    EXPECT_GT (notes()[*placed.begin()].start, roll.beatOfX (from.x) + 1.0) << "the note followed the drag";
    EXPECT_EQ (hub.getStore().history.undoStack.size(), depth + 1) << "one undo step for the placing and the drag";
    EXPECT_GT (hub.getStore().autosaveCountdown, 0);
    EXPECT_FALSE (roll.readOnly);

    hub.undo();
    EXPECT_EQ (notes().size(), before);
    EXPECT_EQ (hub.getStore().history.undoStack.size(), depth);
}

TEST_F (HubRoll, AnEditOfALiveRollWhileATakeWaitsIsRefusedAndHoldsTheRoll)
{
    const int bass = trackNamed (hub.getStore().song, "bass");
    proposeTake (bass);
    // Forced open on the live track, as an ask's context may open it.
    hub.openRoll (bass, true);
    auto& roll = hub.getRoll();
    ASSERT_EQ (roll.song, &hub.getStore().song);
    ASSERT_FALSE (roll.readOnly);
    const auto before = veskdaw::songToJsonText (hub.getStore().song);
    roll.scrollY = 0;
    const auto grid = roll.gridArea();
    const juce::Point<int> p { grid.getRight() - 3, grid.getY() + 2 };
    roll.mouseDown (mouse (roll, p));
    roll.mouseDrag (mouse (roll, p.translated (-40, 0)));
    roll.mouseUp (mouse (roll, p.translated (-40, 0)));
    EXPECT_EQ (veskdaw::songToJsonText (hub.getStore().song), before);
    EXPECT_FALSE (hub.getStore().history.canUndo());
    EXPECT_EQ (hub.getStatusText(), veskdaw::SongSession::resolveFirst);
    EXPECT_TRUE (roll.readOnly) << "the roll holds until the take is gone";

    hub.getReview().clearProposal();
    EXPECT_FALSE (roll.readOnly);
}

TEST_F (HubRoll, OperationsFromTheRollAreOneUndoStepEach)
{
    const int bass = trackNamed (hub.getStore().song, "bass");
    ASSERT_GE (bass, 0);
    auto notes = [&]() -> std::vector<veskdaw::SongNote>& { return hub.getStore().song.tracks[(size_t) bass].notes; };
    notes() = { { 0.1, 0.5, 40, 0.8, 1.0 }, { 1.13, 0.5, 43, 0.8, 1.0 } };
    hub.openRoll (bass, false);
    auto& roll = hub.getRoll();
    roll.selection = { 0, 1 };

    // A gesture of the roll's own (Up), then legato (ctrl+L), then quantize (Q).
    ASSERT_TRUE (roll.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    ASSERT_TRUE (roll.keyPressed (juce::KeyPress ('l', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_NEAR (notes()[0].len, 1.03, 1e-9);
    ASSERT_TRUE (roll.keyPressed (juce::KeyPress ('q', juce::ModifierKeys(), 'q')));
    EXPECT_DOUBLE_EQ (notes()[0].start, 0.0);
    EXPECT_DOUBLE_EQ (notes()[1].start, 1.25);
    EXPECT_GT (hub.getStore().autosaveCountdown, 0);

    // Each undo takes back exactly one of them, the latest first.
    hub.undo();
    EXPECT_DOUBLE_EQ (notes()[0].start, 0.1);
    EXPECT_DOUBLE_EQ (notes()[1].start, 1.13);
    EXPECT_NEAR (notes()[0].len, 1.03, 1e-9);
    hub.undo();
    EXPECT_DOUBLE_EQ (notes()[0].len, 0.5);
    EXPECT_EQ (notes()[0].pitch, 41);
    hub.undo();
    EXPECT_EQ (notes()[0].pitch, 40);
    EXPECT_FALSE (hub.getStore().history.canUndo());

    // After the undo the roll edits on as a fresh step.
    ASSERT_TRUE (roll.keyPressed (juce::KeyPress ('l', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_TRUE (hub.getStore().history.canUndo());
    hub.undo();
    EXPECT_DOUBLE_EQ (notes()[0].len, 0.5);
}

TEST_F (HubRoll, ATypedPitchNameSetsTheSelectedNotes)
{
    const int bass = trackNamed (hub.getStore().song, "bass");
    ASSERT_GE (bass, 0);
    auto pitches = [&] {
        std::vector<int> p;
        for (const auto& n : hub.getStore().song.tracks[(size_t) bass].notes)
            p.push_back (n.pitch);
        return p;
    };
    hub.getStore().song.tracks[(size_t) bass].notes = { { 0.0, 1.0, 40, 0.8, 1.0 }, { 1.0, 1.0, 43, 0.8, 1.0 },
                                                        { 2.0, 1.0, 45, 0.8, 1.0 } };
    hub.openRoll (bass, false);
    auto& roll = hub.getRoll();
    roll.selection = { 0, 2 };

    ASSERT_TRUE (roll.onPropEdit);
    roll.onPropEdit (0);
    auto* editor = dynamic_cast<veskdaw::NotePropEditor*> (roll.propEditor.get());
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (editor->isVisible());
    EXPECT_EQ (editor->getText(), ""); // the selected pitches differ
    editor->setText ("D#4");
    editor->returnKey();
    EXPECT_EQ (pitches(), std::vector<int> ({ 63, 43, 63 }));
    EXPECT_FALSE (editor->isVisible());
    EXPECT_EQ (roll.propKind, -1);

    // Reopened it shows the shared name; a text that is no pitch changes nothing.
    roll.onPropEdit (0);
    EXPECT_EQ (editor->getText(), "D#4");
    editor->setText ("H4");
    editor->returnKey();
    EXPECT_EQ (pitches(), std::vector<int> ({ 63, 43, 63 }));

    hub.undo();
    EXPECT_EQ (pitches(), std::vector<int> ({ 40, 43, 45 }));
    EXPECT_FALSE (hub.getStore().history.canUndo());
}

TEST_F (HubRoll, MixerGivesWayToTheRollAndSwitchingViewsClosesIt)
{
    hub.setView (1);
    hub.openRoll (0, false);
    EXPECT_TRUE (hub.isRollShown());
    EXPECT_EQ (hub.currentView(), 0);
    hub.setView (2);
    EXPECT_FALSE (hub.isRollShown());
    EXPECT_EQ (hub.currentView(), 2);

    // The arrangement view closes the roll too.
    hub.openRoll (0, false);
    ASSERT_TRUE (hub.isRollShown());
    hub.setView (0);
    EXPECT_FALSE (hub.isRollShown());
    EXPECT_EQ (hub.currentView(), 0);
}

TEST_F (HubRoll, TheGhostGlassNeverLiesOverAnOpenRoll)
{
    const int bass = trackNamed (hub.getStore().song, "bass");
    proposeTake (bass);
    hub.resized();
    EXPECT_FALSE (hub.getArrangement().ghostGlass.panes.empty());
    hub.openGhostRoll (bass);
    ASSERT_TRUE (hub.isRollShown());
    EXPECT_TRUE (hub.getArrangement().ghostGlass.panes.empty());
    hub.closeRoll();
    EXPECT_FALSE (hub.getArrangement().ghostGlass.panes.empty());
}

TEST_F (HubRoll, PendingTakeRefusesEditingButShowsTheTakeCopy)
{
    const int bass = trackNamed (hub.getStore().song, "bass");
    proposeTake (bass);
    // The track's own roll shows the take's version of it, read only.
    hub.openRoll (bass, false);
    ASSERT_TRUE (hub.isRollShown());
    EXPECT_TRUE (hub.getRoll().readOnly);
    EXPECT_EQ (hub.getRollBackButton().getButtonText(), "< bass (take)");
    hub.closeRoll();

    hub.openGhostRoll (bass);
    ASSERT_TRUE (hub.isRollShown());
    auto& roll = hub.getRoll();
    EXPECT_TRUE (roll.readOnly);
    EXPECT_EQ (hub.getRollBackButton().getButtonText(), "< bass (take)");
    ASSERT_NE (roll.ghostDiff, nullptr);
    ASSERT_EQ (roll.ghostDiff->added.size(), 1u);
    EXPECT_FALSE (hub.getStore().history.canUndo());

    // Toggling the ghost holds its hunk back; the roll marks it at once.
    ASSERT_TRUE (roll.onGhostToggle);
    roll.onGhostToggle (0);
    EXPECT_EQ (roll.droppedGhosts, std::set<unsigned> ({ 0 }));
    EXPECT_EQ (hub.getReview().take().heldBackHunks.count ("bass"), 1u);
    roll.onGhostToggle (0);
    EXPECT_TRUE (roll.droppedGhosts.empty());

    // Out-of-range take tracks open nothing.
    hub.closeRoll();
    hub.openGhostRoll (99);
    EXPECT_FALSE (hub.isRollShown());
}

TEST_F (HubRoll, ClosingTheTakeRollDuringAnAuditionKeepsTheTakePlaying)
{
    const int bass = trackNamed (hub.getStore().song, "bass");
    proposeTake (bass);
    hub.getReview().toggleAudition();
    ASSERT_TRUE (hub.getReview().take().auditionTake);
    hub.openGhostRoll (bass);
    ASSERT_TRUE (hub.isRollShown());
    auto* auditioned = hub.getEdit();
    ASSERT_NE (auditioned, nullptr);
    const auto tracksPlayed = auditioned->getTracks().size();
    hub.closeRoll();
    EXPECT_FALSE (hub.isRollShown());
    // The engine still holds the take's Edit, not one rebuilt from the live song.
    EXPECT_EQ (hub.getEdit(), auditioned);
    EXPECT_EQ (hub.getEdit()->getTracks().size(), tracksPlayed);
}

TEST_F (HubRoll, ClearingTheTakeClosesItsReadOnlyRoll)
{
    const int bass = trackNamed (hub.getStore().song, "bass");
    proposeTake (bass);
    hub.openGhostRoll (bass);
    ASSERT_TRUE (hub.isRollShown());
    hub.getReview().clearProposal();
    EXPECT_FALSE (hub.isRollShown());
    EXPECT_EQ (hub.getRoll().ghostDiff, nullptr);
}

//==============================================================================
// With the real stand-in producer: a hunk held back from the take in the
// roll stays out of the kept song.
TEST (HubRollRoad, AHunkHeldBackInTheRollStaysOutOfTheKeptSong)
{
    juce::ScopedJuceInitialiser_GUI gui;
    StandInPayload env;
    MainComponent hub;
    hub.setSize (1680, 1020);
    hub.getSidecar().restart();
    hub.setPromptText ("add a melody");
    hub.sendPrompt();
    ASSERT_TRUE (pumpUntil ([&] { return hub.isTakePending(); }, 60000)) << "no take arrived";
    ASSERT_TRUE (pumpUntil ([&] { return ! hub.isAgentBusy(); }, 30000));

    // The first take track that adds notes, opened read-only.
    const auto& diff = hub.getReview().take().takeDiff;
    int index = -1;
    for (int i = 0; i < (int) diff.tracks.size() && i < (int) hub.getTake().tracks.size(); ++i)
        if (diff.tracks[(size_t) i].added.size() >= 2)
        {
            index = i;
            break;
        }
    ASSERT_GE (index, 0) << "the take adds no notes";
    const auto name = hub.getTake().tracks[(size_t) index].name;
    hub.openGhostRoll (index);
    auto& roll = hub.getRoll();
    ASSERT_TRUE (hub.isRollShown());
    ASSERT_NE (roll.ghostDiff, nullptr);
    const auto dropped = noteKey (roll.ghostDiff->added[0]);
    const auto kept = noteKey (roll.ghostDiff->added[1]);
    ASSERT_NE (dropped, kept);
    roll.onGhostToggle (0);
    EXPECT_EQ (roll.droppedGhosts, std::set<unsigned> ({ 0 }));

    hub.decideProposal (true);
    ASSERT_TRUE (pumpUntil ([&] { return ! hub.isTakePending(); }, 30000)) << "the producer never answered the KEEP";
    EXPECT_FALSE (hub.isRollShown()); // the take copy closed with the take
    const int t = trackNamed (hub.getStore().song, name);
    ASSERT_GE (t, 0) << "the kept song lost the take's track " << name;
    juce::StringArray keys;
    for (const auto& n : hub.getStore().song.tracks[(size_t) t].notes)
        keys.add (noteKey (n));
    EXPECT_FALSE (keys.contains (dropped));
    EXPECT_TRUE (keys.contains (kept));
}

TEST_F (HubRoll, ATakeArrivingHoldsAnOpenRollUntilItGoes)
{
    const int bass = trackNamed (hub.getStore().song, "bass");
    hub.openRoll (bass, false);
    auto& roll = hub.getRoll();
    ASSERT_FALSE (roll.readOnly);
    proposeTake (bass);
    // KEEP would discard edits made now: the roll only shows the take's ghosts.
    EXPECT_TRUE (roll.readOnly);
    EXPECT_TRUE (hub.isRollShown());
    EXPECT_NE (roll.ghostDiff, nullptr);
    EXPECT_TRUE (chatHas (hub, veskdaw::SongSession::resolveFirst));
    const auto notes = hub.getStore().song.tracks[(size_t) bass].notes.size();
    const auto grid = roll.gridArea();
    const juce::Point<int> p { grid.getRight() - 3, grid.getY() + 2 };
    roll.mouseDown (mouse (roll, p));
    roll.mouseUp (mouse (roll, p));
    EXPECT_EQ (hub.getStore().song.tracks[(size_t) bass].notes.size(), notes);

    hub.getReview().clearProposal();
    EXPECT_TRUE (hub.isRollShown());
    EXPECT_FALSE (roll.readOnly);
    EXPECT_EQ (roll.ghostDiff, nullptr);
}
