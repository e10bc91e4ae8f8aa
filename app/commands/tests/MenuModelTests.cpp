/*
 * Builds the six menus from a MenuState, a plain snapshot of the program's state, and checks their
 * texts, shortcuts, ticks, enabled flags and arguments without opening a window. Most tests start
 * from a default state, set a few fields, call buildMenu and then look an entry up by text or by
 * index. Some go one step further and turn the entries into a JUCE popup menu, to show that ticks,
 * submenus and callbacks survive the conversion. The rest cover the helpers that read songs,
 * personas and preset counts from disk, and the texts reported after an action. Indices count
 * separators and headers too, so a new entry shifts the ones behind it.
 */
#include "commands/BuiltInCommands.h"
#include "commands/MenuModel.h"

#include <gtest/gtest.h>

#include <functional>

using namespace veskdaw;

namespace
{
// No command table: every command counts as available.
MenuState wiredState()
{
    return {};
}

// Searches depth first: an entry is compared before its submenu, and the submenu before the next
// sibling, so the first of several equal texts wins. The text must match in full. The result
// points into items and is valid only while that vector lives unchanged; null means no match at
// any depth.
const MenuEntry* find (const std::vector<MenuEntry>& items, const juce::String& text)
{
    for (auto& e : items)
    {
        if (e.text == text)
            return &e;
        if (auto* inner = find (e.sub, text))
            return inner;
    }
    return nullptr;
}

// Throws instead of returning null, so a wrong text fails the test with that text in the message,
// and EXPECT_NO_THROW around a call can serve as a check that an entry exists. Do not hold two
// results at once: the second call replaces the menu the first one points into.
const MenuEntry& get (int menu, const MenuState& st, const juce::String& text)
{
    static MenuData keep; // keeps the returned entry alive until the next call
    keep = buildMenu (menu, st);
    auto* e = find (keep.items, text);
    if (e == nullptr)
        throw std::runtime_error (("no item " + text).toStdString());
    return *e;
}

// Flattens one level into strings that can be compared as a list. Separators become "---" and
// headers get a leading "#", so their places are checked along with the items. Submenus are not
// entered; a test that wants one passes its sub vector.
juce::StringArray texts (const std::vector<MenuEntry>& items)
{
    juce::StringArray out;
    for (auto& e : items)
        out.add (e.kind == MenuEntry::Kind::separator ? "---" : e.kind == MenuEntry::Kind::header ? "#" + e.text : e.text);
    return out;
}
} // namespace

TEST (MenuModel, MenuBarOrderAndItemOrder)
{
    EXPECT_EQ (menuBarNames(), juce::StringArray ({ "File", "Edit", "View", "Agent", "Connectors", "Settings" }));
    // An index just past either end gives an empty menu, not an error.
    EXPECT_TRUE (buildMenu (6, {}).items.empty());
    EXPECT_TRUE (buildMenu (-1, {}).items.empty());

    const auto st = wiredState();
    // items is written in the form texts() returns, so a row fixes wording, order and grouping at
    // once.
    struct Row { int menu; juce::StringArray items; };
    // Other tests rely on these positions. In menu 2, for example, the UI Scale entry is number 20
    // counted from 0 with the separators included. The texts are those of a default state: no
    // selection, no pending take, no bindings, no personas, so counts and suffixes that depend on
    // state show their empty form.
    const Row rows[] = {
        { 0, { "New Song", "Open Song", "Save Now", "---", "Export Master WAV (unsigned)", "Export MIDI (.mid)", "---",
               "Reveal Songs Folder", "Reveal Project Root", "---", "Quit" } },
        { 1, { "Undo", "Redo", "---", "Add Track...", "Delete Selected Track", "Open Piano Roll on Selection",
               "FX Rack on Selection", "Master Rack + Verdict", "Tune Lab (Context-Tune)", "Time Machine (song history)",
               "---", "Duplicate Loop-Region Bars (selected track)", "Clear Notes in Loop Region (selected track)", "---",
               "Snap Grid", "Flip GRID <-> SLIP", "Loop Playback" } },
        { 2, { "Arrange", "Score (notation editor)", "Mixer", "Live (session grid)", "Piano Roll (selected track)", "---",
               "Files Rail", "Sounds Rail", "Agent Dock", "Agent Mode (chat-first)",
               "Jam: the AI band plays the room (live)", "---", "Every Gesture (the help card)", "---", "Zoom In",
               "Zoom Out", "Fit Whole Song", "Fold All Families", "Unfold All Families",
               "Reset Row Density (ctrl+wheel on headers)", "UI Scale - whole program (ctrl+shift+= / -)", "---",
               "Gesture Map" } },
        { 3, { "Stop Current Run", "Keep Take (none pending)", "Pass on Take (none pending)", "Audition Take A/B", "---",
               "Loop Lab Mode (prompts make loop variations)",
               "Open Crate (keeper loops)", "---", "API Key (BYOK)...", "Restart Agent Sidecar",
               "Mock Agent (zero-token loop testing)", "---", "Reveal Agent Crash Log" } },
        { 4, { "#IMPORT A WORLD", "Ableton Live (.als)...", "FL Studio (.flp) - not read, closed format",
               "DAWproject - Bitwig/Cubase/Studio One (.dawproject)...", "REAPER (.rpp)...",
               "Standard MIDI File (.mid)...", "Song Audio -> Stems Session (mp3/wav, GPU demucs)...",
               "Rekordbox Collection (collection.xml)...", "#EXPORT THIS SONG", "Ableton Live (.als)",
               "DAWproject (.dawproject)", "REAPER (.rpp)", "Standard MIDI File (.mid)" } },
        { 5, { "Audio & MIDI Settings...", "Keymap dialect", "MIDI Bindings (0)", "MIDI Clock Out (sync gear)",
               "Ableton Link (session sync)", "Audio Buffer Size", "MIDI Inputs", "---", "Rescan VST3 Plugins",
               "Rebuild Engine From Song", "---", "Reveal App Crash Log", "About VESK DAW" } },
    };
    for (auto& r : rows)
        EXPECT_EQ (texts (buildMenu (r.menu, st).items), r.items) << "menu " << r.menu;
}

