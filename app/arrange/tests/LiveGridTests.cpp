/*
 * Checks the live grid on two levels: pure functions that edit a Song or compute layout, and the
 * LiveGrid component driven through its methods, mouse events and snapshots. The plain tests need
 * only a Song. The others share a fixture that owns the song, stands in for its owner and wires
 * the grid's callbacks. An edit goes from the grid to the owner, which records the song's text,
 * applies the change and, if an Edit exists, rebuilds it. Playback tests must call rebuild()
 * first, then queue launches and render audio on the test's thread, because queued launches and
 * stops take effect only as time is rendered.
 */
#include "arrange/LiveGrid.h"

#include <commands/look/Theme.h>
#include <engine/bridge/EditBuilder.h>
#include <engine/bridge/TransportBridges.h>
#include <song/SongFile.h>

#include <engine/model/Clip.h>
#include <engine/model/Edit.h>
#include <engine/model/Engine.h>
#include <engine/live/Launcher.h>
#include <engine/playback/RenderPlan.h>

#include <gtest/gtest.h>

#include <cmath>

namespace lg = veskdaw::livegrid;
using PlayState = engine::LaunchHandle::PlayState;

namespace
{
// Fields other than start, length and pitch keep the SongNote defaults, so tests that compare
// whole songs differ only in what they set.
veskdaw::SongNote note (double start, double len = 0.5, int pitch = 60)
{
    veskdaw::SongNote n;
    n.start = start;
    n.len = len;
    n.pitch = pitch;
    return n;
}

// `present` must be set here: a default SongSlot counts as an empty cell, however many notes it
// holds. Without a list the slot gets one note at beat 0, so each pass of the loop adds exactly
// one note when a capture is landed.
veskdaw::SongSlot slot (double length, std::vector<veskdaw::SongNote> notes = { note (0) })
{
    veskdaw::SongSlot s;
    s.present = true;
    s.lengthBeats = length;
    s.notes = std::move (notes);
    return s;
}

// Slots are taken by position, the first being column 0. A vector of nine default slots therefore
// makes nine columns that are all empty cells.
veskdaw::SongTrack track (const juce::String& name, std::vector<veskdaw::SongSlot> slots = {})
{
    veskdaw::SongTrack t;
    t.name = name;
    t.source.kind = "audio"; // no instrument: the launcher plays the slots all the same
    t.slots = std::move (slots);
    return t;
}

// Comparing the serialized text covers every field that songToVar writes, so an edit that touches
// something unexpected shows up without a field-by-field check.
juce::String textOf (const veskdaw::Song& s) { return juce::JSON::toString (veskdaw::songToVar (s), true); }

// The press position equals the current one and the moved flag is false, so the component sees a
// click, not a drag. Positions are in the component's own coordinates.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<int> p,
                          juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1)
{
    const auto pos = p.toFloat();
    const auto t = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods, 0.0f, 0.0f, 0.0f, 0.0f,
                             0.0f, &c, &c, t, pos, t, clicks, false);
}

// A grid on a song, its owner's callbacks recorded, and (on request) an
// offline Edit built from the song that the owner rebuilds after each edit,
// as the window does.
struct GridFixture : ::testing::Test
{
    // Declaration order matters here. Members are destroyed in reverse, so the grid goes first,
    // then its owner, then the song, the Edit, the engine it was built on, and JUCE last. Moving
    // `edit` above `eng` would let the engine die before its Edit.
    juce::ScopedJuceInitialiser_GUI gui;
    engine::Engine eng { "live-grid-test" };
    std::unique_ptr<engine::Edit> edit;
    veskdaw::Song song;
    // An entry is added as soon as an allowed edit is asked for, even if the change then returns
    // false. An empty list with `allowed` set thus proves that the grid never asked.
    juce::StringArray before; // the song as each snapshot saw it
    // `edited` counts only changes that returned true, while the other two count callbacks from
    // the grid.
    int edited = 0, launchesAsked = 0, scenesLaunched = 0;

    // The song's owner as the session is: asked, a snapshot before the
    // change, the Edit rebuilt after one that changed the song.
    struct Owner : veskdaw::SongEditTarget
    {
        GridFixture& f;
        bool allowed = true;
        int asked = 0;
        explicit Owner (GridFixture& fixture) : f (fixture) {}
        // Returns false both when refused and when the change did nothing; only a refusal leaves
        // no snapshot. The checks on kind and rebuildEngine apply to every edit in these tests, so
        // a grid edit of another kind fails wherever it happens.
        bool editSong (veskdaw::EditKind kind, const std::function<bool (veskdaw::Song&)>& change, bool rebuildEngine) override
        {
            EXPECT_EQ (kind, veskdaw::EditKind::structure);
            EXPECT_TRUE (rebuildEngine);
            ++asked;
            if (! allowed)
                return false;
            // The text must be taken before `change` runs, as the change works on the song in
            // place and the old state is gone afterwards.
            f.before.add (textOf (f.song));
            if (! change (f.song))
                return false;
            ++f.edited;
            // Tests that never call rebuild() have no Edit and stay purely on the song. For the
            // others the grid's handles now belong to a new Edit, so a handle fetched earlier must
            // not be kept across an edit.
            if (f.edit != nullptr)
                f.rebuild();
            return true;
        }
        bool editSongStep (veskdaw::EditKind, const std::function<bool (veskdaw::Song&)>&, bool) override
        {
            ADD_FAILURE() << "the grid's edits are no gestures";
            return false;
        }
        bool endSongEdit() override { return false; }
    } owner { *this };
    LiveGrid grid { owner };

