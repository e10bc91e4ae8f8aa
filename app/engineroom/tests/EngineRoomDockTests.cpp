// The engine room's panel group over a song session with a window that
// records what it was asked: where the room goes when a rail lies over the
// stage, and what its gestures hand the window (the session's selection, mix
// flags, the loop, the transport, the fader, the viewport).

#include "engineroom/EngineRoomDock.h"

#include <session/SongSession.h>
#include <session/tests/SessionLines.h>

#include <gtest/gtest.h>

using namespace veskdaw;

namespace
{
struct RoomRig : EngineRoomDock::Window
{
    juce::ScopedJuceInitialiser_GUI gui;
    // The session's lines: what the room said on the status line.
    veskdaw::testing::RecordedLines lines;
    juce::StringArray& said { lines.statuses };
    SongSession session { lines };
    std::vector<juce::String> flagsSet;
    // What else reached the window, in order.
    juce::StringArray calls;
    std::pair<double, double> loopRegion { -1.0, -1.0 };
    int selectionChanges = 0;
    std::unique_ptr<EngineRoomDock> dock;

    RoomRig()
    {
        for (auto name : { "kick", "bass", "keys" })
        {
            SongTrack t;
            t.name = name;
            session.store.song.tracks.push_back (t);
        }
        dock = std::make_unique<EngineRoomDock> (session, *this);
    }

    void leaveAgentMode() override { calls.add ("leave agent mode"); }
    void runCommand (const juce::String& id) override { calls.add (id); }
    void selectionChanged() override { ++selectionChanges; }
    int mixFlags (int track) override { return track == 1 ? 1 : 0; }
    void setMixFlag (int track, bool on, bool solo) override
    {
        flagsSet.push_back (juce::String (track) + (solo ? " solo " : " mute ") + (on ? "on" : "off"));
    }
    void trackGain (int track, double db) override { calls.add ("gain " + juce::String (track) + " " + juce::String (db)); }
    std::pair<double, double> loop() override { return loopRegion; }
    void setLoop (double start, double end) override
    {
        loopRegion = start < end ? std::pair (start, end) : std::pair (-1.0, -1.0);
    }
    void viewFrom (double start) override { calls.add ("view " + juce::String (start)); }
    void zoomTo (double start, double px) override { calls.add ("zoom " + juce::String (start) + " " + juce::String (px)); }
    int laneBodyWidth() override { return 640; }
    void wheel (double beat, double direction) override { calls.add ("wheel " + juce::String (beat) + " " + juce::String (direction)); }
    double extentBeats() override { return 64.0; }
    std::vector<SongSection> rulerSections() override { return {}; }
    float masterLevel (bool) override { return -100.0f; }
};
} // namespace

TEST (EngineRoomDock, TheRoomStartsRightOfARailOverItsLeftHalf)
{
    const juce::Rectangle<int> room (100, 50, 800, 400);
    struct Case
    {
        const char* what;
        std::vector<juce::Rectangle<int>> rails;
        int left;
    };
    const std::vector<Case> cases {
        { "no rail", {}, 100 },
        { "a rail over the left", { { 0, 40, 260, 500 } }, 266 },
        { "the wider of two rails", { { 0, 40, 200, 500 }, { 0, 40, 320, 500 } }, 326 },
        { "a rail over the right half", { { 700, 40, 260, 500 } }, 100 },
        { "a rail beside the room", { { 0, 600, 300, 100 } }, 100 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        RoomRig rig;
        rig.dock->layout (room, true, c.rails, { 0, 0, 900, 20 }, { 0, 20, 200, 12 }, true);
        EXPECT_EQ (rig.dock->port.getX(), c.left);
        EXPECT_EQ (rig.dock->port.getRight(), room.getRight());
        EXPECT_TRUE (rig.dock->port.isVisible());
    }
    RoomRig rig;
    rig.dock->layout ({}, true, {}, {}, {}, false);
    EXPECT_FALSE (rig.dock->port.isVisible()) << "an empty area hides the room";
    EXPECT_FALSE (rig.dock->nav.isVisible());
}

TEST (EngineRoomDock, GesturesReachTheSessionAndTheWindowWithTheirStatusLines)
{
    RoomRig rig;
    auto& port = rig.dock->port;

    port.onLaneClick (2, false);
    port.onLaneClick (0, true);
    EXPECT_EQ (rig.session.selection.tracks, std::set<int> ({ 0, 2 }));
    EXPECT_EQ (rig.session.selection.primary, 0);
    EXPECT_EQ (rig.selectionChanges, 2);
    EXPECT_TRUE (rig.said.strings.getLast().startsWith ("selected 2 tracks")) << rig.said.strings.getLast();

    port.onLaneMute (1);   // muted already: the gesture unmutes
    port.onLaneSolo (0);
    EXPECT_EQ (rig.flagsSet, (std::vector<juce::String> { "1 mute off", "0 solo on" }));
    EXPECT_EQ (rig.said.strings.getLast(), "kick solo");
    EXPECT_TRUE (port.isDirty());

    // Lanes past the song's tracks are no gesture at all.
    const auto lines = rig.said.size();
    port.onLaneClick (3, false);
    port.onLaneMute (-1);
    EXPECT_EQ (rig.said.size(), lines);
    EXPECT_EQ (rig.flagsSet.size(), 2u);

    port.onLoop (4.0, 2.0);
    EXPECT_EQ (rig.loopRegion, std::pair (-1.0, -1.0));
    EXPECT_EQ (rig.said.strings.getLast(), "loop cleared");
}

TEST (EngineRoomDock, TheRoomsButtonsAndTheNavigatorHandTheWindowTheirWish)
{
    RoomRig rig;
    auto& port = rig.dock->port;
    auto& nav = rig.dock->nav;
    port.onPlayPause();
    port.onStop();
    port.onDive();
    port.onLaneGain (2, -4.5);
    port.onLaneGain (3, -4.5);   // past the last track: no move
    nav.onViewStart (12.0);
    nav.onWheel (8.0, -3.0f);
    nav.onWheel (8.0, 2.0f);
    nav.onRangeSelect (4.0, 0.005);   // a click, not a range
    nav.onRangeSelect (4.0, 16.0);    // sixteen beats fill the lanes' 640 px
    nav.onRangeSelect (4.0, 2.0);     // a short range stops at the closest zoom
    EXPECT_EQ (rig.calls, juce::StringArray ({ "transport.play", "transport.stop", "leave agent mode", "gain 2 -4.5",
                                               "view 12", "wheel 8 -1", "wheel 8 1", "zoom 4 40", "zoom 4 80" }));
    EXPECT_TRUE (port.isDirty()) << "a fader move redraws the room";
}
