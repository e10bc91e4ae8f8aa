// The lane edit dock: pointer gestures over laid-out lanes become the right
// song edits (beats, lanes, slots), the keys and the marquee pick what lies
// under them, and the paste lands where the window says. The song edits are
// recorded by a fake target; no display.

#include "ViewSession.h"
#include "arrange/LaneEditDock.h"

#include <commands/BuiltInCommands.h>

#include <gtest/gtest.h>

namespace
{
veskdaw::SongTrack track (const juce::String& name, std::initializer_list<double> starts)
{
    veskdaw::SongTrack t;
    t.name = name;
    t.source.id = "epiano";
    for (double s : starts)
    {
        veskdaw::SongNote n;
        n.start = s;
        n.len = 0.5;
        n.pitch = 60;
        n.vel = 0.8;
        t.notes.push_back (n);
    }
    return t;
}

struct FakeEdits : veskdaw::LaneEditTarget
{
    bool restructure = true;
    std::vector<juce::String> calls;
    double blockBeats = 0.0, pasteBeat = -1.0, pasteSnap = -1.0;
    int blockLanes = 0, movedFrom = -1, movedTo = -1;
    bool cloned = false, resetView = false;

    bool mayRestructure() const override { return restructure; }
    bool moveBlock (double d, int l, bool clone) override
    {
        calls.push_back ("moveBlock");
        blockBeats = d;
        blockLanes = l;
        cloned = clone;
        return true;
    }
    bool deleteBlock() override { return note ("deleteBlock"); }
    bool transposeBlock (int) override { return note ("transposeBlock"); }
    bool repeatBlockRight (double) override { return note ("repeatBlockRight"); }
    juce::String copyBlock (double, double) override { return {}; }
    bool pasteBlock (const juce::String&, double beat, double snap, bool& viewReset) override
    {
        pasteBeat = beat;
        pasteSnap = snap;
        viewReset = resetView;
        return note ("pasteBlock");
    }
    bool toggleCell (int, double) override { return note ("toggleCell"); }
    bool editClip (int, int, int, double) override { return note ("editClip"); }
    bool editClips (int, const std::vector<int>&, double, bool) override { return note ("editClips"); }
    bool autoEdit (int, int, int, double, double, veskdaw::AutoMode) override { return note ("autoEdit"); }
    bool setTrackColour (int, const juce::String&) override { return note ("setTrackColour"); }
    bool clearRegion (int, double, double) override { return note ("clearRegion"); }
    bool duplicateRegion (int, double, double) override { return note ("duplicateRegion"); }
    bool moveTrack (int from, int to, bool) override
    {
        movedFrom = from;
        movedTo = to;
        return note ("moveTrack");
    }
    bool deleteTrack (int) override { return note ("deleteTrack"); }
    bool duplicateTrack (int) override { return note ("duplicateTrack"); }
    bool deleteBus (int) override { return note ("deleteBus"); }
    bool sectionCommand (const juce::String& c, int) override { return note ("section " + c); }
    bool setSections (const std::vector<veskdaw::SongSection>& s) override
    {
        sections = (int) s.size();
        note ("setSections");
        return mapsTaken;
    }
    bool setTempoMap (const std::vector<veskdaw::SongTempoPoint>&, double) override
    {
        note ("setTempoMap");
        return mapsTaken;
    }
    bool setMeterMap (const std::vector<veskdaw::SongMeterPoint>&) override
    {
        note ("setMeterMap");
        return mapsTaken;
    }
    bool mapsTaken = true;
    int sections = -1;

    bool note (const juce::String& c)
    {
        calls.push_back (c);
        return true;
    }
};

// The window's side of the dock, recorded: the grid snap and the loop region
// it has, the loops it was given, the panels it was asked to open.
struct DockWindow : LaneEditDock::Window
{
    double snap = 1.0;
    std::pair<double, double> loop { -1.0, -1.0 }, loopSet { -1.0, -1.0 };
    bool renames = true;
    int rebuilds = 0;
    juce::StringArray calls;

