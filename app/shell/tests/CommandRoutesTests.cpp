// Every command from every route that offers it, with the window's groups
// that carry buttons for commands (the top bar's docks, Rec, the time
// machine, the library's rails) built on one bare song session.

#include "commands/tests/ProfileNames.h"
#include "commands/tests/RecordedCommands.h"
#include "commands/MenuModel.h"
#include "commands/Palette.h"
#include "commands/PopupMenus.h"
#include "topbar/TopBarDock.h"
#include "topbar/TransportDock.h"

#include <browser/LibraryPanels.h>
#include <conversation/TimeMachineDock.h>
#include <session/SongSession.h>
#include <shell/RecordDock.h>
#include <session/tests/SessionLines.h>
#include <song/tests/StoreTestUtil.h>

#include <gtest/gtest.h>

using namespace veskdaw;

namespace
{
const int cmd = juce::ModifierKeys::commandModifier, shift = juce::ModifierKeys::shiftModifier;

// Every enabled menu item that runs a command, with every list of the menus
// filled, with a take pending and without one, and the popup menus' items.
std::vector<MenuEntry> allMenuItems()
{
    // Two passes, because some items are enabled only with a take pending and others only without
    // one.
    std::vector<MenuEntry> out;
    for (bool pending : { true, false })
    {
    MenuState st;
    // One entry in each list, a selected track, a loop from 0 to 4 and the flags switched on, so
    // that items which depend on them appear and are enabled.
    st.songFiles.add (juce::File ("/tmp/song.json"));
    st.personas.push_back ({ "p", "P", {} });
    st.bindings.push_back ({ 1, "t", "volume" });
    st.midiOutputs.push_back ({ "o", "out", false });
    st.midiInputs.push_back ({ "i", "in", false });
    st.selectedTrack = 0;
    st.numTracks = 1;
    st.loopStart = 0;
    st.loopEnd = 4;
    st.canUndo = st.canRedo = st.agentBusy = st.agentCrashLogExists = st.appCrashLogExists = true;
    st.takePending = pending;
    st.numFamilies = st.numFolded = 1;
    st.rowDensity = 2.0;
    // A std::function and not a plain lambda, because it calls itself for submenus.
    std::function<void (const std::vector<MenuEntry>&)> walk = [&] (const std::vector<MenuEntry>& items) {
        for (auto& e : items)
        {
            // The second pass meets most of the first one's items again. Text and action together
            // identify an item, so one command under two labels still counts as two routes.
            const bool seen = std::any_of (out.begin(), out.end(), [&] (auto& o) { return o.text == e.text && o.action == e.action; });
            if (e.kind == MenuEntry::Kind::item && e.action.isNotEmpty() && e.enabled() && ! seen)
                out.push_back (e);
            walk (e.sub);
        }
    };
    for (int i = 0; i < 6; ++i)
        walk (buildMenu (i, st).items);
    }
    // The sound menu is built for track 0, so the song needs one track.
    Song song;
    song.tracks.push_back (makeNewTrack ("faust", "bass"));
    auto popups = buildWellMenu (nullptr);
    for (const auto& more : { buildSoundMenu (song, 0, { "lead" }, { "909" }, { "Dexed" }, nullptr),
                              buildBlockMenu (1, 0, 1, nullptr), buildClickOptionsMenu ({}, nullptr) })
        popups.insert (popups.end(), more.begin(), more.end());
    // Repeats are not filtered here: an item that occurs twice is simply run twice by the test.
    std::function<void (const std::vector<MenuEntry>&)> walkPopups = [&] (const std::vector<MenuEntry>& items) {
        for (auto& e : items)
        {
            if (e.kind == MenuEntry::Kind::item && e.action.isNotEmpty() && e.enabled())
                out.push_back (e);
            walkPopups (e.sub);
        }
    };
    walkPopups (popups);
    return out;
}

// The window as the top bar's docks see it: their buttons' commands run in `table`.
struct BarWindow final : TransportDock::Window, TopBarDock::Window
{
    explicit BarWindow (CommandTable& t) : table (t) {}
    // The one member that matters to the test: it passes a dock's command on to the table, where
    // the run is recorded. One class serves both docks, and the other hooks do nothing.
    bool runCommand (const juce::String& id, const juce::var& arg) override { return table.run (id, arg); }
    void stirred() override {}
    void refreshTransportLabels() override {}
    void transportStopped() override {}
    void savePref (const juce::String&, const juce::var&) override {}
    void agentToggled() override {}
    void gridChanged() override {}
    bool syncBusy() override { return false; }
    CommandTable& table;
};
} // namespace

