#include "HubFixture.h"
#include "shell/MainComponent.h"

#include <engine/model/Edit.h>
#include <song/SongFile.h>

#include <gtest/gtest.h>

TEST (HubArrange, LanesFollowTheSongAndTheirMixControlsReachIt)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setSize (1680, 1020);
    const auto& song = hub.getStore().song;
    ASSERT_EQ (hub.getNumLanes(), (int) (song.tracks.size() + song.buses.size()));
    auto* lane = hub.getLane (1);
    ASSERT_NE (lane, nullptr);
    EXPECT_TRUE (lane->isVisible());
    EXPECT_FALSE (lane->getBounds().isEmpty());

    ASSERT_TRUE (lane->onVolume);
    lane->onVolume (-9.5);
    EXPECT_DOUBLE_EQ (song.tracks[1].gainDb, -9.5);
    EXPECT_GT (hub.getStore().autosaveCountdown, 0);

    // The mixer view hides the lanes.
    hub.setView (1);
    EXPECT_FALSE (lane->isVisible());
    hub.setView (0);
    EXPECT_TRUE (lane->isVisible());
}

TEST (HubArrange, WheelZoomKeepsTheBeatUnderThePointer)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setSize (1680, 1020);
    auto* lane = hub.getLane (0);
    ASSERT_NE (lane, nullptr);
    const double before = lane->effPpb();
    hub.handleWheel (32.0, 1.0, true);
    hub.handleWheel (32.0, 1.0, true);
    EXPECT_GT (lane->effPpb(), before * 1.3);
    const double x = lane->geometry().xOfBeat (32.0);
    hub.handleWheel (32.0, 1.0, true);
    EXPECT_NEAR (lane->geometry().xOfBeat (32.0), x, 1.5);
    // Back out past the fit: the whole song shows again.
    for (int i = 0; i < 20; ++i)
        hub.handleWheel (32.0, -1.0, true);
    EXPECT_NEAR (lane->effPpb(), before, 1e-6);
}

TEST (HubArrange, RulerTempoEditsBecomeTheSongsAndUndoBringsThemBack)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setSize (1680, 1020);
    const double before = hub.getStore().song.bpm;
    auto& ruler = hub.getRuler();
    ruler.bpm = 131.0;
    ASSERT_TRUE (ruler.onTempoChanged);
    ruler.onTempoChanged();
    EXPECT_DOUBLE_EQ (hub.getStore().song.bpm, 131.0);
    veskdaw::Song saved;
    ASSERT_TRUE (veskdaw::parseSong (hub.getStore().songFile, saved));
    EXPECT_DOUBLE_EQ (saved.bpm, 131.0);   // a map edit saves at once
    hub.undo();
    EXPECT_DOUBLE_EQ (hub.getStore().song.bpm, before);

    ruler.onLoopChanged (4.0, 12.0);
    ruler.onSectionClicked (8.0);
    EXPECT_GT (hub.getEdit()->getTransport().getPosition(), 0.0);
}
