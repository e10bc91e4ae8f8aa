/*
 * Checks the content of the popup menus as plain data, without showing one: texts, order, ids,
 * ticks, and which entries are disabled and why. Builders take a song, name lists and an optional
 * command table, and return entries whose action and argument say what a click will run. The
 * add-track menu differs, as its ids lead to ready-made tracks held beside the entries. Other
 * tests cover the sources of those menus, namely instrument names and kit folders, and the
 * template for a new song, which is checked against the real instrument files.
 */
#include "commands/BuiltInCommands.h"
#include "commands/PopupMenus.h"

#include <song/SongFile.h>

#include <gtest/gtest.h>

using namespace veskdaw;

namespace
{
// Flattens the top level into one list, marking separators as "---" and headers with "#", so one
// comparison covers texts, kinds and order. Submenus show only their own title.
juce::StringArray texts (const std::vector<MenuEntry>& items)
{
    juce::StringArray out;
    for (auto& e : items)
        out.add (e.kind == MenuEntry::Kind::separator ? "---" : e.kind == MenuEntry::Kind::header ? "#" + e.text : e.text);
    return out;
}

// No command table: every command counts as available.
const CommandTable* everyOp()
{
    return nullptr;
}

// Built from the source folder set at compile time, so the tests find the instruments whatever the
// working directory is.
juce::File instrumentsDir() { return juce::File (VESKDAW_SOURCE_DIR).getChildFile ("instruments"); }
} // namespace

TEST (PopupMenus, InstrumentNamesLeaveOutEffectsAndTwoExactNames)
{
    const std::vector<std::string> dsp { "kick_punch", "fx_reverb", "test_sine", "test_sine_2", "master_limiter",
                                         "master_limiter_soft", "bass_warm", "fx_" };
    // Everything that starts with fx_ goes, even the bare prefix. The names test_sine and
    // master_limiter are dropped only when they match in full, so test_sine_2 and
    // master_limiter_soft stay.
    EXPECT_EQ (instrumentMenuNames (dsp),
               juce::StringArray ({ "kick_punch", "test_sine_2", "master_limiter_soft", "bass_warm" }));
}

TEST (PopupMenus, AddTrackMenuIdsAndMakers)
{
    auto m = buildAddTrackMenu ({ "kick_punch", "bass_warm" }, { "909", "lofi" });
    EXPECT_EQ (texts (m.items), juce::StringArray ({ "Audio (empty)", "---", "Faust instrument", "Sample kit", "Dexed (VST3)" }));
    EXPECT_EQ (texts (m.items[2].sub), juce::StringArray ({ "kick_punch", "bass_warm" }));
    EXPECT_EQ (texts (m.items[3].sub), juce::StringArray ({ "909", "lofi" }));
    // ids in menu order, and each item's id has its maker
    EXPECT_EQ ((int) m.items[0].arg, 1);
    EXPECT_EQ ((int) m.items[2].sub[1].arg, 3);
    EXPECT_EQ ((int) m.items[3].sub[0].arg, 4);
    EXPECT_EQ ((int) m.items[4].arg, 6);
    ASSERT_EQ (m.makers.size(), 6u);
    EXPECT_EQ (m.makers.count (0), 0u); // a dismissed menu finds nothing

    struct Row { int id; const char* name; const char* kind; const char* srcId; double gain; size_t notes; };
    // One row for each kind of source. The starting gain depends on the kind, and an audio track
    // starts without notes while the others get one.
    const Row rows[] = {
        { 1, "audio", "audio", "", 0.0, 0 },
        { 3, "bass_warm", "faust", "bass_warm", -6.0, 1 },
        { 4, "909", "sample", "909", -8.0, 1 },
        { 6, "dexed", "vst3", "Dexed", -9.0, 1 },
    };
    for (auto& r : rows)
    {
        auto& t = m.makers.at (r.id);
        EXPECT_EQ (t.name, r.name);
        EXPECT_EQ (t.source.kind, r.kind);
        EXPECT_EQ (t.source.id, r.srcId);
        EXPECT_TRUE (t.source.preset.isEmpty());
        EXPECT_DOUBLE_EQ (t.gainDb, r.gain);
        ASSERT_EQ (t.notes.size(), r.notes) << r.name;
        // Guards the access to the first note, since the audio track has none. The others start
        // with a quick middle note at position 0, so a new track can be heard at once.
        if (r.notes)
        {
            EXPECT_DOUBLE_EQ (t.notes[0].start, 0.0);
            EXPECT_DOUBLE_EQ (t.notes[0].len, 0.25);
            EXPECT_EQ (t.notes[0].pitch, 60);
            EXPECT_DOUBLE_EQ (t.notes[0].vel, 0.8);
            EXPECT_DOUBLE_EQ (t.notes[0].chance, 1.0);
        }
    }
}

