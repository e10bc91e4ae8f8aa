// The command groups on hosts of recorded calls, with no window: which track
// a view command means, which songs the open command takes, and the command
// dock's refusals, global keys and menu state.

#include "commands/CommandDock.h"
#include "commands/SongCommands.h"
#include "commands/ViewCommands.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace veskdaw;

namespace
{
// The window as the view commands see it: its state, and every call that
// changes something recorded in order.
struct ViewRig final : ViewCommands::Window
{
    // Declared above group, whose initialiser takes it: members are built in the order of
    // declaration.
    SongStore store;
    // A primary of -1 stands for no selection, and view 0 is the arrangement.
    int primary = -1, view = 0;
    double scale = 1.0;
    bool help = false, agent = false;
    juce::StringArray calls, statuses;
    CommandTable table;
    ViewCommands group { store, *this };

    // Only the number of tracks matters here, so they stay default-made. The table needs the
    // built-in commands before the group binds its actions to them.
    explicit ViewRig (int tracks)
    {
        store.song.tracks.resize ((size_t) tracks);
        addBuiltInCommands (table, {});
        group.bindCommands (table);
    }

    void zoom (int direction) override { calls.add ("zoom " + juce::String (direction)); }
    void fit() override { calls.add ("fit"); }
    double uiScale() override { return scale; }
    // Stores the new scale and records it in the same expression. Two decimals keep floating-point
    // noise out of the comparisons.
    void setUiScale (double s) override { calls.add ("scale " + juce::String (scale = s, 2)); }
    int currentView() override { return view; }
    void setView (int v) override { calls.add ("view " + juce::String (view = v)); }
    bool helpShown() override { return help; }
    // The state changes along with the recording, so a second toggle on the same rig sees what the
    // first one did.
    void setHelp (bool on) override { calls.add ((help = on) ? "help on" : "help off"); }
    bool agentMode() override { return agent; }
    void setAgentMode (bool on) override { calls.add ((agent = on) ? "agent on" : "agent off"); }
    void foldAll (bool fold) override { calls.add (fold ? "fold" : "unfold"); }
    void rowDensity (int step) override { calls.add ("rows " + juce::String (step)); }
    int primaryTrack() override { return primary; }
    void openRoll (int t) override { calls.add ("roll " + juce::String (t)); }
    void deleteTrack (int t) override { calls.add ("delete " + juce::String (t)); }
    void status (const juce::String& t) override { statuses.add (t); }
};
} // namespace

// Runs each case for both verbs on three tracks, so 0 to 2 are the valid indices.
TEST (CommandGroups, TrackCommandsTakeTheArgumentElseTheSelection)
{
    struct Case
    {
        juce::var arg;
        int primary;
        juce::String expected; // the call made; empty: refused with a status line
    };
    const Case cases[] = {
        { 2, -1, "2" },          // the argument wins over no selection
        { 0, 2, "0" },           // and over the selection
        { 2.0, -1, "2" },        // a number from a JSON file
        { {}, 1, "1" },          // no argument: the selection's primary track
        { {}, -1, "" },          // neither
        { 3, 0, "" },            // past the last track
        { -1, 0, "" },           // a negative index is no track
        { "1", 1, "1" },         // text is no track number: the selection's
    };
    for (const auto& c : cases)
        for (const juce::String verb : { "roll", "delete" })
        {
            // A fresh rig for each run keeps earlier calls and status lines out of the comparison.
            ViewRig rig (3);
            rig.primary = c.primary;
            // The run counts as done even where no track is found: the command itself refuses,
            // with a status line, and the table still returns true.
            ASSERT_TRUE (rig.table.run (verb == "roll" ? "edit.openRoll" : "edit.deleteTrack", c.arg));
            const auto what = juce::JSON::toString (c.arg) + " with " + juce::String (c.primary) + " " + verb;
            if (c.expected.isEmpty())
            {
                // A refusal must leave the window untouched and give exactly one status line.
                EXPECT_TRUE (rig.calls.isEmpty()) << what;
                ASSERT_EQ (rig.statuses.size(), 1) << what;
                EXPECT_TRUE (rig.statuses[0].startsWith ("select a track first")) << what;
            }
            else
            {
                // The call is compared as text, so the argument 2.0 has to arrive as the whole
                // number in "roll 2".
                EXPECT_EQ (rig.calls.joinIntoString (","), verb + " " + c.expected) << what;
                EXPECT_TRUE (rig.statuses.isEmpty()) << what;
            }
        }
}