TEST (MenuModel, ShortcutTexts)
{
    const auto st = wiredState();
    struct Row { int menu; const char* text; const char* shortcut; };
    // An empty shortcut is an expectation too: Quit must show none. The two help entries of menu 2
    // share "?".
    const Row rows[] = {
        { 0, "Save Now", "ctrl+S" }, { 0, "Quit", "" }, { 1, "Undo", "ctrl+Z" }, { 1, "Redo", "ctrl+shift+Z" },
        { 1, "Flip GRID <-> SLIP", "G" }, { 1, "Loop Playback", "L" }, { 2, "Arrange", "F5" }, { 2, "Mixer", "F6" },
        { 2, "Live (session grid)", "F7" }, { 2, "Score (notation editor)", "F8" }, { 2, "Agent Mode (chat-first)", "F4" },
        { 2, "Every Gesture (the help card)", "?" }, { 2, "Zoom In", "+" }, { 2, "Zoom Out", "-" }, { 2, "Gesture Map", "?" },
    };
    for (auto& r : rows)
        EXPECT_EQ (get (r.menu, st, r.text).shortcut, r.shortcut) << r.text;
    // the last three menus carry no shortcut text at all
    for (int m = 3; m < 6; ++m)
    {
        // A std::function, because the lambda has to call itself to reach the submenus, and a
        // lambda held by auto cannot name itself in its own body.
        std::function<void (const std::vector<MenuEntry>&)> check = [&] (const std::vector<MenuEntry>& items) {
            for (auto& e : items)
            {
                EXPECT_TRUE (e.shortcut.isEmpty()) << e.text;
                check (e.sub);
            }
        };
        check (buildMenu (m, st).items);
    }
}

