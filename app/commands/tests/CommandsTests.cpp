#include "RecordedCommands.h"
#include "commands/MenuModel.h"
#include "commands/Palette.h"
#include "commands/PopupMenus.h"
#include "commands/TopBarDock.h"
#include "commands/TransportDock.h"

#include <browser/LibraryPanels.h>
#include <conversation/TimeMachineDock.h>
#include <session/SongSession.h>
#include <shell/RecordDock.h>
#include <song/JsonDom.h>
#include <song/tests/StoreTestUtil.h>

#include <gtest/gtest.h>

using namespace veskdaw;

namespace
{
const int cmd = juce::ModifierKeys::commandModifier, shift = juce::ModifierKeys::shiftModifier;

// A JSON object file's property names, in file order.
juce::StringArray objectKeys (const juce::File& f)
{
    juce::StringArray keys;
    const auto text = f.loadFileAsString();
    json::Document doc;
    if (! doc.parse (text.toRawUTF8(), text.getNumBytesAsUTF8(), 64))
        return keys;
    const auto root = doc.toVar (0);
    if (auto* o = root.getDynamicObject())
        for (auto& p : o->getProperties())
            keys.add (p.name.toString());
    return keys;
}

// Every enabled menu item that runs a command, with every list of the menus
// filled, with a take pending and without one, and the popup menus' items.
std::vector<MenuEntry> allMenuItems()
{
    std::vector<MenuEntry> out;
    for (bool pending : { true, false })
    {
    MenuState st;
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
    std::function<void (const std::vector<MenuEntry>&)> walk = [&] (const std::vector<MenuEntry>& items) {
        for (auto& e : items)
        {
            const bool seen = std::any_of (out.begin(), out.end(), [&] (auto& o) { return o.text == e.text && o.action == e.action; });
            if (e.kind == MenuEntry::Kind::item && e.action.isNotEmpty() && e.enabled() && ! seen)
                out.push_back (e);
            walk (e.sub);
        }
    };
    for (int i = 0; i < 6; ++i)
        walk (buildMenu (i, st).items);
    }
    Song song;
    song.tracks.push_back (makeNewTrack ("faust", "bass"));
    auto popups = buildWellMenu (nullptr);
    for (const auto& more : { buildSoundMenu (song, 0, { "lead" }, { "909" }, { "Dexed" }, nullptr),
                              buildBlockMenu (1, 0, 1, nullptr), buildClickOptionsMenu ({}, nullptr) })
        popups.insert (popups.end(), more.begin(), more.end());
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

// The controllers' action names of the installed profile file, and the
// families of numbered names as one example each.
juce::StringArray hardwareNames()
{
    juce::StringArray names;
    const juce::File file (juce::File (VESKDAW_SOURCE_DIR).getChildFile ("agent/controller_profiles.json"));
    const auto text = file.loadFileAsString();
    json::Document doc;
    EXPECT_TRUE (doc.parse (text.toRawUTF8(), text.getNumBytesAsUTF8(), 64));
    const auto root = doc.toVar (0);
    const auto* profiles = root["profiles"].getArray();
    EXPECT_NE (profiles, nullptr);
    if (profiles != nullptr)
        for (auto& prof : *profiles)
            if (auto* controls = prof["controls"].getArray())
                for (auto& control : *controls)
                    names.addIfNotAlreadyThere (control["action"].toString());
    return names;
}
} // namespace

TEST (Commands, LookupAliasesAndReasons)
{
    CommandTable t;
    addBuiltInCommands (t, {});
    EXPECT_EQ (t.resolve ("view.mix"), "view.mix");
    EXPECT_EQ (t.resolve ("view.mixer"), "view.mix");        // the menu's old name
    EXPECT_EQ (t.resolve ("jam.vibe.next"), "jam.vibeNext"); // the profiles' name
    EXPECT_EQ (t.resolve ("view.nothing"), "");
    EXPECT_EQ (t.find ("edit.loop"), t.find ("transport.loop"));

    EXPECT_FALSE (t.run ("view.mix"));
    EXPECT_EQ (t.reason ("view.mixer"), "the mixer is not part of this build yet");
    EXPECT_EQ (t.reason ("view.nothing"), "no command view.nothing");
    EXPECT_FALSE (t.bind ("view.nothing", [] {}));

    juce::StringArray ran;
    ASSERT_TRUE (t.bindArg ("view.mixer", [&] (const juce::var& a) { ran.add ("mix" + a.toString()); }));
    EXPECT_TRUE (t.isAvailable ("view.mix"));
    EXPECT_TRUE (t.reason ("view.mix").isEmpty());
    EXPECT_TRUE (t.run ("view.mix", 3));
    EXPECT_TRUE (t.run ("view.mixer"));
    EXPECT_FALSE (t.run ("view.nothing"));
    EXPECT_EQ (ran, (juce::StringArray { "mix3", "mix" }));

    // Ids are unique; every alias names a command and is no id itself.
    juce::StringArray ids;
    for (auto& c : t.all())
    {
        EXPECT_FALSE (ids.contains (c.id)) << c.id;
        ids.add (c.id);
    }
    for (auto& [other, id] : t.aliases())
    {
        EXPECT_FALSE (ids.contains (other)) << other;
        EXPECT_TRUE (ids.contains (id)) << id;
    }
}

TEST (Commands, TheKeyboardActionsInTheirOrder)
{
    RecordedCommands rc;
    const auto& a = rc.km.getActions();
    ASSERT_EQ (a.size(), 52u);
    EXPECT_EQ (a.front().id, "transport.play");
    EXPECT_EQ (a[13].id, "live.scene1");
    EXPECT_FALSE (a[13].hidden);
    EXPECT_TRUE (a[14].hidden);
    EXPECT_EQ (a[22].id, "view.mix");
    EXPECT_EQ (a[45].id, "track.selectNotes");
    EXPECT_EQ (a.back().id, "block.selectAll");
    int shown = 0;
    for (const auto& x : a)
    {
        EXPECT_EQ (x.helpColumn, x.group == "ARRANGE" ? 1 : 0) << x.id;
        if (! x.hidden)
            EXPECT_TRUE (x.label.isNotEmpty()) << x.id;
        shown += x.hidden ? 0 : 1;
    }
    EXPECT_EQ (shown, 23);
}

TEST (Commands, MissingCommandsStayDisabledOnEveryRoute)
{
    // This build without the score, block deletes or voice mode.
    RecordedCommands rc ([] (const Command& c) {
        return c.id != "view.score" && ! c.id.startsWith ("block.delete") && c.id != "agent.voice";
    });
    EXPECT_FALSE (rc.press (juce::KeyPress::F8Key));
    EXPECT_FALSE (rc.km.find ("agent.voice")->isEnabled());
    EXPECT_TRUE (paletteMatchList (rc.km, "/voice", 6).empty());
    rc.notes = true;
    EXPECT_FALSE (rc.press (juce::KeyPress::deleteKey));
    EXPECT_TRUE (rc.press (juce::KeyPress::leftKey));
    EXPECT_TRUE (rc.press (juce::KeyPress::F6Key));
    EXPECT_TRUE (rc.press (' ', 0, ' '));
    EXPECT_EQ (rc.ran, (juce::StringArray { "block.nudgeLeft", "view.mix", "transport.play" }));

    MenuState st;
    st.commands = &rc.table;
    const auto view = buildMenu (2, st);
    EXPECT_FALSE (view.items[1].enabled());
    EXPECT_EQ (view.items[1].reason, "the score view is not part of this build yet");
    EXPECT_TRUE (view.items[2].enabled()); // Mixer
}

TEST (Commands, ConditionsAndShiftedScaleKeys)
{
    RecordedCommands rc;
    rc.typing = true;
    EXPECT_FALSE (rc.press ('l', 0, 'l'));
    EXPECT_TRUE (rc.press ('z', cmd));               // undo works while typing
    rc.typing = false;
    EXPECT_FALSE (rc.press ('3', 0, '3'));           // scenes only in the live view
    rc.live = true;
    EXPECT_TRUE (rc.press ('3', 0, '3'));
    EXPECT_TRUE (rc.press ('+', cmd | shift, '+'));  // X11's form of ctrl+shift+=
    EXPECT_TRUE (rc.press ('=', cmd | shift));
    EXPECT_TRUE (rc.press (')', cmd | shift));
    EXPECT_TRUE (rc.press ('y', cmd));
    EXPECT_FALSE (rc.press (juce::KeyPress::upKey)); // no selection: no block edit
    rc.clips = true;
    rc.roll = true;
    EXPECT_FALSE (rc.press (juce::KeyPress::upKey)); // the roll has its own keys
    rc.roll = false;
    EXPECT_TRUE (rc.press (juce::KeyPress::upKey));
    EXPECT_FALSE (rc.press ('v', cmd));              // nothing to paste
    rc.clipboard = true;
    EXPECT_TRUE (rc.press ('v', cmd));
    EXPECT_EQ (rc.ran, (juce::StringArray { "edit.undo", "live.scene3", "view.uiScaleUp", "view.uiScaleUp",
                                            "view.uiScaleReset", "edit.redo2", "block.transposeUp", "block.paste" }));
}

namespace
{
// The window as the top bar's docks see it: their buttons' commands run in `table`.
struct BarWindow final : TransportDock::Window, TopBarDock::Window
{
    explicit BarWindow (CommandTable& t) : table (t) {}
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
    juce::ScopedJuceInitialiser_GUI gui;
    RecordedCommands rc;
    rc.live = rc.notes = rc.clipboard = true; // every key condition holds
    const auto menuItems = allMenuItems();
    const auto hwNames = hardwareNames();
    ASSERT_FALSE (hwNames.isEmpty());
    SongSession session;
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
    TimeMachineDock history (session, tmp.dir);
    LibraryPanels rails;
    rec.bindCommands (rc.table);
    history.bindCommands (rc.table);
    rails.bindCommands (rc.table);
    for (const char* id : { "transport.record", "edit.timeMachine", "view.files", "view.sounds" })
        rc.table.bindArg (id, [&rc, id] (const juce::var& a) { rc.ran.add (a.isVoid() ? id : id + juce::String (" ") + juce::JSON::toString (a, true)); });
    struct Press
    {
        std::function<void()> press;
        const char* id;
        juce::var arg;
        juce::Button* toggle = nullptr;
    };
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
            const auto press = c.keyChar != 0 ? juce::KeyPress ((int) c.keyChar, {}, c.keyChar) : c.key;
            EXPECT_TRUE (rc.km.handle (press)) << c.id;
            expectRan ("key " + press.getTextDescription(), c.id);
            if (const auto global = rc.km.globalCommand (press); global.isNotEmpty())
            {
                EXPECT_EQ (global, c.id);
                EXPECT_TRUE (rc.km.handleGlobal (press));
                expectRan ("global key", c.id);
            }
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
            const auto hit = std::find_if (hits.begin(), hits.end(), [&] (auto* a) { return a->id == c.id; });
            ASSERT_TRUE (hit != hits.end()) << c.id;
            (*hit)->run();
            expectRan ("palette", c.id);
        }
        for (const auto& e : menuItems)
            if (e.action == c.id)
            {
                auto menu = toPopupMenu ({ e }, [&] (const MenuEntry& chosen) { rc.table.run (chosen.action, chosen.arg); });
                juce::PopupMenu::MenuItemIterator it (menu);
                ASSERT_TRUE (it.next());
                ASSERT_TRUE (it.getItem().action != nullptr) << e.text;
                it.getItem().action();
                expectRan ("menu " + e.text, e.arg.isVoid() ? c.id : c.id + " " + juce::JSON::toString (e.arg, true));
            }
        for (const auto& name : hwNames)
        {
            const auto call = hardwareCommand (name, 1.0);
            if (call.id != c.id)
                continue;
            rc.table.run (call.id, call.arg);
            expectRan ("controller " + name, call.arg.isVoid() ? c.id : c.id + " " + juce::JSON::toString (call.arg, true));
        }
        for (const auto& b : buttons)
            if (c.id == b.id)
            {
                const bool was = b.toggle != nullptr && b.toggle->getToggleState();
                b.press();
                expectRan ("button", b.arg.isVoid() ? c.id : c.id + " " + juce::JSON::toString (b.arg, true));
                if (b.toggle != nullptr)
                {
                    EXPECT_FALSE (b.toggle->getClickingTogglesState()) << c.id;
                    EXPECT_EQ (b.toggle->getToggleState(), was) << c.id << ": the button flipped itself";
                }
            }
        EXPECT_FALSE (routes.isEmpty()) << c.id << " is offered nowhere";
    }