// Every command, from every route that offers it: its default key (and the
// global undo/redo/save keys), its menu items, its palette entry, the
// controllers' action names and the top bar's buttons run that one command
// and nothing else; and every command is offered somewhere.
TEST (Commands, EveryCommandIsTheSameFromEveryRoute)
{
    // Must come before the components below, which need JUCE's message manager, and so is also
    // destroyed after them.
    juce::ScopedJuceInitialiser_GUI gui;
    RecordedCommands rc;
    rc.live = rc.notes = rc.clipboard = true; // every key condition holds
    const auto menuItems = allMenuItems();
    const auto hwNames = hardwareNames();
    // With no names the controller route would be skipped for every command without a failure.
    ASSERT_FALSE (hwNames.isEmpty());
    veskdaw::testing::RecordedLines said;
    SongSession session { said };
    BarWindow barWindow { rc.table };
    TransportDock transport (session, barWindow);
    TopBarDock bar (session, barWindow);
    juce::Component window;
    transport.addTo (window, false, {});
    bar.addTo (window);
    // The toggles wired as the window wires them, their commands then
    // recorded again: a toggle asks for the state it wants and never flips itself.
    veskdaw::testing::TempFolder tmp;
    struct RecWindow final : RecordDock::Window
    {
        void rebuildLanes() override {}
        void narrate (int, const juce::String&) override {}
    } recWindow;
    RecordDock rec (session, transport, recWindow);
    struct HistoryWindow final : TimeMachineDock::Window
    {
        void later (int, std::function<void()>) override {}
        // Counted so that the second half can check that each press tells the window exactly once.
        void paneToggled() override { ++toggles; }
        void play() override {}
        void stopPlayback() override {}
        void songReplaced() override {}
        int toggles = 0;
    } historyWindow;
    TimeMachineDock history (session, tmp.dir, historyWindow);
    LibraryPanels rails;
    rec.bindCommands (rc.table);
    history.bindCommands (rc.table);
    rails.bindCommands (rc.table);
    // A run is recorded as the id alone, or as the id, a space and the argument in JSON, such as
    // "transport.record true". The expected texts below are put together the same way.
    for (const char* id : { "transport.record", "edit.timeMachine", "view.files", "view.sounds" })
        rc.table.bindArg (id, [&rc, id] (const juce::var& a) { rc.ran.add (a.isVoid() ? id : id + juce::String (" ") + juce::JSON::toString (a, true)); });
    // One button with the command and argument its press must give. toggle is set only for buttons
    // that show a state, and stays null for the rest.
    struct Press
    {
        std::function<void()> press;
        const char* id;
        juce::var arg;
        juce::Button* toggle = nullptr;
    };
    // The onClick handlers are copied here, so the docks must be fully set up by now. A toggle's
    // argument is the opposite of its present state: Rec, the time machine and Sounds start off
    // and ask for true, while Files starts on and asks for false.
    const Press buttons[] = {
        { transport.playBtn.onClick, "transport.play" }, { transport.undoBtn.onClick, "edit.undo" },
        { transport.redoBtn.onClick, "edit.redo" }, { bar.newSongBtn.onClick, "file.new" },
        { bar.saveChip.onSaveNow, "file.save" }, { bar.rowsButton (-1).onClick, "view.rowsShorter" },
        { bar.rowsButton (0).onClick, "view.resetDensity" }, { bar.rowsButton (1).onClick, "view.rowsTaller" },
        { rec.recBtn.onClick, "transport.record", true, &rec.recBtn },
        { history.historyBtn.onClick, "edit.timeMachine", true, &history.historyBtn },
        { rails.filesBtn.onClick, "view.files", false, &rails.filesBtn },
        { rails.soundsBtn.onClick, "view.sounds", true, &rails.soundsBtn },
    };

    for (const auto& c : rc.table.all())
    {
        juce::StringArray routes;
        // Compares the whole record, so a route that runs nothing, runs twice or runs a second
        // command fails. Clearing it afterwards lets the next route start from an empty record.
        auto expectRan = [&] (const juce::String& route, const juce::String& want) {
            routes.add (route);
            EXPECT_EQ (rc.ran, juce::StringArray { want }) << c.id << " from " << route;
            rc.ran.clear();
        };
        rc.ran.clear();

        if (c.onKeyboard && (c.keyChar != 0 || c.key.isValid()))
        {
            // Escape is shared: what it takes back first holds only for its own command.
            rc.learning = c.id == "settings.cancelLearn";
            rc.roll = c.id == "view.closeRoll";
            // A command bound to a character is pressed with that character as both key code and
            // text; otherwise its stored key is pressed.
            const auto press = c.keyChar != 0 ? juce::KeyPress ((int) c.keyChar, {}, c.keyChar) : c.key;
            EXPECT_TRUE (rc.km.handle (press)) << c.id;
            expectRan ("key " + press.getTextDescription(), c.id);
            // Only some keys are global as well. Those are pressed a second time through the
            // global handler and must run the same command.
            if (const auto global = rc.km.globalCommand (press); global.isNotEmpty())
            {
                EXPECT_EQ (global, c.id);
                EXPECT_TRUE (rc.km.handleGlobal (press));
                expectRan ("global key", c.id);
            }
            // Reset so that the Escape conditions of this command do not reach the next one.
            rc.learning = rc.roll = false;
        }
        if (c.onKeyboard && c.keyChar == 0 && ! c.key.isValid())
        {
            // No default key: a layer file gives it one.
            ASSERT_TRUE (rc.km.assign (c.id, "F12")) << c.id;
            EXPECT_TRUE (rc.press (juce::KeyPress::F12Key)) << c.id;
            expectRan ("a layer's key", c.id);
        }
        if (c.onKeyboard && ! c.hidden)
        {
            const auto hits = paletteMatchList (rc.km, "/" + c.label, 6);
            // The command only has to be among the hits for its own label; it need not come first.
            const auto hit = std::find_if (hits.begin(), hits.end(), [&] (auto* a) { return a->id == c.id; });
            ASSERT_TRUE (hit != hits.end()) << c.id;
            (*hit)->run();
            expectRan ("palette", c.id);
        }
        for (const auto& e : menuItems)
            if (e.action == c.id)
            {
                // The menu is built from this single entry, so the iterator's first item is the
                // one under test. Its action is called directly and no menu has to open.
                auto menu = toPopupMenu ({ e }, [&] (const MenuEntry& chosen) { rc.table.run (chosen.action, chosen.arg); });
                juce::PopupMenu::MenuItemIterator it (menu);
                ASSERT_TRUE (it.next());
                ASSERT_TRUE (it.getItem().action != nullptr) << e.text;
                it.getItem().action();
                expectRan ("menu " + e.text, e.arg.isVoid() ? c.id : c.id + " " + juce::JSON::toString (e.arg, true));
            }
        for (const auto& name : hwNames)
        {
            // A name that leads to another command is passed over here and checked when the loop
            // reaches that command.
            const auto call = hardwareCommand (name, 1.0);
            if (call.id != c.id)
                continue;
            rc.table.run (call.id, call.arg);
            expectRan ("controller " + name, call.arg.isVoid() ? c.id : c.id + " " + juce::JSON::toString (call.arg, true));
        }
        for (const auto& b : buttons)
            if (c.id == b.id)
            {
                // The recorded binding changes no state, so a toggle that differs after the press
                // must have flipped itself.
                const bool was = b.toggle != nullptr && b.toggle->getToggleState();
                b.press();
                expectRan ("button", b.arg.isVoid() ? c.id : c.id + " " + juce::JSON::toString (b.arg, true));
                if (b.toggle != nullptr)
                {
                    // Calling onClick directly bypasses the click handling in which JUCE would
                    // flip a button, so this setting has to be checked separately.
                    EXPECT_FALSE (b.toggle->getClickingTogglesState()) << c.id;
                    EXPECT_EQ (b.toggle->getToggleState(), was) << c.id << ": the button flipped itself";
                }
            }
        // Catches a command that none of the routes above reached, such as one newly added to the
        // table but put in no menu and given no key.
        EXPECT_FALSE (routes.isEmpty()) << c.id << " is offered nowhere";
    }

    // The same command from two routes where both offer it.
    EXPECT_EQ (rc.km.globalCommand (juce::KeyPress ('s', cmd | juce::ModifierKeys::altModifier, 0)), "file.save");
    EXPECT_EQ (rc.km.globalCommand (juce::KeyPress ('z', cmd | shift, 0)), "edit.redo");
    // An empty id means that the press has no global command: a plain s saves nothing, unlike the
    // modified one above.
    EXPECT_EQ (rc.km.globalCommand (juce::KeyPress ('s', 0, 's')), "");
    EXPECT_EQ (rc.km.globalCommand (juce::KeyPress (juce::KeyPress::escapeKey)), "") << "escape is no global key";
    EXPECT_EQ (hardwareCommand ("transport.loop", 1.0).id, rc.km.find ("transport.loop")->id);

    // Bound for real, a toggle's press switches its state once and the next
    // press switches it back; Rec with no live Edit asks once and stays off.
    RecordedCommands real ([] (const Command&) { return false; });
    auto& lines = said.statuses;
    // Cleared so that the check after the Rec press sees only what that press says.
    lines.clear();
    int layouts = 0;
    rails.onLayout = [&layouts] { ++layouts; };
    // Keeps the rails' library file inside the test's temporary folder.
    rails.library = tmp.dir.getChildFile ("library.json");
    rec.bindCommands (real.table);
    history.bindCommands (real.table);
    rails.bindCommands (real.table);
    // The first round opens the time machine and hides Files; the second closes the one and shows
    // the other again. The toggle count goes from 1 to 2.
    for (const bool first : { true, false })
    {
        history.historyBtn.onClick();
        EXPECT_EQ (history.isOpen(), first);
        EXPECT_EQ (history.historyBtn.getToggleState(), first);
        EXPECT_EQ (historyWindow.toggles, first ? 1 : 2);
        rails.filesBtn.onClick();
        EXPECT_EQ (rails.filesOn(), ! first);
        EXPECT_EQ (rails.filesBtn.getToggleState(), ! first);
    }
    // Files is on again after the loop, so this press has to switch it off as well as switch
    // Sounds on.
    rails.soundsBtn.onClick();
    EXPECT_TRUE (rails.soundsOn() && rails.soundsBtn.getToggleState());
    EXPECT_FALSE (rails.filesOn() || rails.filesBtn.getToggleState()) << "the Sounds rail takes the Files rail's place";
    rails.soundsBtn.onClick();
    EXPECT_FALSE (rails.soundsOn() || rails.soundsBtn.getToggleState());
    // Two Files presses and two Sounds presses. The press that swapped one rail for the other
    // asked for a single layout, not two.
    EXPECT_EQ (layouts, 4);
    rec.recBtn.onClick();
    // Comparing the whole list shows that the message was given once and that nothing else was
    // said.
    EXPECT_EQ (lines, juce::StringArray { "select an instrument lane first (click its header)" });
    EXPECT_FALSE (rec.isArmed() || rec.recBtn.getToggleState());
}