TEST (MenuModel, EnabledAndTickedConditions)
{
    struct Row
    {
        // Printed on failure, since many rows look up the same item and the text alone would not
        // tell them apart.
        const char* what;
        // Changes only the fields the case is about; all others keep their defaults.
        std::function<void (MenuState&)> set;
        int menu;
        const char* text;
        // Both are checked in each row, because they vary independently: a disabled item is
        // normally unticked, but an enabled one may be either.
        bool enabled, ticked;
    };
    // A selection counts only inside the track list, so track 2 of 2 is past the end and track 1
    // of 2 is valid. A pending take blocks the piano roll but not the FX rack. A loop region needs
    // a start of 0 or more and an end after it: -1 to 8 and 4 to 4 are refused, 0 to 4 is
    // accepted. The pane ticks exclude one another, with live ahead of the mixer, while score may
    // be ticked together with Arrange. A row density of 1.005 still counts as the default, 1.2
    // does not.
    const Row rows[] = {
        { "export idle", [] (MenuState&) {}, 0, "Export Master WAV (unsigned)", true, false },
        { "export running", [] (MenuState& s) { s.exportRunning = true; }, 0, "Export Master WAV (unsigned)", false, false },
        { "empty undo", [] (MenuState&) {}, 1, "Undo", false, false },
        { "undo", [] (MenuState& s) { s.canUndo = true; }, 1, "Undo", true, false },
        { "redo", [] (MenuState& s) { s.canRedo = true; }, 1, "Redo", true, false },
        { "no selection", [] (MenuState&) {}, 1, "Delete Selected Track", false, false },
        { "no selection", [] (MenuState&) {}, 1, "Open Piano Roll on Selection", false, false },
        { "no selection", [] (MenuState&) {}, 1, "FX Rack on Selection", false, false },
        { "no selection", [] (MenuState&) {}, 1, "Tune Lab (Context-Tune)", false, false },
        { "no selection", [] (MenuState&) {}, 2, "Piano Roll (selected track)", false, false },
        { "selection past end", [] (MenuState& s) { s.selectedTrack = 2; s.numTracks = 2; }, 1, "Tune Lab (Context-Tune)", false, false },
        { "selection", [] (MenuState& s) { s.selectedTrack = 1; s.numTracks = 2; }, 1, "Tune Lab (Context-Tune)", true, false },
        { "selection", [] (MenuState& s) { s.selectedTrack = 1; s.numTracks = 2; }, 1, "Open Piano Roll on Selection", true, false },
        { "take pending", [] (MenuState& s) { s.selectedTrack = 1; s.numTracks = 2; s.takePending = true; }, 1, "Open Piano Roll on Selection", false, false },
        { "take pending", [] (MenuState& s) { s.selectedTrack = 1; s.numTracks = 2; s.takePending = true; }, 2, "Piano Roll (selected track)", false, false },
        { "take pending", [] (MenuState& s) { s.selectedTrack = 1; s.numTracks = 2; s.takePending = true; }, 1, "FX Rack on Selection", true, false },
        { "no loop region", [] (MenuState& s) { s.loopStart = -1; s.loopEnd = 8; }, 1, "Duplicate Loop-Region Bars (selected track)", false, false },
        { "empty loop region", [] (MenuState& s) { s.loopStart = 4; s.loopEnd = 4; }, 1, "Clear Notes in Loop Region (selected track)", false, false },
        { "loop region", [] (MenuState& s) { s.loopStart = 0; s.loopEnd = 4; }, 1, "Clear Notes in Loop Region (selected track)", true, false },
        { "snap default", [] (MenuState&) {}, 1, "1/16", true, true },
        { "snap bar", [] (MenuState& s) { s.snapId = 2; }, 1, "bar", true, true },
        { "snap bar", [] (MenuState& s) { s.snapId = 2; }, 1, "1/16", true, false },
        { "loop on", [] (MenuState& s) { s.loopOn = true; }, 1, "Loop Playback", true, true },
        { "arrangement", [] (MenuState&) {}, 2, "Arrange", true, true },
        { "roll over arrangement", [] (MenuState& s) { s.rollShowing = true; }, 2, "Arrange", true, false },
        { "roll", [] (MenuState& s) { s.rollShowing = true; s.numTracks = 1; s.selectedTrack = 0; }, 2, "Piano Roll (selected track)", true, true },
        { "score over arrangement", [] (MenuState& s) { s.scoreShowing = true; }, 2, "Arrange", true, true },
        { "score", [] (MenuState& s) { s.scoreShowing = true; }, 2, "Score (notation editor)", true, true },
        { "mixer", [] (MenuState& s) { s.mixerShowing = true; }, 2, "Mixer", true, true },
        { "mixer", [] (MenuState& s) { s.mixerShowing = true; }, 2, "Arrange", true, false },
        { "live wins over mixer", [] (MenuState& s) { s.mixerShowing = s.liveShowing = true; }, 2, "Mixer", true, false },
        { "live wins over mixer", [] (MenuState& s) { s.mixerShowing = s.liveShowing = true; }, 2, "Live (session grid)", true, true },
        { "files", [] (MenuState& s) { s.filesOn = true; }, 2, "Files Rail", true, true },
        { "sounds", [] (MenuState& s) { s.soundsOn = true; }, 2, "Sounds Rail", true, true },
        { "dock", [] (MenuState& s) { s.agentDockOn = true; }, 2, "Agent Dock", true, true },
        { "agent mode", [] (MenuState& s) { s.agentMode = true; }, 2, "Agent Mode (chat-first)", true, true },
        { "jam", [] (MenuState& s) { s.jamRunning = true; }, 2, "Jam: the AI band plays the room (live)", true, true },
        { "help", [] (MenuState& s) { s.helpShown = true; }, 2, "Gesture Map", true, true },
        { "help card item never ticked", [] (MenuState& s) { s.helpShown = true; }, 2, "Every Gesture (the help card)", true, false },
        { "no families", [] (MenuState&) {}, 2, "Fold All Families", false, false },
        { "families", [] (MenuState& s) { s.numFamilies = 2; }, 2, "Fold All Families", true, false },
        { "nothing folded", [] (MenuState& s) { s.numFamilies = 2; }, 2, "Unfold All Families", false, false },
        { "folded", [] (MenuState& s) { s.numFamilies = 2; s.numFolded = 1; }, 2, "Unfold All Families", true, false },
        { "density 1.005", [] (MenuState& s) { s.rowDensity = 1.005; }, 2, "Reset Row Density (ctrl+wheel on headers)", false, false },
        { "density 1.2", [] (MenuState& s) { s.rowDensity = 1.2; }, 2, "Reset Row Density (ctrl+wheel on headers)", true, false },
        { "scale 1.1", [] (MenuState& s) { s.uiScale = 1.1; }, 2, "110%", true, true },
        { "scale 1.1", [] (MenuState& s) { s.uiScale = 1.1; }, 2, "100%", true, false },
        { "agent idle", [] (MenuState&) {}, 3, "Stop Current Run", false, false },
        { "agent busy", [] (MenuState& s) { s.agentBusy = true; }, 3, "Stop Current Run", true, false },
        { "no take", [] (MenuState&) {}, 3, "Audition Take A/B", false, false },
        { "take", [] (MenuState& s) { s.takePending = true; }, 3, "Keep Take", true, false },
        { "take", [] (MenuState& s) { s.takePending = true; }, 3, "Pass on Take", true, false },
        { "auditioning", [] (MenuState& s) { s.takePending = s.auditionTake = true; }, 3, "Audition Take A/B", true, true },
        { "lab", [] (MenuState& s) { s.labOn = true; }, 3, "Loop Lab Mode (prompts make loop variations)", true, true },
        { "mock", [] (MenuState& s) { s.mockMode = true; }, 3, "Mock Agent (zero-token loop testing)", true, true },
        { "no crash log", [] (MenuState&) {}, 3, "Reveal Agent Crash Log", false, false },
        { "crash log", [] (MenuState& s) { s.agentCrashLogExists = true; }, 3, "Reveal Agent Crash Log", true, false },
        { "no app crash log", [] (MenuState&) {}, 5, "Reveal App Crash Log", false, false },
        { "app crash log", [] (MenuState& s) { s.appCrashLogExists = true; }, 5, "Reveal App Crash Log", true, false },
        { "link on", [] (MenuState& s) { s.linkOn = true; }, 5, "Ableton Link (session sync)", true, true },
        { "buffer", [] (MenuState& s) { s.bufferSize = 512; }, 5, "512 samples", true, true },
        { "buffer", [] (MenuState& s) { s.bufferSize = 512; }, 5, "1024 samples  (battery-safe)", true, false },
        { "buffer", [] (MenuState& s) { s.bufferSize = 2048; }, 5, "2048 samples  (battery-safe)", true, true },
        { "fresh when empty", [] (MenuState&) {}, 5, "Fresh (canonical)", true, true },
        { "logic", [] (MenuState& s) { s.dialect = "logic"; }, 5, "Logic Pro", true, true },
        { "logic", [] (MenuState& s) { s.dialect = "logic"; }, 5, "Fresh (canonical)", true, false },
        { "no outputs", [] (MenuState&) {}, 5, "(no MIDI outputs on this box)", false, false },
        { "no inputs", [] (MenuState&) {}, 5, "(no MIDI inputs found)", false, false },
        { "no bindings", [] (MenuState&) {}, 5, "(none learned - shift+click a mixer strip)", false, false },
    };
    for (auto& r : rows)
    {
        // A fresh state for each row, so no setting leaks into the next case.
        auto st = wiredState();
        r.set (st);
        // The reference points into get()'s static menu, which is fine here because both checks
        // run before the next call.
        auto& e = get (r.menu, st, r.text);
        EXPECT_EQ (e.enabled(), r.enabled) << r.what << ": " << r.text;
        EXPECT_EQ (e.ticked, r.ticked) << r.what << ": " << r.text;
    }
}