// What cannot be made stays in the menu, disabled with the reason why.
TEST (PopupMenus, UnmakeableSoundsAreDisabledWithTheirReason)
{
    const auto usable = [] (const juce::String& kit) { return kit != "lofi"; };
    // Runs with and without Dexed. The kit must be disabled in both cases, so the two checks are
    // independent of each other.
    for (const bool dexed : { true, false })
    {
        auto m = buildAddTrackMenu ({ "kick_punch" }, { "909", "lofi" });
        markUnmakeableSounds (m.items, usable, dexed);
        const auto& kits = m.items[3].sub;
        EXPECT_TRUE (kits[0].available);
        EXPECT_FALSE (kits[1].available);
        EXPECT_EQ (kits[1].reason, "kits/lofi has no kit.json");
        EXPECT_TRUE (m.items[2].sub[0].available);
        EXPECT_TRUE (m.items[0].available);
        EXPECT_EQ (m.items[4].available, dexed);
        // The reason has to be empty when the entry is available, and otherwise names the way to
        // get the plugin.
        EXPECT_EQ (m.items[4].reason, dexed ? "" : "Dexed is not installed (Settings > Rescan VST3 Plugins)");
    }

    Song s;
    s.tracks.push_back (makeNewTrack ("faust", "keys"));
    auto sound = buildSoundMenu (s, 0, { "kick_punch" }, { "909", "lofi" }, {}, everyOp());
    // The same marking works on the sound menu, where the kits sit at another position and are
    // found by title instead of index.
    markUnmakeableSounds (sound, usable, true);
    int disabledKits = 0;
    for (const auto& e : sound)
        if (e.text == "Sample kit")
            for (const auto& k : e.sub)
                disabledKits += k.available ? 0 : 1;
    EXPECT_EQ (disabledKits, 1);
}

TEST (PopupMenus, KitFoldersOnly)
{
    juce::TemporaryFile tmp;
    auto dir = tmp.getFile();
    // The temporary path does not exist yet; creating a folder inside it makes the path itself a
    // folder.
    ASSERT_TRUE (dir.getChildFile ("909").createDirectory());
    ASSERT_TRUE (dir.getChildFile ("lofi").createDirectory());
    dir.getChildFile ("readme.txt").replaceWithText ("x");
    dir.getChildFile ("909/inner").createDirectory();
    auto kits = kitFolderNames (dir);
    // The order of a folder listing depends on the file system, so it is sorted before comparing.
    // The text file and the nested folder must both be absent, as only direct subfolders count.
    kits.sort (false);
    EXPECT_EQ (kits, juce::StringArray ({ "909", "lofi" }));
    EXPECT_TRUE (kitFolderNames (dir.getChildFile ("missing")).isEmpty());
    // The path is now a folder with content, so it is removed here with everything in it.
    dir.deleteRecursively();
}

