// The mixer's panel group on a song session with an offline Edit and a
// window that records what it was asked: which engine track a strip's move
// names, what a refused move leaves behind, which strips take no mute or
// solo at all, and the panel's edits that land on the song.

#include "edits/MixEdits.h"
#include "mix/MixerDock.h"
#include "mix/MixerLayout.h"

#include <session/tests/SessionFixture.h>

#include <engine/model/Edit.h>
#include <engine/model/Track.h>

#include <gtest/gtest.h>

using namespace veskdaw;
using namespace veskdaw::mix;

namespace
{
// The demo song: three tracks and the bus "verb" (engine track 3).
struct DockRig : sessiontest::SessionRig, MixerDock::Window
{
    int restores = 0;
    std::vector<juce::String> lane;
    MixerDock dock { session, *this };

    DockRig() { changes = 0; }

    void restoreMix() override { ++restores; }
    void laneValue (int code, double v, bool pan) override
    {
        lane.push_back ((pan ? "pan " : "gain ") + juce::String (code) + " " + juce::String (v, 1));
    }
    void laneFlags (int code, int f) override { lane.push_back ("flags " + juce::String (code) + " " + juce::String (f)); }
    int learnTrack() override { return -1; }
    bool learnPan() override { return false; }
    void learn (int, bool) override {}
    void openRack (int) override {}
    void openFace (int) override {}
    bool renameTrack (int, const juce::String&) override { return false; }
    void pointMaster() override {}

    engine::AudioTrack& engineTrack (int j) { return *engine::getAudioTracks (*session.edit())[(size_t) j]; }
    // The lanes show the take: every mix move but solo is refused.
    void audition()
    {
        propose();
        review().toggleAudition();
        ASSERT_TRUE (review().take().auditionTake);
    }
};
} // namespace

TEST (MixerDock, EachStripMovesItsOwnEngineTrackAndTheLaneFollowsOnlyWhenTheMoveTook)
{
    struct Case
    {
        const char* gesture;
        std::function<void (MixerDock&)> run;
        // What the live Edit plays for the strip the gesture names.
        std::function<float (DockRig&)> heard;
        float moved;
        const char* laneLine;
    };
    const std::vector<Case> cases {
        { "track fader", [] (MixerDock& d) { d.trackGain (1, -6.0); },
          [] (DockRig& r) { return r.engineTrack (1).getVolumePlugin()->getVolumeDb(); }, -6.0f, "gain 1 -6.0" },
        { "track pan", [] (MixerDock& d) { d.trackPan (0, 0.5); },
          [] (DockRig& r) { return r.engineTrack (0).getVolumePlugin()->getPan(); }, 0.5f, "pan 0 0.5" },
        // buses follow the song's tracks among the engine's tracks
        { "bus fader", [] (MixerDock& d) { d.busGain (0, -9.0); },
          [] (DockRig& r) { return r.engineTrack (3).getVolumePlugin()->getVolumeDb(); }, -9.0f, "gain -2 -9.0" },
        { "master fader", [] (MixerDock& d) { d.masterGain (-1.0); },
          [] (DockRig& r) { return r.session.edit()->getMasterVolumePlugin()->getVolumeDb(); }, -1.0f, nullptr },
    };
    for (const auto& c : cases)
        for (const bool accept : { true, false })
        {
            SCOPED_TRACE (juce::String (c.gesture) + (accept ? " taken" : " refused"));
            DockRig rig;
            if (! accept)
                rig.audition();
            const float before = c.heard (rig);
            const auto song = rig.songText();
            c.run (rig.dock);
            EXPECT_FLOAT_EQ (c.heard (rig), accept ? c.moved : before);
            if (accept && c.laneLine != nullptr)
                EXPECT_EQ (rig.lane, std::vector<juce::String> { c.laneLine });
            else
                EXPECT_TRUE (rig.lane.empty());
            if (! accept)
            {
                EXPECT_EQ (rig.songText(), song);
            }
            // the master fader has no lane and puts nothing back
            EXPECT_EQ (rig.restores, ! accept && c.laneLine != nullptr ? 1 : 0);
        }
}

