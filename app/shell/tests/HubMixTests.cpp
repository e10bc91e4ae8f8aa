// The mixer's callbacks on the real hub: a fader move reaches the engine and
// the engine song at once (no undo step), a send drag is one undo step that
// undo takes back from the song and the engine alike, mute from the lane and
// from the mixer is one state that survives a lane rebuild and a reload, a
// new return bus gets its name and chain, and the meters are attached.

#include "HubFixture.h"
#include "shell/MainComponent.h"

#include <engine/model/Track.h>

#include <gtest/gtest.h>

namespace
{
float engineVolumeDb (MainComponent& hub, int track)
{
    auto* e = hub.getEdit();
    if (e == nullptr)
        return -1000.0f;
    auto tracks = engine::getAudioTracks (*e);
    if (track >= (int) tracks.size() || tracks[(size_t) track]->getVolumePlugin() == nullptr)
        return -1000.0f;
    return tracks[(size_t) track]->getVolumePlugin()->getVolumeDb();
}
} // namespace

TEST (HubMix, FaderMovesSoundAtOnceAndTakeNoUndoStep)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setSize (1220, 720);
    ASSERT_NE (hub.getEdit(), nullptr);
    auto& store = hub.getStore();
    ASSERT_GE (store.song.tracks.size(), 2u);
    const auto undoDepth = store.history.undoStack.size();

    auto& a = hub.getMixer().actions();
    a.trackGain (1, -9.5);
    EXPECT_DOUBLE_EQ (store.song.tracks[1].gainDb, -9.5);
    EXPECT_NEAR (engineVolumeDb (hub, 1), -9.5f, 0.01f);
    EXPECT_DOUBLE_EQ (hub.getLane (1)->volumeSlider.getValue(), -9.5);
    a.masterGain (-2.0);
    EXPECT_DOUBLE_EQ (store.song.masterGainDb, -2.0);
    EXPECT_EQ (store.history.undoStack.size(), undoDepth);
    EXPECT_GT (store.autosaveCountdown, 0);
}

TEST (HubMix, ASendDragIsOneUndoStepAndUndoRestoresWhatTheEngineHolds)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setSize (1220, 720);
    auto& store = hub.getStore();
    ASSERT_FALSE (store.song.buses.empty());
    const auto bus = store.song.buses[0].id;
    const auto before = store.song.tracks[0].sends.size();
    const auto undoDepth = store.history.undoStack.size();

    auto& a = hub.getMixer().actions();
    a.sendBegin (0, 0);
    for (double db : { -40.0, -20.0, -6.0 })
        a.sendLevel (0, 0, db);
    a.sendEnd();
    EXPECT_EQ (store.history.undoStack.size(), undoDepth + 1);
    ASSERT_EQ (store.song.tracks[0].sends.size(), before + 1);
    EXPECT_DOUBLE_EQ (store.song.tracks[0].sends.back().gainDb, -6.0);
    EXPECT_EQ (store.song.tracks[0].sends.back().bus, bus);

    // A fader move after it takes no step of its own; undo goes back past
    // both, and the engine plays the restored level, not the moved one.
    const double gain0 = store.song.tracks[0].gainDb;
    a.trackGain (0, -17.0);
    EXPECT_NEAR (engineVolumeDb (hub, 0), -17.0f, 0.01f);
    hub.undo();
    EXPECT_EQ (store.song.tracks[0].sends.size(), before);
    EXPECT_DOUBLE_EQ (store.song.tracks[0].gainDb, gain0);
    EXPECT_NEAR (engineVolumeDb (hub, 0), (float) gain0, 0.01f);
}

TEST (HubMix, MuteFromTheLaneAndTheMixerIsOneStateThroughRebuildAndReload)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setSize (1220, 720);
    auto& store = hub.getStore();
    auto& mixer = hub.getMixer();

    // From the mixer: the lane's button lights, the song holds the mute.
    mixer.actions().toggleMute (1);
    EXPECT_TRUE (hub.getLane (1)->muteButton.getToggleState());
    EXPECT_TRUE (store.song.tracks[1].muted);
    EXPECT_EQ (mixer.flagsOf (1) & 1, 1);
    // From the lane: the mixer sees it.
    hub.getLane (2)->toggleMute();
    EXPECT_TRUE (store.song.tracks[2].muted);
    EXPECT_EQ (mixer.flagsOf (2) & 1, 1);
    hub.getLane (2)->toggleSolo();
    EXPECT_EQ (mixer.flagsOf (2), 3);

    hub.rebuildLanes();
    EXPECT_TRUE (hub.getLane (1)->muteButton.getToggleState());
    EXPECT_TRUE (hub.getLane (2)->soloButton.getToggleState());

    ASSERT_TRUE (hub.saveNow());
    ASSERT_TRUE (hub.loadSong (store.songFile));
    EXPECT_TRUE (store.song.tracks[1].muted);
    EXPECT_TRUE (hub.getLane (1)->muteButton.getToggleState());
    EXPECT_EQ (mixer.flagsOf (1) & 1, 1);
    // Solo is the window's: a reload clears it.
    EXPECT_EQ (mixer.flagsOf (2) & 2, 0);

    // Unmuting from the mixer reaches the lane and the song again.
    mixer.actions().toggleMute (1);
    EXPECT_FALSE (hub.getLane (1)->muteButton.getToggleState());
    EXPECT_FALSE (store.song.tracks[1].muted);
}

TEST (HubMix, NewReturnBusesAndAttachedMeters)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setSize (1220, 720);
    auto& store = hub.getStore();
    const auto buses = store.song.buses.size();
    ASSERT_TRUE ((bool) hub.getMixer().onAddBus);
    hub.getMixer().onAddBus ("delay");
    ASSERT_EQ (store.song.buses.size(), buses + 1);
    EXPECT_EQ (store.song.buses.back().id, "delay");
    EXPECT_EQ (store.song.buses.back().fx.at (0).id, "fx_dubdelay");
    // The engine has the bus's track, and its meter is read.
    ASSERT_NE (hub.getEdit(), nullptr);
    EXPECT_EQ ((int) engine::getAudioTracks (*hub.getEdit()).size(), (int) (store.song.tracks.size() + store.song.buses.size()));
    EXPECT_TRUE (hub.getMixMeters().masterAttached());
    EXPECT_EQ (hub.getMixMeters().trackTaps(), (int) (store.song.tracks.size() + store.song.buses.size()));
    EXPECT_TRUE ((bool) hub.getLane (0)->takePeakDb);
    EXPECT_TRUE (hub.getMixer().census().startsWith ("tracks=" + juce::String ((int) store.song.tracks.size())));
}