    void SetUp() override
    {
        song.lengthBars = 8;
        grid.setSize (900, 400);
        // Counts the request even without an Edit. A transport that already runs is left alone, so
        // launching during playback does not restart it.
        grid.onBeforeLaunch = [this] {
            ++launchesAsked;
            if (edit != nullptr && ! edit->getTransport().isPlaying())
                edit->getTransport().play();
        };
        grid.onSceneLaunched = [this] { ++scenesLaunched; };
        grid.onGetEdit = [this] { return edit.get(); };
        // Beats are derived from the transport's time through the song's tempo and meter. Without
        // an Edit the position is 0.0, which is what capture sees in the tests that have none.
        grid.onNowBeat = [this] { return veskdaw::quarterAtTime (song, edit.get(), edit ? edit->getTransport().getPosition() : 0.0); };
        grid.onBarOfBeat = [this] (double b) { return song.barAtBeat (b); };
        grid.onBeatOfBar = [this] (double bar) { return song.barStartBeat (bar); };
        // The grid keeps a pointer to this member, so tests change the song in place and the grid
        // sees it at once.
        grid.song = &song;
    }
    // Carries nothing over from the old Edit: transport position, play state and queued launches
    // all start afresh unless the grid restores them.
    void rebuild() { edit = veskdaw::buildEdit (eng, song); }

    // Renders on this thread as the device would, `seconds` more.
    void run (double seconds)
    {
        const double rate = eng.getEngineBehaviour().getDefaultSampleRate();
        // Rounded to whole samples. A zero or negative duration renders nothing, because the loop
        // needs at least one sample left.
        auto left = (juce::int64) std::llround (seconds * rate);
        juce::AudioBuffer<float> out (2, 441);
        while (left > 0)
        {
            // Done before each block so that plan changes made since the last one are heard by the
            // block about to be rendered.
            edit->flushPlan();
            // The last block is shortened to what is left, which keeps the transport on the
            // requested time instead of overshooting by up to a block. The buffer holds 441
            // samples, so n must not exceed that.
            const int n = (int) juce::jmin ((juce::int64) 441, left);
            out.clear();
            edit->getPlayback().process (out.getArrayOfWritePointers(), 2, n);
            left -= n;
        }
    }
    // A cell without a handle reads as stopped. Tests that need to know the clip exists must check
    // handleFor themselves.
    PlayState stateOf (int t, int s) const
    {
        auto* h = grid.handleFor (t, s);
        return h != nullptr ? h->getPlayingStatus() : PlayState::stopped;
    }
};
} // namespace

//==============================================================================
TEST (LiveGridEdits, SceneColumnsAndTitles)
{
    // No song and an empty song both give the minimum of four columns. Past that the larger of
    // scene names and slots decides: six names against nine slots give nine.
    EXPECT_EQ (lg::sceneCount (nullptr), 4);
    veskdaw::Song s;
    EXPECT_EQ (lg::sceneCount (&s), 4);
    s.scenes = { "a", "b", "c", "d", "e", "" };
    s.tracks = { track ("x", std::vector<veskdaw::SongSlot> (9)) };
    EXPECT_EQ (lg::sceneCount (&s), 9);
    EXPECT_EQ (lg::sceneTitle (s, 0), "a");
    EXPECT_EQ (lg::sceneTitle (s, 5), "Scene 6"); // empty name: the menu says "Scene 6"
    EXPECT_EQ (lg::sceneTitle (s, 8), "Scene 9");
}