    double snapBeats() override { return snap; }
    std::pair<double, double> loopRegion() override { return loop; }
    void setLoop (double s, double e) override { loopSet = { s, e }; }
    void openTrackRack (int t) override { calls.add ("track rack " + juce::String (t)); }
    void openBusRack (int b) override { calls.add ("bus rack " + juce::String (b)); }
    void showHistory (const juce::String& t) override { calls.add ("history " + t); }
    bool renameTrack (int t, const juce::String& name) override
    {
        calls.add ("rename " + juce::String (t) + " " + name);
        return renames;
    }
    void railDrop (int t, const juce::String& shelf, const juce::String& id, double beat) override
    {
        calls.add ("drop " + juce::String (t) + " " + shelf + "/" + id + " @" + juce::String (beat, 1));
    }
    void rebuildLanes() override { ++rebuilds; }
};

// Three track lanes stacked 60 px high, 1000 wide, at 40 px a beat from beat 0.
struct LaneEditFixture : ::testing::Test
{
    static constexpr int laneHeight = 60, bodyX = LaneGeometry::maxHeader + 4;
    static constexpr double pxPerBeat = 40.0;

    juce::ScopedJuceInitialiser_GUI gui;
    juce::Component window;
    arrangetest::ViewSession rig;
    veskdaw::Song& live { rig.live };
    arrangetest::RecordedWindow asks;
    ArrangementView view { window, rig.session, asks };
    veskdaw::LaneSelection& sel { rig.session.selection };
    FakeEdits edits;
    DockWindow win;
    double& snap { win.snap };
    LaneEditDock dock { window, view, rig.session, edits, win };
    juce::String& status { rig.said.statusLine };

    void SetUp() override
    {
        TrackLane::setInstantForTesting (1);
        window.setSize (1200, 400);
        live.bpm = 120.0;
        live.lengthBars = 8.0;
        live.tracks = { track ("drums", { 0.0, 4.0 }), track ("bass", { 1.0, 2.0, 9.0 }), track ("keys", { 3.0 }) };
        asks.wire = [this] (TrackLane& lane, const LaneSpec& spec) { dock.wireLane (lane, spec); };
        view.updateLanes();
        for (int j = 0; j < view.getNumLanes(); ++j)
        {
            auto& lane = *view.getLane (j);
            lane.setBounds (0, j * laneHeight, 1000, laneHeight);
            lane.viewStart = 0.0;
            lane.pixelsPerBeat = pxPerBeat;
            lane.setVisible (true);
        }
    }
    void TearDown() override { TrackLane::setInstantForTesting (-1); }