    // The same command from two routes where both offer it.
    EXPECT_EQ (rc.km.globalCommand (juce::KeyPress ('s', cmd | juce::ModifierKeys::altModifier, 0)), "file.save");
    EXPECT_EQ (rc.km.globalCommand (juce::KeyPress ('z', cmd | shift, 0)), "edit.redo");
    EXPECT_EQ (rc.km.globalCommand (juce::KeyPress ('s', 0, 's')), "");
    EXPECT_EQ (rc.km.globalCommand (juce::KeyPress (juce::KeyPress::escapeKey)), "") << "escape is no global key";
    EXPECT_EQ (hardwareCommand ("transport.loop", 1.0).id, rc.km.find ("transport.loop")->id);

    // Bound for real, a toggle's press switches its state once and the next
    // press switches it back; Rec with no live Edit asks once and stays off.
    RecordedCommands real ([] (const Command&) { return false; });
    juce::StringArray lines;
    int relayouts = 0, layouts = 0;
    session.host.status = [&lines] (const juce::String& line) { lines.add (line); };
    history.host.relayout = [&relayouts] { ++relayouts; };
    rails.onLayout = [&layouts] { ++layouts; };
    rails.library = tmp.dir.getChildFile ("library.json");
    rec.bindCommands (real.table);
    history.bindCommands (real.table);
    rails.bindCommands (real.table);
    for (const bool first : { true, false })
    {
        history.historyBtn.onClick();
        EXPECT_EQ (history.isOpen(), first);
        EXPECT_EQ (history.historyBtn.getToggleState(), first);
        EXPECT_EQ (relayouts, first ? 1 : 2);
        rails.filesBtn.onClick();
        EXPECT_EQ (rails.filesOn(), ! first);
        EXPECT_EQ (rails.filesBtn.getToggleState(), ! first);
    }
    rails.soundsBtn.onClick();
    EXPECT_TRUE (rails.soundsOn() && rails.soundsBtn.getToggleState());
    EXPECT_FALSE (rails.filesOn() || rails.filesBtn.getToggleState()) << "the Sounds rail takes the Files rail's place";
    rails.soundsBtn.onClick();
    EXPECT_FALSE (rails.soundsOn() || rails.soundsBtn.getToggleState());
    EXPECT_EQ (layouts, 4);
    rec.recBtn.onClick();
    EXPECT_EQ (lines, juce::StringArray { "select an instrument lane first (click its header)" });
    EXPECT_FALSE (rec.isArmed() || rec.recBtn.getToggleState());
}

