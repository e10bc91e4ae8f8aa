// The engine room's panel group over a song session with stand-in hooks:
// where the room goes when a rail lies over the stage, and what its gestures
// hand the window (the session's selection, mix flags, the loop).

#include "engineroom/EngineRoomDock.h"

#include <session/SongSession.h>

#include <gtest/gtest.h>

using namespace veskdaw;

namespace
{
struct RoomRig
{
    juce::ScopedJuceInitialiser_GUI gui;
    SongSession session;
    std::vector<juce::String> said;
    std::vector<juce::String> flagsSet;
    std::pair<double, double> loop { -1.0, -1.0 };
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
        EngineRoomDock::Host h;
        session.host.status = [this] (const juce::String& s) { said.push_back (s); };
        h.selectionChanged = [this] { ++selectionChanges; };
        h.mixFlags = [] (int track) { return track == 1 ? 1 : 0; };
        h.setMixFlag = [this] (int track, bool on, bool solo) {
            flagsSet.push_back (juce::String (track) + (solo ? " solo " : " mute ") + (on ? "on" : "off"));
        };
        h.setLoop = [this] (double start, double end) { loop = start < end ? std::pair (start, end) : std::pair (-1.0, -1.0); };
        dock = std::make_unique<EngineRoomDock> (session, std::move (h));
    }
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

TEST (EngineRoomDock, GesturesReachTheSessionAndTheHostWithTheirStatusLines)
{
    RoomRig rig;
    auto& port = rig.dock->port;

    port.onLaneClick (2, false);
    port.onLaneClick (0, true);
    EXPECT_EQ (rig.session.selection.tracks, std::set<int> ({ 0, 2 }));
    EXPECT_EQ (rig.session.selection.primary, 0);
    EXPECT_EQ (rig.selectionChanges, 2);
    EXPECT_TRUE (rig.said.back().startsWith ("selected 2 tracks")) << rig.said.back();

    port.onLaneMute (1);   // muted already: the gesture unmutes
    port.onLaneSolo (0);
    EXPECT_EQ (rig.flagsSet, (std::vector<juce::String> { "1 mute off", "0 solo on" }));
    EXPECT_EQ (rig.said.back(), "kick solo");
    EXPECT_TRUE (port.isDirty());

    // Lanes past the song's tracks are no gesture at all.
    const auto lines = rig.said.size();
    port.onLaneClick (3, false);
    port.onLaneMute (-1);
    EXPECT_EQ (rig.said.size(), lines);
    EXPECT_EQ (rig.flagsSet.size(), 2u);

    port.onLoop (4.0, 2.0);
    EXPECT_EQ (rig.loop, std::pair (-1.0, -1.0));
    EXPECT_EQ (rig.said.back(), "loop cleared");
}