TEST (MenuModel, ScalesTickOnlyNearTheirValue)
{
    auto st = wiredState();
    st.uiScale = 1.2;
    for (auto& e : buildMenu (2, st).items.at (20).sub)
        EXPECT_FALSE (e.ticked) << e.text;
    auto m = buildMenu (2, st);
    // The submenu shows percentages, but arg carries the factor itself: entry 4 reads "125%" and
    // passes 1.25.
    EXPECT_EQ (texts (m.items[20].sub), juce::StringArray ({ "80%", "90%", "100%", "110%", "125%", "150%" }));
    EXPECT_DOUBLE_EQ ((double) m.items[20].sub[4].arg, 1.25);
}

TEST (MenuModel, TextsThatFollowTheState)
{
    auto st = wiredState();
    st.selectedTrack = 0;
    st.numTracks = 1;
    // The name appears in brackets only once a track is selected; the argument is the track's
    // index, here 0, not its name.
    st.selectedTrackName = "bass";
    EXPECT_NO_THROW (get (1, st, "Delete Selected Track (bass)"));
    EXPECT_EQ ((int) get (1, st, "Delete Selected Track (bass)").arg, 0);

    EXPECT_EQ (buildMenu (5, st).items[1].text, "Keymap dialect");
    // An empty dialect and "fresh" both leave the title bare, so only a dialect that differs from
    // the default is named.
    st.dialect = "fresh";
    EXPECT_EQ (buildMenu (5, st).items[1].text, "Keymap dialect");
    st.dialect = "logic";
    EXPECT_EQ (buildMenu (5, st).items[1].text, "Keymap dialect  (logic)");

    // peer count only while Link is on and an Edit exists
    st.linkPeers = 3;
    EXPECT_EQ (buildMenu (5, st).items[4].text, "Ableton Link (session sync)");
    st.editExists = true;
    EXPECT_EQ (buildMenu (5, st).items[4].text, "Ableton Link (session sync)");
    st.linkOn = true;
    EXPECT_EQ (buildMenu (5, st).items[4].text, "Ableton Link (session sync)  -  3 peer(s)");
    st.editExists = false;
    EXPECT_EQ (buildMenu (5, st).items[4].text, "Ableton Link (session sync)");
    // The tick follows linkOn alone, so it stays when the missing Edit takes the peer count away.
    EXPECT_TRUE (buildMenu (5, st).items[4].ticked);
}