TEST (MixerDock, OutOfRangeStripsMoveNothing)
{
    DockRig rig;
    const auto song = rig.songText();
    rig.dock.trackGain (3, -6.0);
    rig.dock.trackPan (-1, 0.0);
    rig.dock.busGain (1, -6.0);
    rig.dock.setFlag (masterCode, true, false);
    rig.dock.setFlag (3, true, true);
    rig.dock.setFlag (busCode (1), true, false);
    EXPECT_EQ (rig.changes, 0) << "no mix move reached the session";
    EXPECT_EQ (rig.songText(), song);
    EXPECT_TRUE (rig.session.updater->mutedTracks.empty());
    EXPECT_TRUE (rig.session.updater->soloTracks.empty());
    EXPECT_TRUE (rig.lane.empty());
}

TEST (MixerDock, MuteAndSoloToggleFromTheEngineFlagsAndTheLaneShowsTheResult)
{
    DockRig rig;
    auto& a = rig.dock.panel.actions();
    a.toggleSolo (1);
    a.toggleMute (busCode (0));
    EXPECT_EQ (rig.dock.flags (1), 2);
    EXPECT_EQ (rig.dock.flags (busCode (0)), 1);
    EXPECT_EQ (rig.lane, (std::vector<juce::String> { "flags 1 2", "flags -2 1" }));
    EXPECT_EQ (rig.session.updater->mutedTracks, std::set<int> { 3 }) << "a bus's mute names its engine track";

    a.toggleSolo (1);   // off again
    EXPECT_EQ (rig.dock.flags (1), 0);
    EXPECT_TRUE (rig.session.updater->soloTracks.empty());

    // With no engine there are no flags to read and nothing to move.
    rig.session.releaseEngine();
    rig.changes = 0;
    a.toggleMute (0);
    EXPECT_EQ (rig.dock.flags (0), 0);
    EXPECT_FALSE (rig.session.store.song.tracks[0].muted);
    EXPECT_EQ (rig.changes, 0);
}

TEST (MixerDock, ThePanelsSongEditsLandOnTheSong)
{
    DockRig rig;
    auto& song = rig.session.store.song;
    auto& history = rig.session.store.history;
    auto& panel = rig.dock.panel;

    // A send drag of two steps is one undo step with the last level.
    const auto depth = history.undoStack.size();
    panel.actions().sendLevel (1, 0, -10.0);
    panel.actions().sendLevel (1, 0, -4.0);
    panel.actions().sendEnd();
    EXPECT_EQ (mix::sendLevel (song.tracks[1], song.buses[0].id), -4.0);
    EXPECT_EQ (history.undoStack.size(), depth + 1);

    panel.onColour (2, "#336699");
    EXPECT_EQ (song.tracks[2].color, "#336699");

    panel.onAddBus ("delay");
    ASSERT_EQ (song.buses.size(), 2u);
    panel.onDeleteBus (0);
    ASSERT_EQ (song.buses.size(), 1u);
    EXPECT_NE (song.buses[0].id, "verb");

    panel.onDeleteTrack (0);
    ASSERT_EQ (song.tracks.size(), 2u);
    EXPECT_EQ (song.tracks[0].name, "Bass");

    // While the lanes show the take the edits are refused and the song stays.
    rig.audition();
    const auto held = rig.songText();
    panel.onColour (0, "#ff0000");
    panel.onAddBus ("reverb");
    EXPECT_EQ (rig.songText(), held);
}

TEST (MixerDock, PreparesTheHiddenPanelForTheAreaItWillShowIn)
{
    DockRig rig;
    auto& panel = rig.dock.panel;
    const juce::Rectangle<int> area (10, 40, 1100, 600);
    rig.dock.layout ({}, false);
    rig.dock.prepare (area);
    EXPECT_EQ (panel.layerRenderCount(), 1);
    // the window's next layout while hidden, then the showing in that area
    rig.dock.layout ({}, false);
    rig.dock.layout (area, true);
    (void) panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (panel.layerRenderCount(), 1) << "the first showing found the layer kept";
    // shown, or with no area: nothing to do
    rig.dock.prepare (area.withWidth (900));
    rig.dock.layout ({}, false);
    rig.dock.prepare ({});
    EXPECT_EQ (panel.layerRenderCount(), 1);
}
