// The mixer's panel group on stand-in hooks: which engine track a strip's
// move names, what a refused move leaves behind, and which strips take no
// mute or solo at all.

#include "mix/MixerDock.h"
#include "mix/MixerLayout.h"

#include <gtest/gtest.h>

#include <set>

using namespace veskdaw;
using namespace veskdaw::mix;

namespace
{
struct DockRig
{
    juce::ScopedJuceInitialiser_GUI gui;
    Song song;
    bool accept = true, engine = true;
    std::set<int> muted, soloed;
    std::vector<MixMove> moves;
    int restores = 0;
    std::vector<juce::String> lane;
    std::unique_ptr<MixerDock> dock;

    DockRig()
    {
        for (auto name : { "kick", "snare" })
        {
            SongTrack t;
            t.name = name;
            song.tracks.push_back (t);
        }
        song.buses.push_back ({ "verb", -3.0, {} });
        MixerDock::Host h;
        h.move = [this] (const MixMove& m) {
            moves.push_back (m);
            if (accept && (m.what == MixMove::What::mute || m.what == MixMove::What::solo))
            {
                auto& set = m.what == MixMove::What::mute ? muted : soloed;
                if (m.on())
                    set.insert (m.track);
                else
                    set.erase (m.track);
            }
            return accept;
        };
        h.restore = [this] { ++restores; };
        h.engineFlags = [this] (int j) { return engine ? (muted.count (j) ? 1 : 0) | (soloed.count (j) ? 2 : 0) : -1; };
        h.laneValue = [this] (int code, double v, bool pan) {
            lane.push_back ((pan ? "pan " : "gain ") + juce::String (code) + " " + juce::String (v, 1));
        };
        h.laneFlags = [this] (int code, int f) { lane.push_back ("flags " + juce::String (code) + " " + juce::String (f)); };
        dock = std::make_unique<MixerDock> (song, std::move (h));
    }
};
} // namespace

TEST (MixerDock, EachStripMovesItsOwnEngineTrackAndTheLaneFollowsOnlyWhenTheMoveTook)
{
    struct Case
    {
        const char* gesture;
        std::function<void (MixerDock&)> run;
        MixMove::What what;
        int engineTrack;
        const char* laneLine;
    };
    const std::vector<Case> cases {
        { "track fader", [] (MixerDock& d) { d.trackGain (1, -6.0); }, MixMove::What::gain, 1, "gain 1 -6.0" },
        { "track pan", [] (MixerDock& d) { d.trackPan (0, 0.5); }, MixMove::What::pan, 0, "pan 0 0.5" },
        // buses follow the song's tracks among the engine's tracks
        { "bus fader", [] (MixerDock& d) { d.busGain (0, -9.0); }, MixMove::What::gain, 2, "gain -2 -9.0" },
        { "master fader", [] (MixerDock& d) { d.masterGain (-1.0); }, MixMove::What::master, -1, nullptr },
    };
    for (const auto& c : cases)
        for (const bool accept : { true, false })
        {
            SCOPED_TRACE (juce::String (c.gesture) + (accept ? " taken" : " refused"));
            DockRig rig;
            rig.accept = accept;
            c.run (*rig.dock);
            ASSERT_EQ (rig.moves.size(), 1u);
            EXPECT_EQ (rig.moves[0].what, c.what);
            EXPECT_EQ (rig.moves[0].track, c.engineTrack);
            if (accept && c.laneLine != nullptr)
                EXPECT_EQ (rig.lane, std::vector<juce::String> { c.laneLine });
            else
                EXPECT_TRUE (rig.lane.empty());
            // the master fader has no lane and puts nothing back
            EXPECT_EQ (rig.restores, ! accept && c.what != MixMove::What::master ? 1 : 0);
        }
}

TEST (MixerDock, OutOfRangeStripsMoveNothing)
{
    DockRig rig;
    rig.dock->trackGain (2, -6.0);
    rig.dock->trackPan (-1, 0.0);
    rig.dock->busGain (1, -6.0);
    rig.dock->setFlag (masterCode, true, false);
    rig.dock->setFlag (2, true, true);
    rig.dock->setFlag (busCode (1), true, false);
    EXPECT_TRUE (rig.moves.empty());
    EXPECT_TRUE (rig.lane.empty());
}

TEST (MixerDock, MuteAndSoloToggleFromTheEngineFlagsAndTheLaneShowsTheResult)
{
    DockRig rig;
    auto& a = rig.dock->panel.actions();
    a.toggleSolo (1);
    a.toggleMute (busCode (0));
    EXPECT_EQ (rig.dock->flags (1), 2);
    EXPECT_EQ (rig.dock->flags (busCode (0)), 1);
    EXPECT_EQ (rig.lane, (std::vector<juce::String> { "flags 1 2", "flags -2 1" }));
    ASSERT_EQ (rig.moves.size(), 2u);
    EXPECT_EQ (rig.moves[1].track, 2) << "a bus's mute names its engine track";

    a.toggleSolo (1);   // off again
    EXPECT_EQ (rig.dock->flags (1), 0);
    EXPECT_FALSE (rig.moves.back().on());

    // With no engine there are no flags to read and nothing to move.
    rig.engine = false;
    rig.moves.clear();
    a.toggleMute (0);
    EXPECT_EQ (rig.dock->flags (0), 0);
    EXPECT_TRUE (rig.moves.empty());
}