TEST (MenuModel, BindingsSubmenu)
{
    auto st = wiredState();
    // The first and third bindings are equal on purpose: neither the count in the title nor the
    // list merges duplicates.
    st.bindings = { { 7, "bass", "volume" }, { 10, "keys", "pan" }, { 7, "bass", "volume" } };
    auto m = buildMenu (5, st);
    EXPECT_EQ (m.items[2].text, "MIDI Bindings (3)");
    EXPECT_EQ (texts (m.items[2].sub),
               juce::StringArray ({ "CC 7  ->  bass.volume   (click to forget)", "CC 10  ->  keys.pan   (click to forget)",
                                    "CC 7  ->  bass.volume   (click to forget)", "---", "Forget ALL bindings" }));
    // The argument is the position in st.bindings. Controller number, track and parameter could
    // not tell the two equal entries apart, but 0 and 2 can.
    EXPECT_EQ ((int) m.items[2].sub[1].arg, 1);
    EXPECT_EQ (m.items[2].sub[1].action, "settings.forgetBinding");
    // Entry 4, since the separator behind the three bindings takes index 3.
    EXPECT_EQ (m.items[2].sub[4].action, "settings.forgetAllBindings");
}

TEST (MenuModel, DeviceSubmenus)
{
    auto st = wiredState();
    // The third value of a device says whether it is in use and becomes the tick.
    st.midiOutputs = { { "out-a", "Synth Out", true }, { "out-b", "Drum Out", false } };
    st.midiInputs = { { "in-1", "Keys", true } };
    auto m = buildMenu (5, st);
    EXPECT_EQ (texts (m.items[3].sub), juce::StringArray ({ "Synth Out", "Drum Out" }));
    EXPECT_TRUE (m.items[3].sub[0].ticked);
    EXPECT_FALSE (m.items[3].sub[1].ticked);
    // Outputs are passed on by display name, while inputs further down are passed on by
    // identifier: "Drum Out" here, "in-1" there. Code that handles the two commands must not mix
    // them up.
    EXPECT_EQ (m.items[3].sub[1].arg.toString(), "Drum Out");
    EXPECT_EQ (texts (m.items[6].sub), juce::StringArray ({ "Keys" }));
    EXPECT_EQ (m.items[6].sub[0].arg.toString(), "in-1");
}

TEST (MenuModel, ConnectorArguments)
{
    const auto m = buildMenu (4, wiredState());
    // Turns an array argument into strings for comparison. v must hold an array, because
    // getArray() returns null for any other kind of var.
    auto arr = [] (const juce::var& v) {
        juce::StringArray s;
        for (auto& x : *v.getArray())
            s.add (x.toString());
        return s;
    };
    // An import carries four strings in a fixed order, beginning with title, file pattern and
    // script. The pattern lists several wildcards separated by semicolons.
    EXPECT_EQ (arr (m.items[4].arg), juce::StringArray ({ "Import REAPER project", "*.rpp;*.RPP", "reaper_bridge.py", "" }));
    EXPECT_EQ (arr (m.items[6].arg), juce::StringArray ({ "Import any song as editable stems", "*.mp3;*.wav;*.flac;*.m4a",
                                                          "stems_import.py", "" }));
    // An export has another layout: the script comes first, then the file extension and the word
    // "export", so the two kinds of argument cannot be read by the same positions.
    EXPECT_EQ (arr (m.items[11].arg), juce::StringArray ({ "reaper_bridge.py", ".rpp", "export" }));
    EXPECT_EQ (m.items[12].action, "file.exportMidi"); // the File menu's export, one command
    for (auto& e : m.items)
        EXPECT_FALSE (e.ticked);
}