    static juce::Point<int> at (int lane, double beat)
    {
        return { bodyX + juce::roundToInt (beat * pxPerBeat), lane * laneHeight + laneHeight / 2 };
    }
    juce::MouseEvent mouse (juce::Component& c, juce::Point<int> inWindow, juce::ModifierKeys mods = {})
    {
        const auto p = c.getLocalPoint (&window, inWindow).toFloat();
        auto src = juce::Desktop::getInstance().getMainMouseSource();
        const auto t = juce::Time::getCurrentTime();
        return juce::MouseEvent (src, p, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, t, p, t, 1, false);
    }
    // A drag on lane `lane`'s callback from one point of the window to another.
    template <typename Gesture>
    void drag (Gesture gesture, int lane, juce::Point<int> from, juce::Point<int> to, juce::ModifierKeys mods = {})
    {
        auto& c = *view.getLane (lane);
        gesture (mouse (c, from, mods), 0);
        gesture (mouse (c, to, mods), 1);
        gesture (mouse (c, to, mods), 2);
    }
};

TEST_F (LaneEditFixture, ABlockDragMovesByTheSnappedBeatsAndTheLanesCrossed)
{
    struct Case
    {
        double snap, fromBeat, toBeat;
        int fromLane, toLane;
        bool alt;
        double beats;
        int lanes;
    } cases[] = {
        { 1.0, 2.0, 4.4, 0, 0, false, 2.0, 0 },  // 2.4 beats to the bar's grid of one beat
        { 1.0, 2.0, 4.6, 0, 2, true, 3.0, 2 },   // two lanes down, cloned
        { 0.0, 3.0, 2.5, 2, 1, false, -0.5, -1 }, // no snap: the pointer's own beats
    };
    for (const auto& c : cases)
    {
        snap = c.snap;
        edits.calls.clear();
        drag ([this] (const juce::MouseEvent& e, int phase) { dock.blockDrag (e, phase); }, c.fromLane, at (c.fromLane, c.fromBeat),
              at (c.toLane, c.toBeat), c.alt ? juce::ModifierKeys::altModifier : juce::ModifierKeys());
        ASSERT_EQ (edits.calls, std::vector<juce::String> { "moveBlock" }) << "one edit per drag, at its end";
        EXPECT_NEAR (edits.blockBeats, c.beats, 1e-9);
        EXPECT_EQ (edits.blockLanes, c.lanes);
        EXPECT_EQ (edits.cloned, c.alt);
        EXPECT_FALSE (dock.gestureShown());
    }
}

TEST_F (LaneEditFixture, AReorderDragMovesTheTrackToTheSlotUnderThePointerUnlessRefused)
{
    auto reorder = [this] (const juce::MouseEvent& e, int phase) { dock.reorder (e, phase); };
    auto& c = *view.getLane (0);
    reorder (mouse (c, at (0, 1.0)), 0);
    reorder (mouse (c, { 10, 3 * laneHeight - 5 }), 1);
    EXPECT_TRUE (dock.gestureShown()) << "the slot line shows while dragging";
    EXPECT_TRUE (edits.calls.empty());
    reorder (mouse (c, { 10, 3 * laneHeight - 5 }), 2);
    EXPECT_EQ (edits.movedFrom, 0);
    EXPECT_EQ (edits.movedTo, 3) << "below the last lane's middle: after it";
    EXPECT_FALSE (dock.gestureShown());

    edits.calls.clear();
    edits.restructure = false;
    drag (reorder, 0, at (0, 1.0), { 10, 3 * laneHeight - 5 });
    EXPECT_TRUE (edits.calls.empty()) << "a refused structure edit leaves the track where it is";
    EXPECT_FALSE (dock.gestureShown());
}

TEST_F (LaneEditFixture, TheMarqueePicksTheNotesUnderItAndTheLanesShowThem)
{
    // Beats 0.5..3.5 over the first two lanes: drums' note at 0 starts before it.
    drag ([this] (const juce::MouseEvent& e, int phase) { dock.marquee (e, phase); }, 0, at (0, 0.5) - juce::Point<int> (0, 20),
          at (1, 3.5));
    EXPECT_EQ (sel.notes.count (0), 0u);
    ASSERT_EQ (sel.notes.count (1), 1u);
    EXPECT_EQ (sel.notes.at (1), std::set<unsigned> ({ 0, 1 }));
    EXPECT_EQ (view.getLane (1)->selectedNotes, std::set<unsigned> ({ 0, 1 }));
    EXPECT_TRUE (view.getLane (2)->selectedNotes.empty());
    EXPECT_TRUE (status.isNotEmpty()) << "the pick is announced";

    // The anchor of an ask about them: the first picked note on its lane.
    const auto anchor = dock.selectionAnchor();
    ASSERT_TRUE (anchor.has_value());
    EXPECT_EQ (*anchor, juce::Point<int> (at (1, 1.0).x, laneHeight + laneHeight / 2));

    // A click without a drag picks nothing.
    drag ([this] (const juce::MouseEvent& e, int phase) { dock.marquee (e, phase); }, 2, at (2, 3.0), at (2, 3.0));
    EXPECT_TRUE (sel.notes.empty());
    EXPECT_FALSE (dock.selectionAnchor().has_value());
}

TEST_F (LaneEditFixture, EscapeDropsThePickedNotesAndCtrlAPicksAllUnlessTyping)
{
    // The keys as the window's keyboard map has them: the command table's.
    bool typing = true;
    veskdaw::CommandState state;
    state.promptFocused = [&typing] { return typing; };
    state.hasNoteSelection = [this] { return ! sel.notes.empty(); };
    veskdaw::CommandTable table;
    veskdaw::addBuiltInCommands (table, state);
    dock.bindCommands (table);
    Keymap keys;
    veskdaw::fillKeymap (keys, table);

    const juce::KeyPress ctrlA ('a', juce::ModifierKeys::ctrlModifier, 'a');
    EXPECT_FALSE (keys.handle (ctrlA)) << "the text field keeps ctrl+A";
    EXPECT_TRUE (sel.notes.empty());
    typing = false;
    EXPECT_TRUE (keys.handle (ctrlA));
    EXPECT_EQ (sel.noteCount(), 6);
    EXPECT_EQ (view.getLane (2)->selectedNotes, std::set<unsigned> ({ 0 }));
    EXPECT_TRUE (keys.handle (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (sel.notes.empty());
    EXPECT_TRUE (view.getLane (2)->selectedNotes.empty());
    EXPECT_FALSE (keys.handle (juce::KeyPress (juce::KeyPress::escapeKey))) << "nothing left to drop";
}

TEST_F (LaneEditFixture, APasteLandsAtThePlayheadOrTheViewStartAndMayResetTheView)
{
    view.viewStart = 6.0;
    view.pxPerBeat = 30.0;
    dock.pasteBlock();
    EXPECT_EQ (edits.pasteBeat, 6.0) << "no live Edit: the view's start";
    EXPECT_EQ (edits.pasteSnap, 1.0);

    rig.attachEngine();
    ASSERT_TRUE (rig.session.seek (10.0));
    edits.resetView = true;
    dock.pasteBlock();
    EXPECT_NEAR (edits.pasteBeat, 10.0, 1e-6) << "the playhead";
    EXPECT_EQ (view.viewStart, 0.0) << "a paste into an empty song shows it from its start";
    EXPECT_EQ (view.pxPerBeat, 0.0);
}

TEST_F (LaneEditFixture, ADuplicatedTrackIsPickedAndLoopingTheSelectionSetsTheRegion)
{
    dock.duplicateTrack (1);
    EXPECT_TRUE (sel.lit (2));
    EXPECT_TRUE (view.getLane (2)->selected);

    const auto& loop = win.loopSet;
    dock.loopSelection();
    EXPECT_EQ (loop.first, -1.0) << "no notes picked: no region";
    dock.selectNotesOnTrack (1);
    dock.loopSelection();
    EXPECT_EQ (loop, std::make_pair (0.0, 12.0)) << "whole bars over beats 1..9.5";
    EXPECT_EQ (view.ruler.loopStart, 0.0);
    EXPECT_EQ (view.ruler.loopEnd, 12.0);
}

TEST_F (LaneEditFixture, TheBlockCommandsNudgeByTheGridAndCutOnlyAPickedBlock)
{
    veskdaw::CommandTable table;
    veskdaw::addBuiltInCommands (table, {});
    dock.bindCommands (table);

    // A nudge is one grid step, never less than a quarter beat.
    const std::pair<double, double> steps[] = { { 0.0, 0.25 }, { 4.0, 4.0 }, { 1.0, 1.0 }, { 0.125, 0.25 } };
    for (auto [grid, step] : steps)
    {
        snap = grid;
        ASSERT_TRUE (table.run ("block.nudgeRight"));
        EXPECT_EQ (edits.blockBeats, step) << grid;
        ASSERT_TRUE (table.run ("block.nudgeLeft"));
        EXPECT_EQ (edits.blockBeats, -step) << grid;
        EXPECT_EQ (edits.blockLanes, 0);
        EXPECT_FALSE (edits.cloned);
    }

    edits.calls.clear();
    ASSERT_TRUE (table.run ("block.cut"));
    EXPECT_TRUE (edits.calls.empty()) << "nothing picked: nothing cut";
    ASSERT_TRUE (table.run ("track.selectNotes")) << "no primary track: nothing picked";
    EXPECT_TRUE (sel.blockEmpty());

    sel.primary = 1;
    ASSERT_TRUE (table.run ("track.selectNotes"));
    EXPECT_EQ (sel.notes[1].size(), 3u) << "the primary lane's notes";
    ASSERT_TRUE (table.run ("block.cut"));
    ASSERT_TRUE (table.run ("block.transposeDownOct"));
    EXPECT_EQ (edits.calls, (std::vector<juce::String> { "deleteBlock", "transposeBlock" }));
}

TEST_F (LaneEditFixture, TheRulersEditsReachTheSongAndARefusedOneShowsTheSongsMapsAgain)
{
    const int& rebuilds = win.rebuilds;
    const auto& loop = win.loopSet;
    dock.wireRuler();
    auto& ruler = view.ruler;

    ruler.sections = { veskdaw::SongSection {}, veskdaw::SongSection {} };
    ruler.onSectionsChanged();
    ruler.onTempoChanged();
    EXPECT_EQ (edits.sections, 2);
    EXPECT_EQ (rebuilds, 0);
    edits.mapsTaken = false;
    ruler.onMeterChanged();
    EXPECT_EQ (rebuilds, 1) << "the ruler's copies go back to the song's";
    EXPECT_EQ (edits.calls, (std::vector<juce::String> { "setSections", "setTempoMap", "setMeterMap" }));

    ruler.onSectionCommand ("duplicate", 1);
    EXPECT_EQ (edits.calls.back(), "section duplicate");
    ruler.onLoopChanged (4.0, 8.0);
    EXPECT_EQ (loop, std::make_pair (4.0, 8.0));
}
} // namespace

// The Edit menu's loop-region verbs reach the track they name (or the
// selection's), and nothing for a track without a lane.
TEST_F (LaneEditFixture, TheLoopRegionCommandsEditTheNamedTrack)
{
    veskdaw::CommandTable table;
    veskdaw::addBuiltInCommands (table, {});
    dock.bindCommands (table);
    win.loop = { 0.0, 8.0 };
    ASSERT_TRUE (table.run ("edit.duplicateLoopRegion", 1));
    ASSERT_TRUE (table.run ("edit.clearLoopRegion", 2));
    EXPECT_EQ (edits.calls, (std::vector<juce::String> { "duplicateRegion", "clearRegion" }));
    edits.calls.clear();
    table.run ("edit.clearLoopRegion", 7);
    table.run ("edit.duplicateLoopRegion"); // no argument and no selection
    EXPECT_TRUE (edits.calls.empty());
    dock.selectTrack (0, false);
    table.run ("edit.duplicateLoopRegion");
    EXPECT_EQ (edits.calls, (std::vector<juce::String> { "duplicateRegion" }));
}

// A layer that exists only in the take: its header, its menu's edits and
// its mix controls say why they wait, and edit nothing.
TEST_F (LaneEditFixture, TakeOnlyLanesSayWhyTheyWait)
{
    veskdaw::Song take = live;
    take.tracks.push_back (track ("strings", { 0.0 }));
    rig.stream (take);
    view.updateLanes();
    ASSERT_EQ (view.getNumLanes(), 4);
    auto& lane = *view.getLane (3);
    lane.setBounds (0, 3 * laneHeight, 1000, laneHeight);
    lane.setVisible (true);

    // While the take still streams in, the layer is still being composed.
    lane.onMove (1);
    EXPECT_EQ (status, "the agent is still composing this layer - it lands with the proposal");
    status.clear();

    // Offered for KEEP or PASS, it waits for KEEP.
    rig.propose (take);

    // A press on the header (also over its greyed controls, which let it
    // through to the lane) shows the refusal; the lane's menu offers the
    // edits, each of which refuses in turn.
    const auto header = juce::Point<int> (lane.muteButton.getBounds().getCentre()) + lane.getPosition();
    EXPECT_EQ (lane.getComponentAt (lane.getLocalPoint (&window, header)), &lane);
    lane.mouseDown (mouse (lane, header, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (status, "this layer arrives with the take - KEEP to make it real");

    status.clear();
    for (auto* f : { &lane.onDelete, &lane.onDuplicateRegion, &lane.onClearRegion, &lane.onDuplicate })
    {
        ASSERT_TRUE (*f != nullptr);
        (*f)();
        EXPECT_EQ (status, "this layer arrives with the take - KEEP to make it real");
        status.clear();
    }
    ASSERT_TRUE (lane.onVolume != nullptr);
    lane.onVolume (-6.0);
    EXPECT_FALSE (status.isEmpty());

    // A right-click on the header or the body says it too, and so does
    // opening one of the layer's faces.
    for (const auto where : { header, at (3, 2.0) })
    {
        status.clear();
        lane.mouseDown (mouse (lane, where, juce::ModifierKeys::rightButtonModifier));
        EXPECT_EQ (status, "this layer arrives with the take - KEEP to make it real") << where.toString();
    }
    status.clear();
    ASSERT_TRUE (lane.onOpenFace != nullptr);
    lane.onOpenFace (0);
    EXPECT_EQ (status, "this layer arrives with the take - KEEP to make it real");
    EXPECT_TRUE (edits.calls.empty());
}

// A song lane's menu opens its track's rack and history, a bus lane's its
// bus's rack, a rail drop reaches the window with its beat, and a refused
// rename lays the lanes out again to show the stored name; a section clicked
// on the ruler moves the transport there.
TEST_F (LaneEditFixture, TheLanesMenusReachTheWindowAndASectionClickSeeks)
{
    live.buses.push_back ({ "verb", 0.0, {} });
    view.updateLanes();
    ASSERT_EQ (view.getNumLanes(), 4);
    auto& bass = *view.getLane (1);
    bass.onOpenRack();
    bass.onShowHistory();
    view.getLane (3)->onOpenRack();
    bass.onRailDrop ("CRATE", "loop_a", 2.5);
    bass.onRename ("low end");
    EXPECT_EQ (win.rebuilds, 0);
    win.renames = false;
    bass.onRename ("drums");
    EXPECT_EQ (win.rebuilds, 1) << "the label shows the stored name again";
    EXPECT_EQ (win.calls, (juce::StringArray { "track rack 1", "history bass", "bus rack 0", "drop 1 CRATE/loop_a @2.5",
                                                "rename 1 low end", "rename 1 drums" }));

    rig.attachEngine();
    dock.wireRuler();
    view.ruler.onSectionClicked (8.0);
    EXPECT_NEAR (rig.session.playheadBeat(), 8.0, 1e-6);
}
