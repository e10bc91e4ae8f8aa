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

namespace
{
veskdaw::Song groupedSong (const veskdaw::Song& base)
{
    // Fourteen lanes: a run of four kit pieces, then ten others.
    veskdaw::Song s = base;
    s.tracks.clear();
    s.buses.clear();
    const char* names[] = { "kick", "snare", "hat", "clap", "bass", "keys", "lead", "pad", "arp", "pluck",
                            "string", "brass", "organ", "bell" };
    for (const char* n : names)
    {
        veskdaw::SongTrack t = base.tracks.front();
        t.name = n;
        t.muted = false;
        s.tracks.push_back (t);
    }
    return s;
}
} // namespace

TEST (HubArrange, KitLanesFoldUnderOneBarAndATakeOpensTheirGroupUnderGlass)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setSize (1680, 1020);
    auto& store = hub.getStore();
    ASSERT_FALSE (store.song.tracks.empty());
    store.song = groupedSong (store.song);
    hub.rebuildLanes();

    ASSERT_EQ (hub.getGroups().size(), 1u);
    EXPECT_EQ (hub.getGroups()[0].key, "kit");
    EXPECT_EQ (hub.getGroups()[0].count, 4);
    auto* bar = hub.getGroupBar (0);
    ASSERT_NE (bar, nullptr);
    EXPECT_TRUE (bar->isVisible());
    EXPECT_EQ (bar->laneColours.size(), 4u);

    // Folding hides the kit's lanes; the others stay.
    bar->onToggle();
    EXPECT_TRUE (bar->collapsed);
    for (int j = 0; j < 4; ++j)
        EXPECT_FALSE (hub.getLane (j)->isVisible()) << j;
    EXPECT_TRUE (hub.getLane (4)->isVisible());

    // Group mute reaches every kit track of the song, and comes back off.
    bar->onMute (true);
    for (int j = 0; j < 4; ++j)
        EXPECT_TRUE (store.song.tracks[(size_t) j].muted) << j;
    EXPECT_FALSE (store.song.tracks[4].muted);
    EXPECT_TRUE (hub.getGroupBar (0)->allMuted);
    hub.getGroupBar (0)->onMute (false);
    EXPECT_FALSE (store.song.tracks[0].muted);

    // A streaming take that changes the snare opens the folded group while it
    // shows, and lays one pane of glass over the snare's lane.
    auto take = store.song;
    veskdaw::SongNote n;
    n.pitch = 38;
    n.start = 1.0;
    n.len = 0.5;
    take.tracks[1].notes.push_back (n);
    hub.getReview().onGhost (take);
    EXPECT_TRUE (hub.getLane (1)->isVisible());
    EXPECT_TRUE (hub.getGroupBar (0)->takeChanges);
    const auto& glass = hub.getGhostGlass();
    EXPECT_EQ (glass.mode, 1);
    ASSERT_EQ (glass.panes.size(), 1u);
    EXPECT_EQ (glass.paneNames[0], "snare");
    EXPECT_TRUE (glass.panes[0].intersects (hub.getLane (1)->getBounds()));
    // The proposal deck makes room for itself while the take streams.
    EXPECT_TRUE (hub.getDeck().isVisible());
    EXPECT_GT (hub.getDeck().getHeight(), 0);

    // The take gone, the fold the user chose comes back and the glass empties.
    hub.getReview().endStreaming();
    EXPECT_FALSE (hub.getLane (1)->isVisible());
    EXPECT_TRUE (hub.getGhostGlass().panes.empty());
}