TEST (MenuModel, PersonasFromFile)
{
    // TemporaryFile picks an unused path and deletes the file when it goes out of scope, also when
    // an ASSERT leaves the test early.
    juce::TemporaryFile tmp (".json");
    // 60 characters, longer than a menu item shows. The text keeps the first 46, which is four
    // whole runs of ten plus "abcdef".
    const auto longDesc = juce::String::repeatedString ("abcdefghij", 6);
    // Three shapes of entry: a label without a description, a label with one, and a value that is
    // no object at all. The last is still listed, under its key "odd".
    tmp.getFile().replaceWithText ("{\"default\": {\"label\": \"Default\"}, \"mentor\": {\"label\": \"Mentor\", \"desc\": \""
                                   + longDesc + "\"}, \"odd\": 5}");
    auto ps = loadPersonas (tmp.getFile());
    // Stops the test here if the count is off, because the lines below index up to 2.
    ASSERT_EQ (ps.size(), 3u);
    EXPECT_EQ (personaItemText (ps[0]), "Default");
    EXPECT_EQ (personaItemText (ps[1]), "Mentor  -  " + longDesc.substring (0, 46));
    EXPECT_EQ (personaItemText (ps[2]), "odd");

    MenuState st = wiredState();
    st.personas = ps;
    st.persona = "mentor";
    auto m = buildMenu (3, st);
    // The persona submenu takes index 5, which belongs to Loop Lab Mode when no personas are
    // loaded, so the entry exists only if there is something to choose.
    auto& sub = m.items[5].sub;
    ASSERT_EQ (sub.size(), 3u);
    EXPECT_FALSE (sub[0].ticked);
    EXPECT_TRUE (sub[1].ticked);
    // The argument is a pair, the key first and the label second, while the tick compares
    // st.persona with the key.
    EXPECT_EQ (sub[1].arg[0].toString(), "mentor");
    EXPECT_EQ (sub[1].arg[1].toString(), "Mentor");

    // No text, an array, broken JSON and a bare number all give an empty list, as does the missing
    // file below: the root has to be an object.
    for (const char* bad : { "", "[1,2]", "{not json", "42" })
    {
        tmp.getFile().replaceWithText (bad);
        EXPECT_TRUE (loadPersonas (tmp.getFile()).empty()) << bad;
    }
    EXPECT_TRUE (loadPersonas (juce::File ("/nonexistent/personas.json")).empty());
}

TEST (MenuModel, OpenSongListsOnlySongs)
{
    // Only the unique path is wanted here; a folder is created in the place of the file.
    juce::TemporaryFile dir;
    auto folder = dir.getFile();
    ASSERT_TRUE (folder.createDirectory());
    // b_song is written before a_song, so the order expected below shows that the result is sorted
    // by name. The names with a leading underscore, the .report.json and .refs.json files and the
    // text file must all be left out.
    for (auto* n : { "b_song.json", "a_song.json", "_prop_1.json", "_scratch.json", "a_song.report.json",
                     "a_song.refs.json", "notes.txt" })
        folder.getChildFile (n).replaceWithText ("{}");
    // A .json file one level down must not show up: only the folder itself is searched.
    folder.getChildFile ("sub").createDirectory();
    folder.getChildFile ("sub/c.json").replaceWithText ("{}");

    auto files = listSongFiles (folder);
    ASSERT_EQ (files.size(), 2);
    EXPECT_EQ (files[0].getFileName(), "a_song.json");
    EXPECT_EQ (files[1].getFileName(), "b_song.json");
    EXPECT_TRUE (listSongFiles (folder.getChildFile ("missing")).isEmpty());

    auto st = wiredState();
    st.songFiles = files;
    // The current song is named without its extension, just as the items are labelled, while the
    // argument holds the full path.
    st.currentSongName = "b_song";
    auto m = buildMenu (0, st);
    auto& sub = m.items[1].sub;
    EXPECT_EQ (texts (sub), juce::StringArray ({ "a_song", "b_song" }));
    EXPECT_FALSE (sub[0].ticked);
    EXPECT_TRUE (sub[1].ticked);
    EXPECT_EQ (sub[1].arg.toString(), files[1].getFullPathName());
    // Needed because TemporaryFile's own clean-up uses deleteFile(), which does not remove a
    // folder that still has files in it.
    folder.deleteRecursively();
}

TEST (MenuModel, MissingCommandsShowDisabledWithTheTablesReason)
{
    CommandTable table;
    addBuiltInCommands (table, {});
    // Save gets a function and Quit gets none, which gives one live and one missing command in the
    // same menu.
    table.bind ("file.save", [] {});
    MenuState st;
    // The state keeps only a pointer, so the table has to outlive every buildMenu call made with
    // it.
    st.commands = &table;
    auto m = buildMenu (0, st);
    auto* save = find (m.items, "Save Now");
    auto* quit = find (m.items, "Quit");
    // Both pointers are dereferenced next, so a missing item has to end the test here.
    ASSERT_TRUE (save && quit);
    EXPECT_TRUE (save->enabled());
    EXPECT_TRUE (save->reason.isEmpty());
    EXPECT_FALSE (quit->enabled());
    // available stays true although enabled() is false: a missing command disables the entry
    // through its reason, not through this flag. Check enabled() when the question is whether an
    // item can be chosen.
    EXPECT_TRUE (quit->available);
    EXPECT_EQ (quit->reason, "quitting is not part of this build yet");

    juce::StringArray ran;
    // The callback only records the action's name, so running an item has no other effect.
    auto menu = toPopupMenu (m.items, [&] (const MenuEntry& e) { ran.add (e.action); });
    int seen = 0;
    // Without a second argument the iterator stays on the top level, which is enough because both
    // items sit there.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        auto& item = it.getItem();
        if (item.text == "Save Now")
        {
            ++seen;
            EXPECT_TRUE (item.isEnabled);
            EXPECT_EQ (item.shortcutKeyDescription, "ctrl+S");
            ASSERT_TRUE (item.action != nullptr);
            // Called by hand in place of a click. JUCE keeps this function in the item, so no
            // window or message loop is needed.
            item.action();
        }
        if (item.text == "Quit")
        {
            ++seen;
            EXPECT_FALSE (item.isEnabled);
            // A disabled item gets no function at all, so nothing could run even if it were
            // triggered.
            EXPECT_TRUE (item.action == nullptr);
        }
    }
    // Guards the loop itself: if a text changed, its branch would be skipped and its checks would
    // pass unseen.
    EXPECT_EQ (seen, 2);
    EXPECT_EQ (ran, juce::StringArray ({ "file.save" }));
}

