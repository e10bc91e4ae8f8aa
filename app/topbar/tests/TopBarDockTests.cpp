// The top bar's own controls on a bare song session and a window of
// recorded calls: the grid choice, G's flip between SLIP and the last grid,
// and the swing slider's commit.

#include "topbar/TopBarDock.h"

#include <commands/BuiltInCommands.h>
#include <session/SongSession.h>
#include <session/tests/SessionLines.h>

#include <gtest/gtest.h>

using namespace veskdaw;

namespace
{
struct TopBarRig final : TopBarDock::Window
{
    veskdaw::testing::RecordedLines said;
    SongSession session { said };
    Song& song { session.store.song };
    int gridChanges = 0;
    juce::String& status { said.statusLine };
    TopBarDock bar { session, *this };
    juce::Component parent;

    TopBarRig()
    {
        bar.addTo (parent);
    }

    void agentToggled() override {}
    void gridChanged() override { ++gridChanges; }
    bool runCommand (const juce::String&, const juce::var&) override { return false; }
    bool syncBusy() override { return false; }
};
} // namespace

TEST (TopBarDock, GridChoiceIsClampedAndRemembersTheLastGrid)
{
    struct Case
    {
        int from, to, choice, last;
    };
    // SLIP (1) keeps the grid G flips back to; a grid becomes that grid.
    const Case cases[] = { { 5, 1, 1, 5 }, { 5, 3, 3, 3 }, { 4, 0, 1, 4 }, { 4, -2, 1, 4 }, { 3, 9, 6, 6 }, { 2, 2, 2, 2 } };
    for (const auto& c : cases)
    {
        TopBarRig rig;
        rig.bar.setGridChoice (c.from);
        rig.gridChanges = 0;
        rig.bar.setGridChoice (c.to);
        EXPECT_EQ (rig.bar.gridChoice, c.choice) << c.from << " -> " << c.to;
        EXPECT_EQ (rig.bar.lastGridChoice, c.last) << c.from << " -> " << c.to;
        EXPECT_EQ (rig.bar.gridBox.getSelectedId(), c.choice);
        EXPECT_EQ (rig.gridChanges, 1);
    }

    // The box's own change takes the same road.
    TopBarRig rig;
    rig.bar.gridBox.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (rig.bar.gridChoice, 4);
    EXPECT_EQ (rig.gridChanges, 1);
}

TEST (TopBarDock, GFlipsBetweenSlipAndTheLastGridAndTheMenuSetsTheSnap)
{
    TopBarRig rig;
    CommandTable table;
    addBuiltInCommands (table, {});
    rig.bar.bindCommands (table);

    rig.bar.setGridChoice (3);
    ASSERT_TRUE (table.run ("grid.flip"));
    EXPECT_EQ (rig.bar.gridChoice, 1);
    EXPECT_EQ (rig.status, "SLIP mode - free placement");
    ASSERT_TRUE (table.run ("edit.flipGridSlip")); // a stored file's older name
    EXPECT_EQ (rig.bar.gridChoice, 3);
    EXPECT_EQ (rig.bar.gridBox.getSelectedId(), 3);
    EXPECT_EQ (rig.status, "GRID mode - 1/4");

    rig.bar.gridChoice = 1;
    rig.bar.lastGridChoice = 0; // SLIP before any grid: 1/16
    ASSERT_TRUE (table.run ("grid.flip"));
    EXPECT_EQ (rig.bar.gridChoice, 5);
    EXPECT_EQ (rig.status, "GRID mode - 1/16");

    ASSERT_TRUE (table.run ("edit.snap", 6));
    EXPECT_EQ (rig.bar.gridChoice, 6);
    ASSERT_TRUE (table.run ("edit.snap"));
    EXPECT_EQ (rig.bar.gridChoice, 1) << "no argument: SLIP";
    EXPECT_EQ (rig.bar.lastGridChoice, 6);
}

TEST (TopBarDock, SwingIsCommittedOnceAndSpringsBackWhenRefused)
{
    TopBarRig rig;
    juce::Array<EditKind> asked;
    bool refuse = false;
    rig.session.edits.hooks.refuse = [&] (EditKind kind) {
        asked.add (kind);
        return refuse;
    };
    rig.song.swing.amount = 0.5;
    rig.bar.commitSwing(); // unchanged: nothing asked
    EXPECT_TRUE (asked.isEmpty());

    rig.bar.swingSlider.setValue (0.6, juce::dontSendNotification);
    rig.bar.commitSwing();
    EXPECT_EQ (asked, juce::Array<EditKind> { EditKind::structure });
    EXPECT_NEAR (rig.song.swing.amount, 0.6, 1e-9);

    refuse = true; // the session's rule says no
    rig.bar.swingSlider.setValue (0.55, juce::dontSendNotification);
    rig.bar.commitSwing();
    EXPECT_EQ (asked.size(), 2);
    EXPECT_NEAR (rig.song.swing.amount, 0.6, 1e-9);
    EXPECT_NEAR (rig.bar.swingSlider.getValue(), 0.6, 1e-9); // refused: back to the song's
}