// One rig is kept throughout, because each step depends on the state the step before left behind.
// No tracks are needed for these commands.
TEST (CommandGroups, ViewTogglesGoBackToTheArrangement)
{
    ViewRig rig (0);
    rig.table.run ("view.score");
    EXPECT_EQ (rig.view, 3);
    rig.table.run ("view.score");
    EXPECT_EQ (rig.view, 0);
    // view.live shows view 2, and view.flipLive, finding it already shown, returns to 0.
    rig.table.run ("view.live");
    rig.table.run ("view.flipLive");
    EXPECT_EQ (rig.view, 0);
    rig.table.run ("view.gestureMap");
    EXPECT_TRUE (rig.help);
    rig.table.run ("view.help"); // shows it, never hides it
    EXPECT_TRUE (rig.help);
    rig.table.run ("view.gestureMap");
    EXPECT_FALSE (rig.help);
}

TEST (CommandGroups, ViewCommandsReachTheWindowAndLeaveTheAgentStageFirst)
{
    // One command with the stage state it starts from and the exact calls it should cause, joined
    // by commas in order.
    struct Case
    {
        const char* id;
        juce::var arg;
        bool agent;
        const char* calls;
    };
    const Case cases[] = {
        { "view.zoomIn", {}, false, "zoom 1" },
        { "view.zoomIn2", {}, false, "zoom 1" },
        { "view.zoomOut", {}, false, "zoom -1" },
        { "view.fit", {}, false, "fit" },
        { "view.uiScaleUp", {}, false, "scale 1.35" },
        { "view.uiScaleDown", {}, false, "scale 1.15" },
        { "view.uiScaleReset", {}, false, "scale 1.00" },
        { "view.uiScale", 1.5, false, "scale 1.50" },
        // A view leaves the agent stage before it shows; off the stage it just shows.
        { "view.mix", {}, true, "agent off,view 1" },
        { "view.live", {}, true, "agent off,view 2" },
        { "view.arrange", {}, true, "agent off,view 0" },
        { "view.score", {}, true, "agent off,view 3" },
        { "view.flipLive", {}, true, "agent off,view 2" },
        { "view.mix", {}, false, "view 1" },
        { "view.agentMode", {}, false, "agent on" },
        { "view.agentMode", {}, true, "agent off" },
        { "view.help2", {}, false, "help on" },
        { "view.foldAll", {}, false, "fold" },
        { "view.unfoldAll", {}, false, "unfold" },
        { "view.rowsShorter", {}, false, "rows -1" },
        { "view.rowsTaller", {}, false, "rows 1" },
        { "view.resetDensity", {}, false, "rows 0" },
    };
    for (const auto& c : cases)
    {
        ViewRig rig (1);
        rig.agent = c.agent;
        // Starting from 1.25 tells the scale commands apart: up gives 1.35, down 1.15, and reset
        // 1.00 whatever the start was.
        rig.scale = 1.25;
        EXPECT_TRUE (rig.table.run (c.id, c.arg)) << c.id;
        // Comparing the joined text checks the order as well: setting the view before leaving the
        // stage would give "view 1,agent off" and fail.
        EXPECT_EQ (rig.calls.joinIntoString (","), juce::String (c.calls)) << c.id << (c.agent ? " on the stage" : "");
        // Resetting the density is the one case here that reports a status; the others must stay
        // silent.
        EXPECT_EQ (rig.statuses.joinIntoString ("|"), juce::String (c.id) == "view.resetDensity" ? "row density reset" : "")
            << c.id;
    }
}