// A layer file that moves undo moves it for every route: the global key that
// runs ahead of the text fields follows, and the old key does nothing.
TEST (Commands, AMovedUndoKeyMovesTheGlobalKeyToo)
{
    juce::ScopedJuceInitialiser_GUI gui;
    RecordedCommands rc;
    ASSERT_TRUE (rc.km.assign ("edit.undo", "ctrl+U"));
    EXPECT_EQ (rc.km.globalCommand (juce::KeyPress ('u', cmd, 0)), "edit.undo");
    EXPECT_EQ (rc.km.globalCommand (juce::KeyPress ('z', cmd, 0)), "");
    EXPECT_FALSE (rc.km.handleGlobal (juce::KeyPress ('z', cmd, 0)));
    EXPECT_TRUE (rc.km.handleGlobal (juce::KeyPress ('u', cmd, 0)));
    EXPECT_EQ (rc.ran, juce::StringArray { "edit.undo" });

    // A typed binding is the text field's, never a global key.
    ASSERT_TRUE (rc.km.assign ("file.save", "w"));
    EXPECT_EQ (rc.km.globalCommand (juce::KeyPress ('w', 0, 'w')), "");
}

// Escape takes back the nearest thing: an armed MIDI learn, else the open
// roll, else the picked notes; with none of them it does nothing.
TEST (Commands, EscapeTakesBackTheNearestThing)
{
    struct Case { bool learning, roll, notes; const char* ran; };
    const Case cases[] = {
        { true, true, true, "settings.cancelLearn" },
        { false, true, true, "view.closeRoll" },
        { false, false, true, "block.clearSelection" },
        { false, false, false, "" },
    };
    for (const auto& c : cases)
    {
        RecordedCommands rc;
        rc.learning = c.learning;
        rc.roll = c.roll;
        rc.notes = c.notes;
        EXPECT_EQ (rc.press (juce::KeyPress::escapeKey), juce::String (c.ran).isNotEmpty()) << c.ran;
        EXPECT_EQ (rc.ran.joinIntoString (","), c.ran);
    }
}

