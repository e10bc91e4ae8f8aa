// The library group on a song session with an offline engine: the rails'
// items land on the session's pointed track, a new track is picked, dropped
// notes become the session's selection, a loop kept from the lab's cards
// shows on the rail and goes from there to the window's play button, stop
// and clip grid.

#include "LibraryGroup.h"

#include <browser/tests/DropWindowFake.h>
#include <session/tests/SessionFixture.h>

using namespace veskdaw;

namespace
{
struct GroupRig : sessiontest::SessionRig, LibraryGroup::Window
{
    ProducerSession producer { session, {} };
    juce::StringArray errors;
    std::vector<int> picked;
    int joins = 0, stops = 0, plays = 0, liveGrids = 0;
    droptest::DropWindowFake drops;
    std::unique_ptr<LibraryGroup> group;

    GroupRig() { group = std::make_unique<LibraryGroup> (session, producer, &eng, tmp.dir, songs, *this, drops); }

    // The group's window: the errors, the picks, the joined imports and the
    // loops' stops, plays and clip grids recorded.
    void error (const juce::String& t) override { errors.add (t); }
    void later (int, std::function<void()> fn) override { fn(); }
    void relayout() override {}
    void selectTrack (int t) override { picked.push_back (t); }
    void pointedChanged() override {}
    void merged() override { ++joins; }
    // The window's common stop ends a loop's audition.
    void stopPlayback() override
    {
        ++stops;
        group->lab.afterStop();
    }
    void loopPlaying() override { ++plays; }
    void showLiveGrid() override { ++liveGrids; }
    void labChanged (bool) override {}
    void exported (const juce::File&, const juce::String&) override {}

    bool openSong (const juce::File&) override { return false; }

    const Song& song() const { return session.store.song; }
};

juce::File writeMidi (const juce::File& file, int notes)
{
    juce::MidiMessageSequence seq;
    for (int i = 0; i < notes; ++i)
    {
        seq.addEvent (juce::MidiMessage::noteOn (1, 60 + i, (juce::uint8) 100), i * 480.0);
        seq.addEvent (juce::MidiMessage::noteOff (1, 60 + i), i * 480.0 + 240.0);
    }
    seq.updateMatchedPairs();
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (480);
    midi.addTrack (seq);
    juce::FileOutputStream out (file);
    EXPECT_TRUE (out.openedOk());
    midi.writeTo (out);
    return file;
}
} // namespace

TEST (LibraryGroup, RailItemsLandOnTheSessionsPointedTrackAndANewTrackIsPicked)
{
    GroupRig rig;
    auto& rail = rig.group->library.panels.rail;
    const auto tracks = rig.song().tracks.size();
    ASSERT_GE (tracks, 2u);

    // No pointed track: nothing changes, the status line says why.
    rig.session.selection.primary = -1;
    const auto before = rig.songText();
    rail.onActivate ("KITS", "909");
    EXPECT_EQ (rig.songText(), before);
    EXPECT_FALSE (rig.statuses.isEmpty());

    // The session's pointed track takes the kit.
    rig.session.selection.primary = 1;
    rail.onActivate ("KITS", "909");
    EXPECT_EQ (rig.song().tracks[1].source.id, "909");
    EXPECT_NE (rig.songText(), before);

    // "Add as new track" makes one and picks it.
    rail.onAddNew ("KITS", "808");
    ASSERT_EQ (rig.song().tracks.size(), tracks + 1);
    EXPECT_EQ (rig.picked, std::vector<int> ({ (int) tracks }));
}

TEST (LibraryGroup, DroppedNotesBecomeTheSessionsSelection)
{
    GroupRig rig;
    const auto mid = writeMidi (rig.tmp.dir.getChildFile ("riff.mid"), 3);
    const auto notesBefore = rig.song().tracks[0].notes.size();

    rig.group->drops.routeDroppedFile (mid, 0, 0.0);

    ASSERT_EQ (rig.song().tracks[0].notes.size(), notesBefore + 3);
    const auto& sel = rig.session.selection;
    ASSERT_EQ (sel.notes.size(), 1u);
    ASSERT_EQ (sel.notes.count (0), 1u);
    EXPECT_EQ (sel.notes.at (0).size(), 3u);
    EXPECT_TRUE (sel.clips.empty());
    EXPECT_EQ (rig.drops.landedNotes, 1);
    EXPECT_EQ (rig.drops.landedAudio, 0);
}

TEST (LibraryGroup, ALoopKeptFromTheLabShowsOnTheRailAndPlaysAndGoesToSlotsFromThere)
{
    GroupRig rig;
    auto& loops = rig.group->lab.session;
    loops.attachPlayback = false;
    Song loop;
    loop.lengthBars = 2;
    SongTrack drums;
    drums.name = "drums";
    drums.notes = { sessiontest::note (0, 36), sessiontest::note (4, 36) };
    loop.tracks = { drums };
    sessiontest::writeSong (rig.songs.getChildFile ("_loop_a.json"), loop);

    // A card auditioned: the play button reads "Stop"; kept: the rail's crate shelf lists it.
    loops.setLoops (juce::StringArray ({ "_loop_a" }));
    ASSERT_TRUE (loops.auditionLoop (0));
    EXPECT_EQ (rig.plays, 1);
    auto& rail = rig.group->library.panels.rail;
    EXPECT_TRUE (rail.lists.crate.isEmpty());
    ASSERT_TRUE (loops.keepInCrate (0));
    ASSERT_EQ (rail.lists.crate.size(), 1);

    // From the rail: the kept loop into launcher slots ends the audition
    // with the window's stop and shows the clip grid.
    const int stopsBefore = rig.stops;
    rail.onToSlots (rail.lists.crate[0]);
    EXPECT_EQ (rig.song().scenes.size(), 1);
    EXPECT_EQ (rig.stops, stopsBefore + 1);
    EXPECT_FALSE (loops.auditioning());
    EXPECT_EQ (rig.liveGrids, 1);

    // And auditioned from the rail: the play button again.
    rail.onActivate ("CRATE", rail.lists.crate[0]);
    EXPECT_EQ (rig.plays, 2);
    EXPECT_TRUE (loops.auditioning());
    rig.stopPlayback();
    EXPECT_FALSE (loops.auditioning());
}