namespace
{
// The song commands on a scratch payload root (VESKDAW_ROOT, given back at
// the end) with a songs folder; every call to the window is recorded.
struct SongRig final : SongCommands::Window
{
    // Supplies a path of its own for each rig; the constructor turns it into a folder.
    juce::TemporaryFile scratch;
    const juce::File root = scratch.getFile();
    const char* before = std::getenv ("VESKDAW_ROOT");
    // The text is copied because setenv() may invalidate what getenv() returned. Afterwards the
    // pointer only tells whether the variable was set at all.
    const juce::String keep = before != nullptr ? juce::String (before) : juce::String();
    SongStore store;
    // What loadSong() answers, so a test can play a song that fails to load.
    bool loads = true;
    juce::StringArray calls;
    CommandTable table;
    SongCommands group { store, *this };

    SongRig()
    {
        // Creating the songs folder creates the root above it too.
        root.getChildFile ("songs").createDirectory();
        // The environment belongs to the whole process, so two rigs alive at once would overwrite
        // each other's root.
        setenv ("VESKDAW_ROOT", root.getFullPathName().toRawUTF8(), 1);
        store.songName = "mine";
        addBuiltInCommands (table, {});
        group.bindCommands (table);
    }
    ~SongRig() override
    {
        // A variable that did not exist before is removed again, not left behind as an empty one.
        if (before != nullptr)
            setenv ("VESKDAW_ROOT", keep.toRawUTF8(), 1);
        else
            unsetenv ("VESKDAW_ROOT");
        root.deleteRecursively();
    }

    // The scratch path differs from run to run, so calls are recorded relative to the root, with
    // "." for the root itself.
    juce::String rel (const juce::File& f) const { return f == root ? "." : f.getRelativePathFrom (root); }
    bool saveNow() override
    {
        calls.add ("save");
        return true;
    }
    bool undo() override
    {
        calls.add ("undo");
        return true;
    }
    bool redo() override
    {
        calls.add ("redo");
        return true;
    }
    bool loadSong (const juce::File& f) override
    {
        // Recorded before the answer is given, so a failed load shows up in the calls as well.
        calls.add ("load " + rel (f));
        return loads;
    }
    void reveal (const juce::File& f) override { calls.add ("reveal " + rel (f)); }
    void narrate (int level, const juce::String& t) override { calls.add ("narrate " + juce::String (level) + " " + t); }
    void status (const juce::String& t) override { calls.add ("status " + t); }
    void activity (const juce::String& t) override { calls.add ("activity " + t); }
    void madeNew() override { calls.add ("made new"); }
};
} // namespace

// All three runs return true, so only the recorded calls tell a refusal from a load. The files
// that must be refused come first, and the single load at the end shows that they caused no call,
// not even a status line.
TEST (CommandGroups, OpenTakesOnlySongsOfTheSongsFolder)
{
    SongRig rig;
    const auto inside = rig.root.getChildFile ("songs/mine.json");
    ASSERT_TRUE (inside.replaceWithText ("{}"));
    const auto outside = rig.root.getChildFile ("elsewhere.json");
    ASSERT_TRUE (outside.replaceWithText ("{}"));
    // A folder below the songs folder is not the songs folder either.
    for (const auto& f : { outside, rig.root.getChildFile ("songs/old/mine.json"), inside })
        EXPECT_TRUE (rig.table.run ("file.open", f.getFullPathName()));
    EXPECT_EQ (rig.calls.joinIntoString (","), "load songs/mine.json");
}