TEST (PopupMenus, WellClicks)
{
    const juce::Rectangle<float> well (10, 100, 200, 50);
    struct Row { bool busy; juce::Rectangle<float> well; juce::Point<float> p; bool popup; WellClick expect; };
    // The well spans x 10 to 210 and y 100 to 150. A busy view refuses the click wherever it
    // lands. In the last row the point is inside the well, but a well only 0.5 wide is too narrow
    // to take clicks.
    const Row rows[] = {
        { false, well, { 10, 100 }, false, WellClick::addTrackMenu }, // left and top edges are inside
        { false, well, { 50, 120 }, true, WellClick::wellMenu },
        { false, well, { 210, 120 }, false, WellClick::none },         // right edge is outside
        { false, well, { 50, 150 }, false, WellClick::none },          // bottom edge is outside
        { true, well, { 50, 120 }, false, WellClick::none },           // mixer, roll or live showing
        { false, { 10, 100, 0.5f, 50 }, { 10, 120 }, false, WellClick::none },
    };
    for (auto& r : rows)
        EXPECT_EQ (decideWellClick (r.busy, r.well, r.p, r.popup), r.expect);

    auto menu = buildWellMenu (everyOp());
    ASSERT_EQ (menu.size(), 2u);
    EXPECT_TRUE (menu[0].enabled());
    EXPECT_EQ (menu[0].text, "Add track...");
    // The second entry is a hint in menu form and can never be picked, even with every command
    // available.
    EXPECT_FALSE (menu[1].enabled());
    EXPECT_EQ (menu[1].text, "Paste a sound here: drag from Files / Sounds rails");
}

TEST (PopupMenus, SoundMenuTicksTheTracksSource)
{
    Song s;
    s.tracks.push_back (makeNewTrack ("faust", "bass_warm"));
    s.tracks.push_back (makeNewTrack ("sample", "909"));
    s.tracks.push_back (makeNewTrack ("audio", {}));
    EXPECT_EQ (soundMenuTitle (s.tracks[0]), "Change sound (bass_warm)");
    EXPECT_EQ (soundMenuTitle (s.tracks[2]), "Change sound (audio)");

    // The name bass_warm is in both lists on purpose: a tick has to compare the kind of source as
    // well as its name.
    const juce::StringArray inst { "kick_punch", "bass_warm" }, kits { "909", "bass_warm" };
    // Collects ticked entries as "submenu/name", so a tick in the wrong submenu shows up as a
    // different text.
    auto ticks = [] (const std::vector<MenuEntry>& items) {
        juce::StringArray t;
        for (auto& e : items)
            for (auto& i : e.sub)
                if (i.ticked)
                    t.add (e.text + "/" + i.text);
        return t;
    };
    auto m0 = buildSoundMenu (s, 0, inst, kits, {}, everyOp());
    EXPECT_EQ (texts (m0), juce::StringArray ({ "Faust instrument", "Sample kit", "---", "Browse presets (Sounds rail)..." }));
    // A known preset count is written into the entry with a thousands separator; without one the
    // text stays general.
    EXPECT_EQ (texts (buildSoundMenu (s, 0, inst, kits, {}, everyOp(), 1203)).joinIntoString ("|"),
               "Faust instrument|Sample kit|---|Browse 1,203 presets (Sounds rail)...");
    EXPECT_EQ (ticks (m0), juce::StringArray ({ "Faust instrument/bass_warm" })); // not the kit of the same name
    EXPECT_EQ (m0[0].sub[0].action, "sound.assign");
    // The argument is a list of track index, section and sound name, which is all the assign
    // command gets to work with.
    EXPECT_EQ ((int) m0[0].sub[0].arg[0], 0);
    EXPECT_EQ (m0[0].sub[0].arg[1].toString(), "INSTRUMENTS");
    EXPECT_EQ (m0[0].sub[0].arg[2].toString(), "kick_punch");
    EXPECT_EQ (ticks (buildSoundMenu (s, 1, inst, kits, {}, everyOp())), juce::StringArray ({ "Sample kit/909" }));
    // A track index past the end still gives a menu, just with nothing ticked.
    EXPECT_TRUE (ticks (buildSoundMenu (s, 7, inst, kits, {}, everyOp())).isEmpty());

    s.tracks[2].source = { "vst3", "Dexed", {}, {} };
    auto m2 = buildSoundMenu (s, 2, inst, kits, { "Surge XT", "Dexed" }, everyOp());
    // A list with plugins adds a third submenu, which moves the separator to 3 and the browse
    // entry to 4.
    EXPECT_EQ (m2[2].text, "VST3");
    EXPECT_EQ (ticks (m2), juce::StringArray ({ "VST3/Dexed" }));
    EXPECT_EQ ((int) m2[2].sub[1].arg[0], 2);
    EXPECT_EQ (m2[2].sub[1].arg[1].toString(), "VST3");
    EXPECT_EQ ((int) m2[4].arg, 2); // browse the presets for this track
}