TEST (MenuModel, PopupMenuCarriesTicksSubmenusAndArguments)
{
    auto st = wiredState();
    // Snap id 3 is the entry "1/4", so the same number should come back as its argument.
    st.snapId = 3;
    juce::Array<juce::var> got;
    auto m = buildMenu (1, st);
    auto menu = toPopupMenu (m.items, [&] (const MenuEntry& e) { got.add (e.arg); });
    bool found = false;
    // true makes the iterator enter submenus, which is where the "1/4" item lives.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        auto& item = it.getItem();
        EXPECT_FALSE (item.itemID == 0 && item.subMenu == nullptr && ! item.isSeparator && ! item.isSectionHeader)
            << item.text; // the framework refuses id 0 for a plain item
        if (item.text == "1/4")
        {
            found = true;
            EXPECT_TRUE (item.isTicked);
            // Runs the callback once, which puts this entry's argument into got.
            item.action();
        }
    }
    EXPECT_TRUE (found);
    ASSERT_EQ (got.size(), 1);
    EXPECT_EQ ((int) got[0], 3);
}

TEST (MenuModel, EveryActiveItemRunsACommandOfTheTable)
{
    CommandTable table;
    addBuiltInCommands (table, {});
    const auto ids = allMenuCommands();
    // A lower bound, so commands can be added freely, while an empty or badly shortened list
    // cannot slip through the loop below.
    EXPECT_GE (ids.size(), 60);
    for (auto& id : ids)
        EXPECT_EQ (table.resolve (id), id) << id; // menus use the ids, never an alias
    auto st = wiredState();
    // One binding, output, input, persona and song, so the submenus that depend on them hold real
    // entries and their actions are checked too.
    st.bindings.push_back ({ 1, "t", "pan" });
    st.midiOutputs.push_back ({ "o", "o", false });
    st.midiInputs.push_back ({ "i", "i", false });
    st.personas.push_back ({ "p", "p", {} });
    st.songFiles.add (juce::File ("/tmp/x.json"));
    std::function<void (const std::vector<MenuEntry>&)> check = [&] (const std::vector<MenuEntry>& items) {
        for (auto& e : items)
        {
            // Separators and headers have nothing to run and are passed over, but their sub lists
            // are still visited.
            if (e.kind == MenuEntry::Kind::item)
            {
                if (e.action.isNotEmpty())
                    EXPECT_TRUE (ids.contains (e.action)) << e.action;
                else
                    EXPECT_FALSE (e.enabled()) << e.text; // inert lines never look clickable
            }
            check (e.sub);
        }
    };
    for (int i = 0; i < 6; ++i)
        check (buildMenu (i, st).items);
}

TEST (MenuModel, CensusLineMatchesTheFrameworkCount)
{
    auto st = wiredState();
    // Each count is followed by a space, the last one included. Separators are left out and
    // headers are counted: Connectors reaches 13 with 11 items and 2 headers. Entries of submenus
    // are not added, so Edit stays at 14 whatever Snap Grid holds.
    EXPECT_EQ (menuCensusLine (st), "[menus] File=8 Edit=14 View=19 Agent=10 Connectors=13 Settings=11 ");
    for (int i = 0; i < 6; ++i)
    {
        auto m = buildMenu (i, st);
        // Ties the count to JUCE's own getNumItems(), which also skips separators. The empty
        // callback is fine because no item is run.
        EXPECT_EQ (menuItemCount (m), toPopupMenu (m.items, {}).getNumItems()) << m.name;
    }
}

TEST (MenuModel, ThePluginScansReport)
{
    // text is the whole message expected, for success as well as for failure.
    struct Case { const char* output; int exit; bool ok; const char* text; };
    // The message ends with the last line that is not blank, trimmed: the two newlines after "12
    // plug-ins found" and the spaces around "crashed in Foo.vst3" disappear. If no such line
    // exists, the dash or colon is dropped as well. Only the exit code decides ok; the output "ok"
    // with exit 3 is still a failure.
    const Case cases[] = {
        { "scanning...\n12 plug-ins found\n\n", 0, true, "[connector] plugin scan done - 12 plug-ins found" },
        { "", 0, true, "[connector] plugin scan done" },
        { "ok\n  crashed in Foo.vst3  \n", 3, false, "plugin scan failed (exit 3): crashed in Foo.vst3" },
        { "\n\n", -1, false, "plugin scan failed (exit -1)" },
    };
    for (const auto& c : cases)
    {
        const auto r = pluginScanReport (c.output, c.exit);
        EXPECT_EQ (r.ok, c.ok) << c.output;
        EXPECT_EQ (r.text, c.text) << c.output;
    }
    // "[connector] plugin scan done - " is 31 characters long, and of the 300 that follow only 140
    // are kept, so a long line cannot flood the log.
    EXPECT_EQ (pluginScanReport (juce::String::repeatedString ("x", 300), 0).text.length(), 31 + 140);
}