TEST (CommandGroups, SongCommandsReachTheWindow)
{
    // The text on the right is every call the command makes, in order and separated by '|'. Saving
    // reports its status with the store's song name, which the rig sets to "mine".
    const std::pair<const char*, const char*> cases[] = {
        { "edit.undo", "undo" },
        { "edit.redo", "redo" },
        { "edit.redo2", "redo" },
        { "file.save", "save|status saved mine" },
        { "file.revealSongs", "reveal songs" },
        { "file.revealRoot", "reveal ." },
        { "agent.revealCrashLog", "reveal agent/ipc/sidecar_crash.log" },
        { "settings.revealCrashLog", "reveal agent/ipc/app_crash.log" },
    };
    for (const auto& [id, calls] : cases)
    {
        SongRig rig;
        EXPECT_TRUE (rig.table.run (id)) << id;
        EXPECT_EQ (rig.calls.joinIntoString ("|"), juce::String (calls)) << id;
    }

    // A new song is written from the template and loaded; only a song that
    // loaded is the window's new song.
    for (const bool loads : { true, false })
    {
        SongRig rig;
        rig.loads = loads;
        // With untitled_1 taken, the command has to pick untitled_2 as the next free name.
        ASSERT_TRUE (rig.root.getChildFile ("songs/untitled_1.json").replaceWithText ("{}"));
        EXPECT_TRUE (rig.table.run ("file.new"));
        const juce::String line = "activity [ui] new project: untitled_2 (4 starter voices, agent-ready)";
        // Joined with '|' because the activity text contains a comma itself. The activity line is
        // expected even when loading fails; only "made new" depends on it.
        EXPECT_EQ (rig.calls.joinIntoString ("|"), "load songs/untitled_2.json|" + line + (loads ? "|made new" : ""));
        // The rig's loadSong() writes nothing, so any content in the file came from the command
        // itself.
        EXPECT_TRUE (rig.root.getChildFile ("songs/untitled_2.json").loadFileAsString().isNotEmpty());
    }
}

// Uses a bare dock with one bound command, so every other command of the table shows the refusing
// path.
TEST (CommandGroups, DockSaysWhyACommandCannotRunAndTakesTheGlobalKeys)
{
    struct Window final : CommandDock::Window
    {
        juce::StringArray statuses;
        int stirs = 0;
        void bindCommands (CommandTable&) override {}
        // The number is a marker that the last check looks for in the dock's menu state.
        void menuState (MenuState& st) override { st.numTracks = 4; }
        void keymapChanging() override {}
        void status (const juce::String& t) override { statuses.add (t); }
        void activity (const juce::String&) override {}
        void stirred() override { ++stirs; }
        void repaint() override {}
    } window;
    auto& statuses = window.statuses;
    CommandDock dock (window, {});
    juce::StringArray ran;
    addBuiltInCommands (dock.table, {});
    // Undo alone gets an action, which leaves edit.redo known to the table but without anything to
    // run.
    dock.table.bind ("edit.undo", [&] { ran.add ("edit.undo"); });
    // The keymap is filled from the table, so the commands must be in it by now.
    fillKeymap (dock.keymap, dock.table);

    EXPECT_FALSE (dock.run ("no.such.command"));
    EXPECT_FALSE (dock.run ("edit.redo")); // described, never bound
    ASSERT_EQ (statuses.size(), 2);
    // For an unknown command the status line is the table's own reason, word for word.
    EXPECT_EQ (statuses[0], dock.table.reason ("no.such.command"));
    EXPECT_TRUE (statuses[1].endsWith ("is not part of this build yet")) << statuses[1];

    // JUCE maps this modifier to Command on macOS and to Ctrl elsewhere, so the test presses the
    // platform's usual undo shortcut.
    const int cmd = juce::ModifierKeys::commandModifier;
    EXPECT_TRUE (dock.globalKeys().keyPressed (juce::KeyPress ('z', cmd, 0), nullptr));
    // The same letter without the modifier is not taken, so ordinary typing can still reach other
    // key handlers.
    EXPECT_FALSE (dock.globalKeys().keyPressed (juce::KeyPress ('z', 0, 0), nullptr));
    EXPECT_EQ (ran.joinIntoString (","), "edit.undo");
    EXPECT_EQ (window.stirs, 2);

    const auto st = dock.menuState();
    // Comparing addresses shows that the menu state points at the dock's own table and not at a
    // copy; the track count shows that the window was asked to fill in its part.
    EXPECT_EQ (st.commands, &dock.table);
    EXPECT_EQ (st.numTracks, 4);
}