TEST (PopupMenus, BlockMenuFollowsSelectionAndClipboard)
{
    struct Row { int notes, clips, clip; juce::StringArray expect; };
    // The columns are selected notes, selected clips and the size of the clipboard. Paste depends
    // on the clipboard alone. Once any notes are selected the full note menu appears, even with
    // clips selected too, as in the last row.
    const Row rows[] = {
        { 0, 0, 0, {} },
        { 0, 0, 3, { "Paste at playhead (ctrl+V)" } },
        // whole clips: cut, copy and delete; nothing that works on notes
        { 0, 2, 0, { "Cut (ctrl+X)", "Copy (ctrl+C)", "---", "Delete (del)" } },
        { 2, 0, 0, { "Cut (ctrl+X)", "Copy (ctrl+C)", "---", "Duplicate right (ctrl+D)", "Transpose +1 st", "Transpose -1 st",
                  "Transpose +12 st", "Transpose -12 st", "---", "Delete (del)" } },
        { 2, 1, 1, { "Cut (ctrl+X)", "Copy (ctrl+C)", "Paste at playhead (ctrl+V)", "---", "Duplicate right (ctrl+D)",
                  "Transpose +1 st", "Transpose -1 st", "Transpose +12 st", "Transpose -12 st", "---", "Delete (del)" } },
    };
    for (auto& r : rows)
        EXPECT_EQ (texts (buildBlockMenu (r.notes, r.clips, r.clip, everyOp())), r.expect) << r.notes << "/" << r.clips << "/" << r.clip;
    // The block commands the keys run too.
    juce::StringArray commands;
    // Separators carry no action, so they appear as empty texts in the list below.
    for (auto& e : buildBlockMenu (1, 0, 1, everyOp()))
        commands.add (e.action);
    EXPECT_EQ (commands, juce::StringArray ({ "block.cut", "block.copy", "block.paste", "", "block.duplicate",
                                              "block.transposeUp", "block.transposeDown", "block.transposeUpOct",
                                              "block.transposeDownOct", "", "block.delete" }));
}

TEST (PopupMenus, MetronomeOptions)
{
    ClickSettings s;
    s.countIn = 3;
    s.gain = 0.62f;
    s.recOnly = true;
    s.bars = false;
    auto m = buildClickOptionsMenu (s, everyOp());
    EXPECT_EQ (texts (m), juce::StringArray ({ "#METRONOME", "Count-in before recording", "Click volume",
                                               "Only while recording", "Emphasise bar downbeats" }));
    EXPECT_EQ (texts (m[1].sub), juce::StringArray ({ "none", "1 beat", "2 beats", "1 bar", "2 bars" }));
    // Stored mode numbers do not follow the menu order: "1 beat" is 4 and "2 beats" is 3. The
    // setting 3 made above must therefore tick the third entry, not the fourth.
    const int modes[] = { 0, 4, 3, 1, 2 };
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ (m[1].sub[i].arg[1].toString().getIntValue(), modes[i]) << m[1].sub[i].text;
        EXPECT_EQ (m[1].sub[i].ticked, modes[i] == 3) << m[1].sub[i].text;
    }
    EXPECT_TRUE (m[2].sub[1].ticked);  // 0.62 is within 0.05 of "normal"
    EXPECT_FALSE (m[2].sub[0].ticked);
    EXPECT_DOUBLE_EQ ((double) m[2].sub[0].arg, 0.3);
    EXPECT_TRUE (m[3].ticked);
    EXPECT_FALSE (m[4].ticked);

    // The label is put into the sentence as it stands, while mode 0 gets a sentence of its own.
    EXPECT_EQ (countInStatusText ("1 beat", 4), "record counts in 1 beat of click first");
    EXPECT_EQ (countInStatusText ("none", 0), "count-in off (record starts instantly)");
    EXPECT_EQ (clickRecOnlyStatusText (true), "click sounds ONLY while recording");
    EXPECT_EQ (clickRecOnlyStatusText (false), "click rides play + record");
}

