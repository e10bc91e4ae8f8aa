// The engine room and the navigator on the real hub: the room shows on the
// agent stage and its gestures reach the song session (mute, solo, fader as
// mix moves without an undo step), the selection and the loop; the patch
// cords end on its machines; the navigator follows the viewport and moves it.

#include "HubFixture.h"
#include "shell/MainComponent.h"

#include <engineroom/FactoryPort.h>
#include <engineroom/Navigator.h>

#include <gtest/gtest.h>

namespace
{
void paintOnce (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
}
} // namespace

TEST (HubEngineRoom, ShowsOnTheAgentStageAndItsGesturesReachTheSong)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setSize (1400, 900);
    auto& port = hub.getEngineRoom().port;
    EXPECT_FALSE (port.isVisible());
    hub.setAgentMode (true);
    ASSERT_TRUE (port.isVisible());
    hub.tick();
    paintOnce (port);
    auto& store = hub.getStore();
    ASSERT_GE (store.song.tracks.size(), 2u);
    ASSERT_GE (port.getLaneRects().size(), 2u);
    const auto undoDepth = store.history.undoStack.size();

    const bool wasMuted = store.song.tracks[1].muted;
    port.onLaneMute (1);
    EXPECT_NE (store.song.tracks[1].muted, wasMuted);
    EXPECT_TRUE (hub.getStatusText().endsWith (wasMuted ? " unmuted" : " muted")) << hub.getStatusText();
    EXPECT_TRUE (port.isDirty());
    port.onLaneSolo (0);
    EXPECT_TRUE (hub.getStatusText().endsWith (" solo"));
    hub.tick();
    EXPECT_EQ (port.soloTracks, std::set<int> ({ 0 }));
    port.onLaneGain (0, -7.5);
    EXPECT_DOUBLE_EQ (store.song.tracks[0].gainDb, -7.5);
    EXPECT_EQ (store.history.undoStack.size(), undoDepth) << "mix moves take no undo step";

    port.onLaneClick (1, false);
    port.onLaneClick (0, true);
    EXPECT_EQ (hub.getLaneSelection().tracks, std::set<int> ({ 0, 1 }));
    EXPECT_EQ (hub.getLaneSelection().primary, 0);
    EXPECT_TRUE (hub.getStatusText().startsWith ("selected 2 tracks (")) << hub.getStatusText();
    hub.tick();
    EXPECT_EQ (port.primaryTrack, 0);

    port.onLoop (4.0, 12.0);
    EXPECT_EQ (hub.getStatusText(), "loop bars 2-3");
    port.onLoop (-1.0, -1.0);
    EXPECT_EQ (hub.getStatusText(), "loop cleared");
    port.onLaneMute (99); // an index from an older render: ignored
    port.onDive();
    EXPECT_FALSE (hub.isAgentMode());
    EXPECT_FALSE (port.isVisible());
}

TEST (HubEngineRoom, NavigatorFollowsTheViewportAndShowsTheStatistics)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setSize (1400, 900);
    auto& nav = hub.getEngineRoom().nav;
    ASSERT_TRUE (nav.isVisible());
    ASSERT_GT (nav.getWidth(), 100);
    EXPECT_TRUE (nav.hasAModel());
    const auto& song = hub.getStore().song;
    EXPECT_EQ (nav.getModel().bands.size(), song.tracks.size());
    EXPECT_EQ (hub.getEngineRoom().navStats.getText(), veskdaw::Navigator::statsText (song));
    EXPECT_TRUE (hub.getEngineRoom().navStats.getText().endsWith (juce::String ((int) song.tracks.size()) + " TRACKS"));

    // A sweep zooms the arrangement to the range; the window follows.
    ASSERT_TRUE ((bool) nav.onRangeSelect);
    nav.onRangeSelect (4.0, 8.0);
    EXPECT_NEAR (nav.getViewStart(), 4.0, 0.5);
    EXPECT_LT (nav.getViewSpan(), nav.getModel().totalBeats);
    const double span = nav.getViewSpan();
    nav.onViewStart (8.0);
    EXPECT_NEAR (nav.getViewStart(), 8.0, 1e-6);
    EXPECT_NEAR (nav.getViewSpan(), span, 1e-6);
    // A second refresh without changes hands nothing over.
    const auto hash = nav.getModel().hash;
    hub.navRefresh();
    EXPECT_EQ (nav.getModel().hash, hash);
}

TEST (HubEngineRoom, PatchCordsEndOnTheMachines)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setSize (1680, 1020);
    const auto song = hub.getStore().songName;
    const auto first = hub.getStore().song.tracks[0].name;
    auto line = "{\"song\": " + juce::JSON::toString (song) + ", \"tool\": \"set_gain\", \"fields\": ["
                + juce::JSON::toString ("track:" + first + ":gainDb") + ", \"masterGainDb\"], \"summary\": \"levels\"}\n";
    env.ipc.getChildFile ("receipts.jsonl").appendText (line);
    hub.pollReceipts();
    hub.setAgentMode (true);
    auto& port = hub.getEngineRoom().port;
    hub.tick();
    paintOnce (port); // the machines and the jack exist once the room is drawn
    hub.tick();
    const auto& cords = hub.getPatchField().getCords();
    ASSERT_EQ (cords.size(), 2u);
    auto& field = hub.getPatchField();
    const auto row = port.getLaneRects()[0];
    const auto rowInField = field.getLocalPoint (&port, juce::Point<float> (row.getX() + 2.5f, row.getCentreY()));
    EXPECT_NEAR (cords[0].to.x, rowInField.x, 0.01f);
    EXPECT_NEAR (cords[0].to.y, rowInField.y, 0.01f);
    const auto jack = field.getLocalPoint (&port, port.getMasterJack());
    EXPECT_NEAR (cords[1].to.y, jack.y, 0.01f);
    EXPECT_NEAR (cords[1].to.x, jack.x - 4.5f, 0.01f);
}
