// The roll's dock on a song session, with the window's side recorded: the
// roll opens on the loop region and tells the window it shows; closing
// stops the transport before the engine is rebuilt, hides the roll and
// rebuilds the lanes; a take that arrives holds a roll on the live song and
// says so through the session, and a track the take changes opens as the
// take's read-only copy.

#include "pianoroll/RollDock.h"
#include "pianoroll/RollDockLayout.h"

#include <session/tests/SessionFixture.h>

#include <gtest/gtest.h>

namespace
{
struct RollRig : sessiontest::SessionRig, RollDock::Window
{
    juce::Component parent;
    std::pair<double, double> loop { -1.0, -1.0 };
    juce::StringArray calls;
    RollDock dock { parent, session, *this };

    RollRig()
    {
        parent.setSize (800, 500);
        dock.addWidgets();
        dock.place (parent.getLocalBounds());
    }

    std::pair<double, double> loopRegion() override { return loop; }
    void rollShown (bool shown) override { calls.add (shown ? "shown" : "hidden"); }
    void stopPlayback() override { calls.add ("stop"); }
    void rebuildLanes() override { calls.add ("lanes"); }
};
} // namespace

TEST (RollDock, OpensOnTheLoopAndClosingStopsHidesAndRebuildsTheLanes)
{
    struct Case
    {
        std::pair<double, double> loop;
        double rangeStart, rangeEnd;
    };
    for (const auto& c : { Case { { 4.0, 8.0 }, 4.0, 8.0 }, Case { { -1.0, -1.0 }, -1.0, -1.0 } })
    {
        RollRig rig;
        rig.loop = c.loop;
        rig.dock.open (1, false);
        ASSERT_TRUE (rig.dock.isShown());
        const auto slots = veskdaw::RollDockLayout::place (rig.parent.getLocalBounds());
        EXPECT_EQ (rig.dock.backButton.getBounds(), slots.back);
        EXPECT_EQ (rig.dock.roll.getBounds(), slots.roll);
        EXPECT_EQ (rig.dock.roll.track, 1);
        EXPECT_FALSE (rig.dock.roll.readOnly);
        EXPECT_EQ (rig.dock.roll.rangeStart, c.rangeStart);
        EXPECT_EQ (rig.dock.roll.rangeEnd, c.rangeEnd);
        EXPECT_EQ (rig.calls, juce::StringArray ("shown"));

        rig.dock.close();
        EXPECT_FALSE (rig.dock.isShown());
        EXPECT_EQ (rig.calls, juce::StringArray ({ "shown", "stop", "hidden", "lanes" }));
    }
}

TEST (RollDock, ATakeHoldsTheLiveRollAndATrackItChangesOpensAsTheTakes)
{
    RollRig rig;
    rig.dock.open (0, false);
    rig.propose();
    rig.dock.followTake();
    EXPECT_TRUE (rig.dock.roll.readOnly && rig.dock.heldByTake);
    EXPECT_TRUE (rig.lines.contains (juce::String ("[ui] ") + veskdaw::SongSession::resolveFirst));

    // The bass has a new note in the take: its roll is the take's copy.
    rig.dock.open (1, false);
    EXPECT_TRUE (rig.dock.roll.readOnly);
    EXPECT_EQ (rig.dock.roll.song, &rig.dock.takeCopy);
    EXPECT_TRUE (rig.dock.backButton.getButtonText().endsWith ("(take)"));
}