TEST (PopupMenus, MissingCommandsAreDisabledWithTheirReason)
{
    CommandTable table;
    addBuiltInCommands (table, {});
    // The other commands are in the table but have nothing bound to them, so of the whole block
    // menu only copy may be enabled, and the rest must give a reason.
    table.bind ("block.copy", [] {});
    for (auto& e : buildBlockMenu (1, 0, 1, &table))
        if (e.kind == MenuEntry::Kind::item)
        {
            EXPECT_EQ (e.enabled(), e.action == "block.copy") << e.text;
            EXPECT_EQ (e.reason.isEmpty(), e.action == "block.copy") << e.text;
        }
    // Every popup item names a command of the table (the add-track makers are the menu's own).
    for (auto& e : buildClickOptionsMenu ({}, &table))
        for (auto& i : e.kind == MenuEntry::Kind::submenu ? e.sub : std::vector<MenuEntry> { e })
            if (i.kind == MenuEntry::Kind::item)
                EXPECT_NE (table.find (i.action), nullptr) << i.text;
    Song s;
    s.tracks.push_back (makeNewTrack ("faust", "bass_warm"));
    // Each name list holds one entry, so every submenu has something to check. Submenus are opened
    // into their children and other entries are wrapped in a list of one, which lets a single
    // inner loop handle both.
    for (auto& e : buildSoundMenu (s, 0, { "a" }, { "k" }, { "v" }, &table))
        for (auto& i : e.kind == MenuEntry::Kind::submenu ? e.sub : std::vector<MenuEntry> { e })
            if (i.kind == MenuEntry::Kind::item)
                EXPECT_NE (table.find (i.action), nullptr) << i.text;
    EXPECT_NE (table.find (buildWellMenu (&table)[0].action), nullptr);
}

TEST (PopupMenus, NewSongTemplateNamesOnlyExistingSounds)
{
    const auto text = newSongTemplateJson();
    EXPECT_TRUE (text.contains ("\r\n"));
    // Taking out every CR LF pair must leave no line feed behind, which proves that no line ends
    // in a bare one.
    EXPECT_FALSE (text.replace ("\r\n", "").contains ("\n"));
    Song s;
    // Read back by the song parser itself, so the template can't drift into something the app is
    // unable to open.
    ASSERT_TRUE (parseSongText (text, s));
    EXPECT_DOUBLE_EQ (s.bpm, 120.0);
    EXPECT_DOUBLE_EQ (s.lengthBars, 8.0);
    EXPECT_EQ (s.key, "A minor");
    ASSERT_EQ (s.tracks.size(), 4u);
    const char* names[] = { "kick", "hats", "bass", "keys" };
    const double gains[] = { -6, -12, -9, -12 };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (s.tracks[i].name, names[i]);
        EXPECT_DOUBLE_EQ (s.tracks[i].gainDb, gains[i]);
        EXPECT_TRUE (s.tracks[i].notes.empty());
        // The template refers to instruments by file name. Renaming or removing one of those files
        // fails here instead of leaving new songs with a silent track.
        EXPECT_TRUE (instrumentsDir().getChildFile (s.tracks[i].source.id + ".dsp").existsAsFile()) << s.tracks[i].source.id;
    }
    ASSERT_EQ (s.master.size(), 1u);
    // The master effect is looked up in the same folder as the instruments.
    EXPECT_TRUE (instrumentsDir().getChildFile (s.master[0].id + ".dsp").existsAsFile());
}
