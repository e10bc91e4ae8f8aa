// The tune lab's dock on a song session: it opens only on a song with
// tracks, shows where the window has room, follows the selection and the
// loop, and turns a report row into a seek one beat before the note.

#include <session/tests/SessionFixture.h>

#include "tune/TuneDock.h"

#include <vector>

using namespace veskdaw;

namespace
{
// The dock's window: the loop the test sets, the seeks, layouts and
// narrations recorded, deferred calls kept and never run.
struct DockRig : tune::TuneDock::Window
{
    sessiontest::SessionRig rig;
    juce::StringArray& statuses { rig.statuses };
    juce::StringArray narrations;
    std::vector<double> seeks;
    std::vector<std::function<void()>> deferred;
    int relayouts = 0;
    std::pair<double, double> region { 4.0, 12.0 };
    std::unique_ptr<tune::TuneDock> dock;

    DockRig()
    {
        dock = std::make_unique<tune::TuneDock> (rig.session, *this);
    }

    void later (int, std::function<void()> fn) override { deferred.push_back (std::move (fn)); }
    void narrate (int level, const juce::String& s) override { narrations.add (juce::String (level) + ": " + s); }
    std::pair<double, double> loop() override { return region; }
    void seeked() override { seeks.push_back (rig.session.playheadBeat()); }
    void relayout() override { ++relayouts; }
};
} // namespace

TEST (TuneDock, OpensOnASongWithTracksAndShowsOnlyWhereThereIsRoom)
{
    DockRig d;
    auto& dock = *d.dock;
    d.rig.session.selection.primary = 1;
    dock.open();
    EXPECT_TRUE (dock.isShown());
    EXPECT_EQ (d.relayouts, 1);
    EXPECT_EQ (d.statuses.strings.getLast(), tune::TuneDock::openingStatus()) << d.statuses.joinIntoString ("|");
    EXPECT_EQ (dock.panel.trackName, "Bass");
    EXPECT_EQ (dock.panel.region, "b4-12");

    const struct
    {
        bool open, room, visible;
    } cases[] = { { true, true, true }, { true, false, false }, { false, true, false }, { false, false, false } };
    for (const auto& c : cases)
    {
        if (c.open)
            dock.open();
        else
            dock.close();
        dock.layout ({ 0, 0, 600, 240 }, c.room);
        EXPECT_EQ (dock.panel.isVisible(), c.visible) << c.open << c.room;
    }

    // The panel's own close: closed, and the window lays out again.
    dock.open();
    const int before = d.relayouts;
    dock.panel.onClose();
    EXPECT_FALSE (dock.isShown());
    EXPECT_EQ (d.relayouts, before + 1);

    d.rig.session.store.song.tracks.clear();
    dock.open();
    EXPECT_FALSE (dock.isShown());
    EXPECT_EQ (d.statuses.strings.getLast(), "tune lab: no tracks");
}

TEST (TuneDock, ThePanelFollowsTheSelectionAndTheLoopWhileItShows)
{
    DockRig d;
    auto& dock = *d.dock;
    d.rig.session.selection.primary = 0;
    dock.open();
    dock.layout ({ 0, 0, 600, 240 }, true);
    ASSERT_EQ (dock.panel.trackName, "Drums");

    d.rig.session.selection.primary = 2;
    d.region = { -1.0, -1.0 };
    for (int i = 0; i < 10; ++i)
        dock.tick();
    EXPECT_EQ (dock.panel.trackName, "Keys") << "a few times a second the target is read again";
    EXPECT_EQ (dock.panel.region, "");

    // Hidden, it reads nothing.
    dock.layout ({ 0, 0, 600, 240 }, false);
    d.rig.session.selection.primary = 1;
    for (int i = 0; i < 20; ++i)
        dock.tick();
    EXPECT_EQ (dock.panel.trackName, "Keys");
}

TEST (TuneDock, AReportRowSeeksOneBeatBeforeItsNoteNeverBeforeTheStart)
{
    DockRig d;
    d.dock->panel.onAudition (4.0);
    d.dock->panel.onAudition (0.5);
    ASSERT_EQ (d.seeks.size(), 2u) << "each row moves the live Edit's playhead";
    EXPECT_NEAR (d.seeks[0], 3.0, 1e-6);
    EXPECT_NEAR (d.seeks[1], 0.0, 1e-6);
    EXPECT_EQ (d.statuses.strings.getLast(), "-> b0.5 (one beat of runway)");
}
