/*
 * Tests the live view through a whole main window: the slot grid, the pads, scene launches and
 * crate loops dropped onto cells. Actions go in through the window's docks, and the results are
 * read from the store's song, the saved file and the engine's Edit, so one step is checked in
 * several places. Grid cells have launch handles only once the song has slots and the engine is
 * rebuilt, so the first test seeds both. The reference to the store's song is kept across edits
 * and undos and has to show each change.
 */
#include "HubFixture.h"
#include "shell/MainComponent.h"

#include <engine/model/Edit.h>
#include <engine/live/Launcher.h>
#include <producer/AskContext.h>
#include <song/SongFile.h>
#include <song/SongJson.h>

#include <gtest/gtest.h>

namespace
{
// The demo song with a two-slot loop on its first track, engine rebuilt.
void addSlots (MainComponent& hub)
{
    auto& song = hub.getStore().song;
    ASSERT_FALSE (song.tracks.empty());
    song.tracks[0].slots.resize (2);
    for (auto& s : song.tracks[0].slots)
    {
        s.present = true;
        s.lengthBeats = 4;
        s.notes = { veskdaw::SongNote() };
    }
    hub.saveNow();
    // Without the rebuild the grid would have no launch handle for the new slots, and the test
    // asks for the one at (0, 1).
    hub.rebuildEngine (song);
}
} // namespace

TEST (HubLive, TheLiveViewShowsTheGridAndPadsAndItsEditsUndoAndSave)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setSize (1680, 1020);
    addSlots (hub);
    auto& grid = hub.getLiveDock().grid;
    auto& pads = hub.getLiveDock().pads;
    EXPECT_FALSE (grid.isVisible());
    hub.setView (2);
    EXPECT_TRUE (grid.isVisible());
    EXPECT_TRUE (pads.isVisible());
    EXPECT_FALSE (grid.getBounds().isEmpty());
    // The slack of 10 lets the pads' bottom edge reach up to nine pixels past the grid's top.
    EXPECT_LT (pads.getBottom(), grid.getY() + 10) << "the pads sit above the grid";
    ASSERT_NE (hub.getLane (0), nullptr);
    EXPECT_FALSE (hub.getLane (0)->isVisible());
    EXPECT_EQ (pads.onPadCount(), 4);
    EXPECT_EQ (pads.onPadLabel (1), "Scene 2");

    auto& song = hub.getStore().song;
    grid.setFollow (0, 1, "any");
    veskdaw::Song saved;
    ASSERT_TRUE (veskdaw::parseSong (hub.getStore().songFile, saved));
    EXPECT_EQ (saved.tracks[0].slots[1].follow, "any") << "a grid edit is saved at once";
    ASSERT_NE (grid.handleFor (0, 1), nullptr) << "the engine was rebuilt with the slots";
    hub.undo();
    EXPECT_TRUE (song.tracks[0].slots[1].follow.isEmpty()) << "one undo gives back the state before the edit";

    // the pads launch scenes through the grid
    pads.onPad (1);
    EXPECT_EQ (grid.lastScene, 1);
    EXPECT_EQ (pads.onActivePad(), 1);
    ASSERT_NE (hub.getEdit(), nullptr);
    EXPECT_TRUE (hub.getEdit()->getTransport().isPlaying()) << "a launch starts the transport";

    // number keys launch scenes while the live view shows
    EXPECT_TRUE (hub.keyPressed (juce::KeyPress ('1', juce::ModifierKeys(), '1')));
    EXPECT_EQ (grid.lastScene, 0);
    pads.onPad (1);

    // an edit while that plays keeps it playing on the rebuilt Edit
    auto* before = hub.getEdit();
    grid.setFollow (0, 0, "next");
    EXPECT_NE (hub.getEdit(), before);
    EXPECT_TRUE (hub.getEdit()->getTransport().isPlaying());
    // Scene 1 was launched last, so its cell has to be queued again on the new Edit's own handle.
    EXPECT_EQ (grid.handleFor (0, 1)->getQueuedStatus(), engine::LaunchHandle::QueueState::playQueued);

    // the producer point goes into an ask's context
    grid.togglePoint (0, 1);
    veskdaw::AskContext ctx;
    hub.addLiveContext (ctx);
    EXPECT_EQ (ctx.slotTrack, 0);
    EXPECT_EQ (ctx.slotScene, 1);

    // the snapshot mode's live view
    hub.snapSetView ("live");
    EXPECT_EQ (grid.forcedTrack, 0);
    EXPECT_DOUBLE_EQ (grid.forcedProgress, 0.62);
    // The earlier undo had emptied this field, so the value comes from the snapshot view, which
    // writes into the song.
    EXPECT_EQ (song.tracks[0].slots[1].follow, "any");
    EXPECT_DOUBLE_EQ (song.tracks[0].slots[1].followChance, 0.5);
}

TEST (HubLive, CrateLoopsDropOntoCellsFromTheCrateFolderOnly)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setSize (1680, 1020);
    veskdaw::Song loop;
    loop.lengthBars = 2;
    veskdaw::SongTrack t;
    t.name = "drums";
    t.notes = { veskdaw::SongNote(), veskdaw::SongNote() };
    loop.tracks = { t };
    const auto crate = env.root.getChildFile ("songs/crate");
    crate.createDirectory();
    ASSERT_TRUE (crate.getChildFile ("loop_a.json").replaceWithText (veskdaw::songToJsonText (loop)));
    env.root.getChildFile ("songs/outside.json").replaceWithText (veskdaw::songToJsonText (loop));

    auto& song = hub.getStore().song;
    const auto untouched = song.tracks[0].slots.size();
    // This file exists one level above the crate, so its refusal cannot be put down to a file that
    // is not there.
    hub.getLiveDock().drop (0, 5, "CRATE", "../outside");
    hub.getLiveDock().drop (0, 5, "CRATE", "missing");
    EXPECT_EQ (song.tracks[0].slots.size(), untouched);

    hub.getLiveDock().drop (0, 5, "CRATE", "loop_a");
    ASSERT_EQ (song.tracks[0].slots.size(), 6u);
    EXPECT_TRUE (song.tracks[0].slots[5].present);
    // Two bars of four beats give 2 * 4 = 8 beats. Cell 5 also needs six entries, so slots and
    // scenes both grow to six.
    EXPECT_DOUBLE_EQ (song.tracks[0].slots[5].lengthBeats, 8.0);
    EXPECT_EQ (song.tracks[0].slots[5].notes.size(), 2u);
    EXPECT_EQ (song.scenes.size(), 6);
    hub.undo();
    EXPECT_EQ (song.tracks[0].slots.size(), untouched);
}