TEST (LiveGridEdits, SeedNeverOverwritesAndNamesByColumnLetter)
{
    veskdaw::Song s;
    s.tracks = { track ("Bass") };
    s.tracks[0].notes = { note (0), note (15.5, 4.0), note (16), note (40) };
    // Index 27 is the 28th column and its letter wraps after Z: 27 - 26 = 1, hence "B". The slot
    // list and the scene names both grow to 28, with the slots in between left empty.
    ASSERT_TRUE (lg::seedSlot (s, 0, 27));
    const auto& slots = s.tracks[0].slots;
    ASSERT_EQ (slots.size(), 28u);
    EXPECT_EQ (slots[27].name, "Bass B");
    EXPECT_DOUBLE_EQ (slots[27].lengthBeats, 16.0);
    // Notes are chosen by where they start within the 16-beat loop. Those at 0 and 15.5 are in,
    // the one at 16 is already outside. The second keeps its length of 4 and so rings to 19.5.
    ASSERT_EQ (slots[27].notes.size(), 2u);
    EXPECT_DOUBLE_EQ (slots[27].notes[1].len, 4.0); // not cut at the loop end
    EXPECT_FALSE (slots[26].present);
    EXPECT_EQ (s.scenes.size(), 28);
    EXPECT_EQ (s.scenes[27], "Scene 28");

    const auto seeded = textOf (s);
    // Three refusals: the slot is taken, the song has only one track, and the column is negative.
    // Each must return false and leave the song's text as it was.
    EXPECT_FALSE (lg::seedSlot (s, 0, 27));
    EXPECT_FALSE (lg::seedSlot (s, 1, 0));
    EXPECT_FALSE (lg::seedSlot (s, 0, -1));
    EXPECT_EQ (textOf (s), seeded);
    ASSERT_TRUE (lg::seedSlot (s, 0, 0));
    EXPECT_EQ (s.tracks[0].slots[0].name, "Bass A");
}

TEST (LiveGridEdits, RenameFollowChanceAndCrateLoops)
{
    veskdaw::Song s;
    s.scenes = { "intro" };
    s.tracks = { track ("t", { slot (4) }) };
    struct Case { const char* text; bool changes; const char* stored; };
    // The cases run in order on one song. Names are trimmed first, a blank or equal result is no
    // change, and longer names are cut to 18 characters: "a name of thirty c".
    const Case renames[] = {
        { "   ", false, "intro" },
        { " intro ", false, "intro" },
        { "a name of thirty characters!!", true, "a name of thirty c" },
        { "drop", true, "drop" },
    };
    for (const auto& c : renames)
    {
        EXPECT_EQ (lg::renameScene (s, 0, c.text), c.changes) << c.text;
        EXPECT_EQ (s.scenes[0], c.stored) << c.text;
    }
    EXPECT_TRUE (lg::renameScene (s, 2, "late")); // names the columns before it
    EXPECT_EQ (s.scenes.joinIntoString ("|"), "drop|Scene 2|late");

    // The return value says whether the song changed. Repeating a value, an unknown action and a
    // column without a slot (the track has one, index 3 is asked for) all give false.
    EXPECT_TRUE (lg::setFollow (s, 0, 0, "next"));
    EXPECT_FALSE (lg::setFollow (s, 0, 0, "next"));
    EXPECT_FALSE (lg::setFollow (s, 0, 0, "sideways"));
    EXPECT_FALSE (lg::setFollow (s, 0, 3, "any"));
    EXPECT_TRUE (lg::setFollowChance (s, 0, 0, 0.5));
    EXPECT_FALSE (lg::setFollowChance (s, 0, 0, 0.5));
    EXPECT_DOUBLE_EQ (s.tracks[0].slots[0].followChance, 0.5);

    // a crate loop of two 6/8 bars from two tracks, dropped on the sixth column
    veskdaw::Song loop;
    loop.lengthBars = 2;
    loop.meterMap = { { 0.0, 6, 8 } };
    loop.tracks = { track ("k"), track ("h") };
    loop.tracks[0].notes = { note (0, 0.5, 36) };
    loop.tracks[1].notes = { note (1, 0.5, 42), note (2, 0.5, 42) };
    s.scenes = { "a", "b", "c", "d" };
    // A loop without content is refused, and the column list does not grow for it.
    EXPECT_FALSE (lg::placeCrateLoop (s, 0, 5, veskdaw::Song(), "empty"));
    // Two 6/8 bars are 2 * 3 = 6 quarter beats. The notes of both tracks are merged into one slot,
    // 1 + 2 = 3, and the name is cut to 14 characters. Landing on index 5 also names the two new
    // columns.
    ASSERT_TRUE (lg::placeCrateLoop (s, 0, 5, loop, "house_groove_tight_01"));
    const auto& placed = s.tracks[0].slots[5];
    EXPECT_TRUE (placed.present);
    EXPECT_EQ (placed.name, "house_groove_t");
    EXPECT_DOUBLE_EQ (placed.lengthBeats, 6.0);
    ASSERT_EQ (placed.notes.size(), 3u);
    EXPECT_EQ (placed.notes[0].pitch, 36);
    EXPECT_EQ (s.scenes.joinIntoString ("|"), "a|b|c|d|Scene 5|Scene 6");
    // onto a slot that has a follow action: the notes are replaced, the rest stays
    ASSERT_TRUE (lg::placeCrateLoop (s, 0, 0, loop, "x"));
    EXPECT_EQ (s.tracks[0].slots[0].follow, "next");
    EXPECT_EQ (s.tracks[0].slots[0].notes.size(), 3u);
}