TEST (Commands, StoredNamesKeepWorking)
{
    CommandTable t;
    addBuiltInCommands (t, {});
    // Every binding of the installed dialect files names a keyboard command.
    const auto dialects = juce::File (VESKDAW_SOURCE_DIR).getChildFile ("app/keymaps").findChildFiles (juce::File::findFiles, false, "*.json");
    EXPECT_EQ (dialects.size(), 5);
    for (auto& f : dialects)
        for (auto& id : objectKeys (f))
            if (! id.startsWith ("_"))
            {
                auto* c = t.find (id);
                EXPECT_TRUE (c != nullptr && c->onKeyboard) << f.getFileName() << ": " << id;
            }
    // Every action of the installed controller profiles is a command.
    for (auto& name : hardwareNames())
    {
        const auto call = hardwareCommand (name, 1.0);
        EXPECT_NE (t.find (call.id), nullptr) << name;
    }

    // An old name in a layer file rebinds the command it stands for.
    RecordedCommands rc;
    juce::TemporaryFile layer (".json");
    layer.getFile().replaceWithText (R"({"view.mixer": "F9", "edit.flipGridSlip": "j"})");
    EXPECT_EQ (rc.km.loadDialect (layer.getFile()), 2);
    EXPECT_TRUE (rc.press (juce::KeyPress::F9Key));
    EXPECT_TRUE (rc.press ('j', 0, 'j'));
    EXPECT_EQ (rc.ran, (juce::StringArray { "view.mix", "grid.flip" }));
}