TEST (MenuModel, ActivityTexts)
{
    // Program and sub-command are separate arguments, so a root path with spaces needs no quoting.
    EXPECT_EQ (pluginScanArgv (juce::File ("/opt/vesk")), juce::StringArray ({ "/opt/vesk/app/build/tq_artefacts/Release/tq", "scan-plugins" }));
    EXPECT_EQ (linkActivityText (true), "[ui] Ableton Link ON - apps and gear on this network share tempo + start/stop");
    EXPECT_EQ (linkActivityText (false), "[ui] Ableton Link off");
    // The flag reads the other way round from linkActivityText: false gives the text for switching
    // on, true the one for switching off.
    EXPECT_EQ (clockOutActivityText ("Synth", false), "[ui] MIDI clock -> Synth (gear follows the transport)");
    EXPECT_EQ (clockOutActivityText ("Synth", true), "[ui] MIDI clock off: Synth");
    EXPECT_EQ (bufferActivityText (256), "[ui] audio buffer -> 256 samples");
    EXPECT_EQ (aboutBoxText ("0.3.0"),
               "A session studio - with a producer inside.\n\nVersion 0.3.0\nEverything the producer makes is "
               "symbolic: .dsp sources, song.json, engine edits.\nNo black-box audio generation.");
}

TEST (MenuModel, DeeplyNestedPersonasGiveNone)
{
    juce::TemporaryFile tmp (".json");
    // 200,000 arrays are opened and none is closed. Reading has to end with an empty list; a
    // parser that recursed for each bracket without a limit could run out of stack first.
    tmp.getFile().replaceWithText ("{\"a\": " + juce::String::repeatedString ("[", 200000));
    EXPECT_TRUE (veskdaw::loadPersonas (tmp.getFile()).empty());
}

// The Sounds rail's item names the presets the library really lists, and
// reads the file again once it changes.
TEST (MenuModel, SoundsRailCountsTheLibrarysPresets)
{
    juce::TemporaryFile tmp (".json");
    const auto file = tmp.getFile();
    // Only what the library lists counts: an object with a text name.
    ASSERT_TRUE (file.replaceWithText (R"({"vst_presets": [{"plugin": "a", "name": "x"}, {"plugin": "b", "name": "y"}, 7,
                                         {"plugin": "d"}, {"name": 12}, {"plugin": "c", "name": "z"}]})"));
    // Three of the six entries count: x, y and z. The bare 7, the object without a name and the
    // one whose name is the number 12 are skipped.
    EXPECT_EQ (presetCountOf (file), 3);
    auto st = wiredState();
    st.presetCount = presetCountOf (file);
    // get() throws unless an entry has exactly this text, so not throwing shows that the count
    // reached the item.
    EXPECT_NO_THROW (get (2, st, "Sounds Rail (3 presets)"));

    juce::String many ("{\"vst_presets\": [");
    // These entries have a name and no plugin, so the name alone is enough to be counted.
    for (int i = 0; i < 1203; ++i)
        many << (i > 0 ? "," : "") << "{\"name\": \"p" << i << "\"}";
    ASSERT_TRUE (file.replaceWithText (many + "]}"));
    // Moves the time stamp clearly ahead. Two writes in quick succession can end up with the same
    // one, and the change might then go unnoticed.
    file.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (5));
    EXPECT_EQ (presetCountOf (file), 1203);
    // Commas group the digits by three from the right: one for 1203, two for 4366000, none for
    // 101.
    EXPECT_EQ (presetCountText (1203), "1,203");
    EXPECT_EQ (presetCountText (4366000), "4,366,000");
    EXPECT_EQ (presetCountText (101), "101");

    // A missing file counts as 0 presets, which differs from the -1 expected further down.
    EXPECT_EQ (presetCountOf (file.getSiblingFile ("missing.json")), 0);
    // A text the library must read entry by entry: no number at all.
    ASSERT_TRUE (file.replaceWithText (R"({"vst_presets": [{"name": "x"}, {"name": NaN}]})"));
    // Later than the 5 seconds set before, so the file again looks newer than at the last reading.
    file.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (10));
    // NaN is not valid JSON. The answer is -1, meaning that the number is unknown, and not 1 for
    // the entry that could be read.
    EXPECT_EQ (presetCountOf (file), -1);
    st.presetCount = -1;
    // With -1 the item falls back to its plain name, without brackets or a number.
    EXPECT_NO_THROW (get (2, st, "Sounds Rail"));
}