TEST (LiveGridEdits, GeometryHitsAndScrollRanges)
{
    lg::Geometry g;
    g.width = 900;
    g.height = 400;
    g.scenes = 4;
    g.tracks = 3;
    EXPECT_EQ (g.cellW(), 180); // (900 - 20 - 157) / 4
    EXPECT_EQ (g.cellH(), 84);  // clamped from 112
    EXPECT_EQ (g.cell (1, 2), juce::Rectangle<int> (143 + 2 * 185, 39 + 89, 180, 82));
    struct Case { juce::Point<int> p; int track, slot; };
    // Right and bottom edges are exclusive. The first cell spans x 143 to 322 and y 39 to 120, so
    // 323 is in the gap. Row 2 starts at 39 + 2 * 89 = 217 and is 82 high, so 298 is its last
    // pixel and 299 is outside.
    const Case hits[] = {
        { { 143, 39 }, 0, 0 },  { { 322, 120 }, 0, 0 }, { { 323, 39 }, -1, -1 }, // the gap between columns
        { { 330, 120 }, 0, 1 }, { { 515, 130 }, 1, 2 }, { { 600, 298 }, 2, 2 },
        { { 600, 299 }, -1, -1 }, { { 100, 60 }, -1, -1 }, // the track headers
        { { 200, 20 }, -1, -1 },
    };
    for (const auto& c : hits)
        EXPECT_EQ (g.cellAt (c.p), std::make_pair (c.track, c.slot)) << c.p.toString();
    // Columns reach slightly further left than their cells: x 140 still counts as column 0
    // although its cell starts at 143.
    EXPECT_EQ (g.columnAt (140), 0);
    EXPECT_EQ (g.columnAt (330), 1);
    EXPECT_EQ (g.columnAt (100), -1);
    EXPECT_EQ (g.columnAt (899), -1); // past the last column

    // 12 columns of 118 overflow a 900-px grid; 9 rows of 42 a 400-px one
    g.scenes = 12;
    g.tracks = 9;
    // Each column takes 118 + 5 px and each row 42 + 5. That gives 1476 - 900 + 151 = 727 px
    // sideways and 423 + 47 - 400 = 70 px down.
    EXPECT_EQ (g.maxScrollX(), 12 * 123 - 900 + 151);
    EXPECT_EQ (g.maxScrollY(), 9 * 47 + 47 - 400);
    g.scrollX = 5000;
    g.scrollY = -3;
    g.clampScroll();
    EXPECT_EQ (g.scrollX, g.maxScrollX());
    EXPECT_EQ (g.scrollY, 0);
}

//==============================================================================
TEST_F (GridFixture, EveryEditSnapshotsTheSongBeforeItChanges)
{
    song.tracks = { track ("a", { slot (4), slot (4) }), track ("b", { slot (4) }) };
    song.tracks[0].notes = { note (0) };
    song.scenes = { "one" };
    struct Case { const char* what; std::function<void()> edit; };
    // Each entry must really change the song, as one snapshot and one reported edit are expected
    // of each. The seed is made on a track without notes, which still creates a slot. The capture
    // holds a launch at beat 0 and a stop at beat 8.
    const Case cases[] = {
        { "seed", [&] { grid.seedSlot (1, 2); } },
        { "clear slot", [&] { grid.clearSlot (0, 1); } },
        { "clear column", [&] { grid.clearColumn (0); } },
        { "follow", [&] { grid.setFollow (0, 0, "any"); } },
        { "chance", [&] { grid.setFollowChance (0, 0, 0.25); } },
        { "rename", [&] { grid.beginSceneRename (0); grid.renameEditor->setText ("two"); grid.commitSceneRename(); } },
        { "capture", [&] { grid.capEvents = { { 0, 0, 0, true }, { 8, 0, 0, false } }; grid.materialize (8); } },
    };
    for (const auto& c : cases)
    {
        // fresh slots for each case
        song.tracks[0].slots = { slot (4), slot (4) };
        song.tracks[1].slots = { slot (4) };
        const auto was = textOf (song);
        before.clear();
        edited = 0;
        c.edit();
        ASSERT_EQ (before.size(), 1) << c.what;
        EXPECT_EQ (before[0], was) << c.what << ": the snapshot holds the song before the edit";
        EXPECT_NE (textOf (song), was) << c.what;
        EXPECT_EQ (edited, 1) << c.what;
    }
}

TEST_F (GridFixture, GesturesThatChangeNothingReportNothing)
{
    song.tracks = { track ("a", { slot (4) }) };
    song.scenes = { "one" };
    const auto was = textOf (song);
    // All of these must be recognised as no change before the owner is asked, because asking alone
    // would add a snapshot.
    grid.seedSlot (0, 0);           // present: a seed never overwrites
    grid.clearSlot (0, 3);          // no such slot
    grid.clearColumn (2);           // nothing in the column
    grid.setFollow (0, 0, "");      // already looping
    grid.setFollowChance (0, 0, 1); // already 1
    grid.beginSceneRename (0);
    grid.renameEditor->setText ("   ");
    grid.commitSceneRename();
    grid.beginSceneRename (0);
    grid.renameEditor->setText ("other");
    grid.cancelSceneRename();       // Escape
    // A stop without a launch before it yields no notes. The events are still used up, so they
    // cannot leak into a later capture.
    grid.capEvents = { { 0, 0, 0, false } };
    grid.materialize (8);
    EXPECT_TRUE (grid.capEvents.empty());
    EXPECT_EQ (textOf (song), was);
    EXPECT_TRUE (before.isEmpty());
    EXPECT_EQ (edited, 0);
}

TEST_F (GridFixture, RefusedEditsChangeNothingAndCaptureWaitsToLand)
{
    song.tracks = { track ("a", { slot (4) }) };
    owner.allowed = false;
    const auto was = textOf (song);
    // These three would all change the song if allowed, so `asked` reaches 3 while snapshots and
    // edits stay at none.
    grid.clearSlot (0, 0);
    grid.seedSlot (0, 1);
    grid.setFollow (0, 0, "stop");
    EXPECT_EQ (owner.asked, 3);
    EXPECT_EQ (textOf (song), was);
    EXPECT_TRUE (before.isEmpty());
    EXPECT_EQ (edited, 0);

    // capture off while refused: still capturing, the launches kept
    grid.toggleCapture();
    // Put in by hand, since no Edit runs here. Once allowed, the launch from beat 0 to 8 covers
    // two passes of the 4-beat loop, and its single note lands twice.
    grid.capEvents = { { 0, 0, 0, true }, { 8, 0, 0, false } };
    grid.toggleCapture();
    EXPECT_TRUE (grid.capturing);
    EXPECT_EQ (grid.capEvents.size(), 2u);
    EXPECT_EQ (textOf (song), was);
    owner.allowed = true;
    grid.toggleCapture();
    EXPECT_FALSE (grid.capturing);
    EXPECT_EQ (song.tracks[0].notes.size(), 2u);
    EXPECT_EQ (before.size(), 1);
}

TEST_F (GridFixture, SlotsAndScenesLaunchOnTheOfflineEdit)
{
    song.scenes = { "A", "B" };
    song.tracks = { track ("a", { slot (4), slot (4) }), track ("b", { slot (4) }) };
    rebuild();
    ASSERT_NE (grid.handleFor (0, 1), nullptr);
    EXPECT_EQ (grid.handleFor (1, 1), nullptr); // an empty cell has no clip
    EXPECT_EQ (grid.handleFor (2, 0), nullptr);

    // One scene starts two slots but asks for the transport just once, so the callback is per
    // gesture and not per slot.
    grid.launchScene (0);
    EXPECT_EQ (launchesAsked, 1);
    EXPECT_EQ (scenesLaunched, 1);
    EXPECT_EQ (grid.lastScene, 0);
    EXPECT_TRUE (edit->getTransport().isPlaying()) << "a launch starts a stopped transport";
    run (0.1);
    EXPECT_EQ (stateOf (0, 0), PlayState::playing);
    EXPECT_EQ (stateOf (1, 0), PlayState::playing);

    // scene B: track b has no slot there, so it stops
    grid.launchScene (1);
    // The time is now 2.2 s. The switch was queued at 0.1 s and happened on the bar line at 2 s;
    // until then scene A's slots go on playing.
    run (2.1); // past the next bar line (a bar is 2 s at 120)
    EXPECT_EQ (stateOf (0, 0), PlayState::stopped);
    EXPECT_EQ (stateOf (0, 1), PlayState::playing);
    EXPECT_EQ (stateOf (1, 0), PlayState::stopped);

    // a click on a playing slot stops it; on a queued one it asks again
    grid.launchSlot (0, 1);
    EXPECT_EQ (grid.handleFor (0, 1)->getQueuedStatus(), engine::LaunchHandle::QueueState::stopQueued);
    // Asked twice on purpose: the second click must not turn the queued launch into a stop. The
    // run that follows passes the bar line at 4 s, where both requests take effect.
    grid.launchSlot (1, 0);
    grid.launchSlot (1, 0);
    EXPECT_EQ (grid.handleFor (1, 0)->getQueuedStatus(), engine::LaunchHandle::QueueState::playQueued);
    run (2.0);
    EXPECT_EQ (stateOf (0, 1), PlayState::stopped);
    EXPECT_EQ (stateOf (1, 0), PlayState::playing);

    // Two scenes are named, yet the grid shows at least four columns; index 7 lies beyond those
    // too. lastScene must keep the value of the last real launch.
    grid.launchScene (7); // past the columns: nothing
    EXPECT_EQ (grid.lastScene, 1);
    grid.stopAll();
    run (2.0);
    EXPECT_EQ (stateOf (1, 0), PlayState::stopped);
}

TEST_F (GridFixture, AGridEditKeepsThePerformanceGoing)
{
    song.tracks = { track ("a", { slot (4), slot (4) }), track ("b", { slot (8) }) };
    rebuild();
    grid.launchSlot (0, 0);
    grid.launchSlot (1, 0);
    run (2.5);
    ASSERT_EQ (stateOf (0, 0), PlayState::playing);
    grid.launchSlot (1, 0); // stop queued for b: the edit must not undo that stop
    const double pos = edit->getTransport().getPosition();
    // Kept only to compare addresses. The new Edit is built while the old one is still alive, so
    // the two cannot be equal.
    auto* old = edit.get();

    grid.setFollow (0, 1, "next"); // the owner rebuilds the Edit
    ASSERT_NE (edit.get(), old);
    EXPECT_TRUE (edit->getTransport().isPlaying());
    // The fixture's rebuild restores nothing, so the position and the running transport come from
    // the grid's handling of the edit.
    EXPECT_NEAR (edit->getTransport().getPosition(), pos, 1e-9);
    // Slot a was playing and is queued to play again in the new Edit. Slot b was about to stop, so
    // it gets no request at all: queuing every slot that was sounding would revive it.
    EXPECT_EQ (grid.handleFor (0, 0)->getQueuedStatus(), engine::LaunchHandle::QueueState::playQueued);
    EXPECT_FALSE (grid.handleFor (1, 0)->getQueuedStatus().has_value());
    run (2.0);
    EXPECT_EQ (stateOf (0, 0), PlayState::playing);
    EXPECT_EQ (stateOf (1, 0), PlayState::stopped);

    // with nothing playing an edit starts nothing
    edit->getTransport().stop();
    // The grid must look at whether the transport runs, not just at which slots had been launched;
    // otherwise an edit after stop would start playback.
    grid.setFollow (0, 1, "any");
    EXPECT_FALSE (edit->getTransport().isPlaying());
}

TEST_F (GridFixture, CaptureLogsLaunchesAtBarLinesAndLandsThem)
{
    song.tracks = { track ("a", { slot (4, { note (0), note (2) }) }) };
    rebuild();
    edit->getTransport().play();
    run (1.0); // beat 2 of bar 1
    grid.toggleCapture();
    EXPECT_TRUE (grid.capturing);
    // Capture begins on the next bar line, not at the moment of the click: from beat 2 that is
    // beat 4.
    EXPECT_DOUBLE_EQ (grid.capStartBeat, 4.0);
    grid.launchSlot (0, 0);
    run (4.0); // to beat 10
    // A click on the playing slot is a stop. At 120 bpm, 5 s is beat 10, so the stop is logged at
    // the next bar line, beat 12, matching when it will be heard.
    grid.launchSlot (0, 0);
    ASSERT_EQ (grid.capEvents.size(), 2u);
    EXPECT_DOUBLE_EQ (grid.capEvents[0].beat, 4.0);
    EXPECT_DOUBLE_EQ (grid.capEvents[1].beat, 12.0);
    grid.toggleCapture(); // lands [4, 12]: two passes of the loop
    EXPECT_FALSE (grid.capturing);
    EXPECT_TRUE (grid.capEvents.empty());
    // The slot's notes at 0 and 2 are laid down from beat 4 and again from beat 8, giving 4, 6, 8
    // and 10.
    ASSERT_EQ (song.tracks[0].notes.size(), 4u);
    EXPECT_DOUBLE_EQ (song.tracks[0].notes[3].start, 10.0);
    EXPECT_EQ (before.size(), 1);
    EXPECT_EQ (edited, 1);

    // not capturing: launches are not logged
    grid.launchSlot (0, 0);
    EXPECT_TRUE (grid.capEvents.empty());
}

TEST_F (GridFixture, ProgressInSixEightMeasuresTheLoopThatPlays)
{
    song.meterMap = { { 0.0, 6, 8 } };
    song.tracks = { track ("a", { slot (4) }) };
    rebuild();
    grid.launchSlot (0, 0);
    run (0.05); // starts on the first bar line, time 0
    ASSERT_EQ (stateOf (0, 0), PlayState::playing);
    // the loop lasts as long as its clip; the bar shows how far through it the sound is
    auto* clip = edit->getTrack (0)->getClipSlotList().getSlot (0)->getClip();
    // Taken from the clip itself rather than worked out from beats, so the test does not repeat a
    // conversion the grid might get wrong in 6/8.
    const double loopSeconds = clip->getPosition().getLength();
    for (double at : { 0.3, 1.1, 2.45 })
    {
        // Renders only the difference up to the wanted time, so the times in the list must ascend;
        // an earlier one would render nothing.
        run (at - edit->getTransport().getPosition());
        const double played = edit->getTransport().getPosition();
        const double expected = std::fmod (played, loopSeconds) / loopSeconds;
        EXPECT_NEAR (grid.progressOf (0, 0), expected, 0.02) << at;
    }
    grid.forcedProgress = 0.62;
    EXPECT_DOUBLE_EQ (grid.progressOf (0, 0), 0.62);
    // Wraps over the loop length: 10 beats into a 4-beat loop leaves 2, which is 0.5. A length of
    // zero gives -1 instead of a division by zero.
    EXPECT_DOUBLE_EQ (lg::loopFraction (10, 4), 0.5);
    EXPECT_DOUBLE_EQ (lg::loopFraction (1, 0), -1.0);
}

//==============================================================================
TEST_F (GridFixture, MouseMenusAndDrops)
{
    song.tracks = { track ("a", { slot (4) }), track ("b") };
    song.tracks[1].notes = { note (1) };
    const auto cell = grid.cellBounds (0, 0).getCentre();
    const auto empty = grid.cellBounds (1, 1).getCentre();

    grid.togglePoint (0, 0);
    EXPECT_EQ (std::make_pair (grid.pointTrack, grid.pointSlot), std::make_pair (0, 0));
    grid.togglePoint (0, 0);
    EXPECT_EQ (grid.pointTrack, -1);
    grid.mouseUp (mouseAt (grid, { 100, 10 }));
    EXPECT_TRUE (grid.capturing) << "the capture button";
    grid.mouseUp (mouseAt (grid, { 100, 10 }));
    EXPECT_FALSE (grid.capturing);
    // The double click seeds this cell from the track's note at beat 1. It is no longer empty
    // afterwards, and the drop at the end of the test lands on it.
    grid.mouseDoubleClick (mouseAt (grid, empty, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_TRUE (song.tracks[1].slots[1].present);
    grid.mouseDoubleClick (mouseAt (grid, { grid.cellBounds (0, 2).getCentreX(), 15 }, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_EQ (grid.renamingScene(), 2);
    grid.cancelSceneRename();

    // the chance items wait for a follow action; the follow items set it
    auto menu = grid.slotMenu (0, 0);
    // The iterator descends into submenus. The map stores pointers to items held by `menu`, which
    // must therefore stay alive while they are used.
    juce::PopupMenu::MenuItemIterator it (menu, true);
    std::map<juce::String, const juce::PopupMenu::Item*> items;
    while (it.next())
        items[it.getItem().text] = &it.getItem();
    ASSERT_TRUE (items.count ("50%") && items.count ("next scene") && items.count ("loop (default)"));
    EXPECT_FALSE (items["50%"]->isEnabled);
    EXPECT_TRUE (items["loop (default)"]->isTicked);
    // Runs the item's action directly, without opening the menu, so the edit goes through the same
    // path as a user's choice.
    items["next scene"]->action();
    EXPECT_EQ (song.tracks[0].slots[0].follow, "next");

    auto sceneMenu = grid.sceneMenu (1);
    juce::PopupMenu::MenuItemIterator sit (sceneMenu);
    ASSERT_TRUE (sit.next());
    EXPECT_EQ (sit.getItem().text, "Scene 2"); // named by the seed of column 2

    // drops: a lane header's text is refused; one line is taken but does nothing
    std::vector<juce::String> drops;
    grid.onSlotDrop = [&] (int t, int k, const juce::String& section, const juce::String& id) {
        drops.push_back (juce::String (t) + "," + juce::String (k) + " " + section + ":" + id);
    };
    auto source = [&] (const juce::String& text, juce::Point<int> at) {
        return juce::DragAndDropTarget::SourceDetails (text, nullptr, at);
    };
    // A drag text is a section, a line break and an id. "CRATE" without the break is refused, and
    // with the break but an empty id the drop reports nothing.
    EXPECT_FALSE (grid.isInterestedInDragSource (source ("CTX\nbass", cell)));
    EXPECT_FALSE (grid.isInterestedInDragSource (source ("CRATE", cell)));
    EXPECT_TRUE (grid.isInterestedInDragSource (source ("CRATE\nloop_1", cell)));
    grid.itemDropped (source ("CRATE\n", cell));
    grid.itemDropped (source ("CRATE\nloop_1", { 60, 60 })); // on a track header
    EXPECT_TRUE (drops.empty());
    grid.itemDropped (source ("CRATE\nloop_1", empty));
    ASSERT_EQ (drops.size(), 1u);
    EXPECT_EQ (drops[0], "1,1 CRATE:loop_1");
}

TEST_F (GridFixture, EdgesAndTheWheelScrollWithinTheContent)
{
    for (int i = 0; i < 14; ++i)
        song.tracks.push_back (track ("t" + juce::String (i)));
    grid.setBounds (0, 0, 520, 320);
    const int w = 520, h = 320;
    // Each call moves 14 px along any axis whose edge band holds the pointer, and returns whether
    // anything moved. A caller can repeat it until it returns false at the end of the content.
    EXPECT_TRUE (grid.edgeAutoScroll ({ w - 6, h / 2 }));
    EXPECT_EQ (grid.scrollX, 14);
    EXPECT_EQ (grid.scrollY, 0);
    EXPECT_TRUE (grid.edgeAutoScroll ({ 240, h - 6 }));
    EXPECT_EQ (grid.scrollY, 14);
    // This point lies in both the left and the top band, so one call brings both axes from 14 back
    // to 0.
    EXPECT_TRUE (grid.edgeAutoScroll ({ 150, 40 })); // the top-left band scrolls back
    EXPECT_EQ (std::make_pair (grid.scrollX, grid.scrollY), std::make_pair (0, 0));
    EXPECT_FALSE (grid.edgeAutoScroll ({ 150, 40 })); // already at the start
    EXPECT_FALSE (grid.edgeAutoScroll ({ 300, 150 })); // the middle

    // a purely horizontal wheel scrolls sideways without shift; scrolls clamp
    juce::MouseWheelDetails side {};
    side.deltaX = -0.5f;
    // A delta of -0.5 moves 60 px, or 120 px per unit. The later vertical wheel asks for far more
    // than there is, stops at the maximum and must leave the sideways scroll alone.
    grid.mouseWheelMove (mouseAt (grid, { 300, 150 }), side);
    EXPECT_EQ (grid.scrollX, 60);
    EXPECT_EQ (grid.scrollY, 0);
    juce::MouseWheelDetails down {};
    down.deltaY = -100.0f;
    grid.mouseWheelMove (mouseAt (grid, { 300, 150 }), down);
    EXPECT_EQ (grid.scrollY, grid.geometry().maxScrollY());
    EXPECT_EQ (grid.scrollX, 60);
}

TEST_F (GridFixture, PaintsPlayingIdleAndEmptyCellsAndTheCaptureButton)
{
    song.tracks = { track ("a", { slot (4), slot (4) }), track ("b") };
    song.tracks[0].slots[1].follow = "next";
    song.tracks[0].slots[1].notes = { note (0, 1, 60), note (1, 1, 64), note (2, 1, 67), note (3, 1, 72) };
    // Forces one cell to draw as playing at half its loop, so the picture depends on neither an
    // Edit nor the clock.
    grid.forcedTrack = 0;
    grid.forcedSlot = 0;
    grid.forcedProgress = 0.5;
    auto shot = grid.createComponentSnapshot (grid.getLocalBounds(), true, 1.0f);
    const auto playing = grid.cellBounds (0, 0), idle = grid.cellBounds (0, 1), none = grid.cellBounds (1, 0);
    auto at = [&] (juce::Rectangle<int> r, int dx, int dy) { return shot.getPixelAt (r.getX() + dx, r.getY() + dy); };
    // the playing cell is the row colour made brighter; the idle one a faint wash of it
    EXPECT_GT (at (playing, 60, 30).getBrightness(), at (idle, 60, 30).getBrightness() + 0.2f);
    EXPECT_NE (at (idle, 60, 30), at (none, 60, 30));
    // progress: white fill over the first half of the bar, the dark track after it
    const int barY = playing.getHeight() - 4 + 1;
    EXPECT_GT (at (playing, playing.getWidth() / 4, barY).getBrightness(), 0.8f);
    EXPECT_LT (at (playing, playing.getWidth() * 3 / 4, barY).getBrightness(),
               at (playing, playing.getWidth() / 4, barY).getBrightness() - 0.2f);

    const auto capOff = shot.getPixelAt (110, 8);
    grid.capturing = true;
    shot = grid.createComponentSnapshot (grid.getLocalBounds(), true, 1.0f);
    const auto capOn = shot.getPixelAt (110, 8);
    // The red values are 8-bit but are promoted to int before the addition, so adding 80 cannot
    // wrap around.
    EXPECT_GT (capOn.getRed(), capOff.getRed() + 80) << "REC lights the capture button red";
}

TEST_F (GridFixture, APreparedGroundIsWhatTheFirstPaintWouldDraw)
{
    // built on show
    theme::clearBackdropCache();
    const auto built = grid.createComponentSnapshot (grid.getLocalBounds(), true, 1.0f);
    // made ahead for the grid's size: the first paint adds nothing to the
    // kept backdrops and draws the same pixels
    theme::clearBackdropCache();
    // The size has to equal the grid's 900 by 400 for the first paint to find the entry. The count
    // staying at 1 after painting shows that it did, although the origin given here is not the
    // grid's.
    LiveGrid::prepareGround ({ 30, 70, 900, 400 });
    EXPECT_EQ (theme::backdropCacheSize(), 1);
    const auto shown = grid.createComponentSnapshot (grid.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (theme::backdropCacheSize(), 1);
    int differing = 0;
    // Comparing every second pixel both ways checks a quarter of the image, 90000 points.
    for (int y = 0; y < 400; y += 2)
        for (int x = 0; x < 900; x += 2)
            differing += built.getPixelAt (x, y) != shown.getPixelAt (x, y);
    EXPECT_EQ (differing, 0);
}
