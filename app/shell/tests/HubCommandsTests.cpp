// The window's command bindings on the window-less hub: a command does the
// same from its key, its menu item, its palette entry and its controller
// action; commands this build does not carry out say why.

#include "HubFixture.h"
#include "shell/MainComponent.h"

#include <browser/ConnectorDock.h>
#include <commands/BuiltInCommands.h>

#include <gtest/gtest.h>

namespace
{
const veskdaw::MenuEntry* findItem (const std::vector<veskdaw::MenuEntry>& items, const juce::String& text)
{
    for (const auto& e : items)
    {
        if (e.text == text)
            return &e;
        if (auto* inner = findItem (e.sub, text))
            return inner;
    }
    return nullptr;
}

// Chooses a menu bar item as the framework does: through its popup item.
bool choose (MainComponent& hub, int menu, const juce::String& text)
{
    auto popup = hub.getCommandDock().getMenuForIndex (menu, {});
    for (juce::PopupMenu::MenuItemIterator it (popup, true); it.next();)
        if (it.getItem().text == text)
        {
            if (it.getItem().action == nullptr)
                return false;
            it.getItem().action();
            return true;
        }
    ADD_FAILURE() << "no item " << text;
    return false;
}

bool runPaletteFor (MainComponent& hub, const juce::String& query, const juce::String& id)
{
    hub.setPromptText (query);
    const auto& hits = hub.getPaletteHits();
    for (size_t i = 0; i < hits.size(); ++i)
        if (hits[i]->id == id)
        {
            hub.runPalette ((int) i);
            return true;
        }
    return false;
}

const int cmd = juce::ModifierKeys::commandModifier;
} // namespace

TEST (HubCommands, EachRouteRunsTheSameCommand)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setSize (1220, 720);
    const auto& song = hub.getStore();

    // Loop: key L, the Edit menu, the palette and a controller button each flip it once.
    auto loopOn = [&] { return hub.menuState().loopOn; };
    bool expect = loopOn();
    auto flipped = [&] (const char* route) {
        expect = ! expect;
        EXPECT_EQ (loopOn(), expect) << route;
    };
    EXPECT_TRUE (hub.keyPressed (juce::KeyPress ('l', {}, 'l')));
    flipped ("key");
    EXPECT_TRUE (choose (hub, 1, "Loop Playback"));
    flipped ("menu");
    EXPECT_TRUE (runPaletteFor (hub, "/loop playback", "transport.loop"));
    flipped ("palette");
    hub.getMidiDock().applyHwAction ("transport.loop", 1.0f);
    flipped ("controller");
    hub.getMidiDock().applyHwAction ("transport.loop", 0.2f); // a knob in its lower half does nothing
    EXPECT_EQ (loopOn(), expect);

    // Save: the key and the menu write the song and say so.
    double bpm = 133.25;
    for (const char* route : { "key", "menu", "palette" })
    {
        hub.getStore().song.bpm = ++bpm;
        if (juce::String (route) == "key")
            EXPECT_TRUE (hub.keyPressed (juce::KeyPress ('s', cmd, 0)));
        else if (juce::String (route) == "menu")
            EXPECT_TRUE (choose (hub, 0, "Save Now"));
        else
            EXPECT_TRUE (runPaletteFor (hub, "/save", "file.save"));
        EXPECT_EQ (hub.getStatusText(), "saved " + song.songName) << route;
        EXPECT_TRUE (song.songFile.loadFileAsString().contains (juce::String (song.song.bpm))) << route;
    }

    // Undo: the key and the menu take back one step each.
    hub.snapshot();
    hub.snapshot();
    const auto depth = song.history.undoStack.size();
    EXPECT_TRUE (hub.keyPressed (juce::KeyPress ('z', cmd, 0)));
    EXPECT_EQ (song.history.undoStack.size(), depth - 1);
    EXPECT_TRUE (choose (hub, 1, "Undo"));
    EXPECT_EQ (song.history.undoStack.size(), depth - 2);
    EXPECT_TRUE (choose (hub, 1, "Redo"));
    EXPECT_EQ (song.history.undoStack.size(), depth - 1);

    // Views: F6 and the menu's Mixer, F7 and Live, F5 and Arrange.
    struct View { int key; const char* item; int view; };
    for (const View v : { View { juce::KeyPress::F6Key, "Mixer", 1 }, View { juce::KeyPress::F7Key, "Live (session grid)", 2 },
                          View { juce::KeyPress::F5Key, "Arrange", 0 } })
    {
        hub.setView (v.view == 0 ? 1 : 0);
        EXPECT_TRUE (hub.keyPressed (juce::KeyPress (v.key)));
        EXPECT_EQ (hub.currentView(), v.view) << v.item;
        hub.setView (v.view == 0 ? 1 : 0);
        EXPECT_TRUE (choose (hub, 2, v.item));
        EXPECT_EQ (hub.currentView(), v.view) << v.item;
    }

    // Zoom: + and the menu's Zoom In land on the same view from the same start.
    auto zoomFrom = [&] (const std::function<void()>& route) {
        choose (hub, 2, "Fit Whole Song");
        route();
        return std::make_pair (hub.getArrangement().ruler.viewStartBeat, hub.getArrangement().ruler.pxPerBeat);
    };
    const auto byKey = zoomFrom ([&] { EXPECT_TRUE (hub.keyPressed (juce::KeyPress ('+', {}, '+'))); });
    const auto byMenu = zoomFrom ([&] { choose (hub, 2, "Zoom In"); });
    const auto byPalette = zoomFrom ([&] { EXPECT_TRUE (runPaletteFor (hub, "/zoom", "view.zoomIn")); });
    EXPECT_GT (byKey.second, 0.0);
    EXPECT_EQ (byKey, byMenu);
    EXPECT_EQ (byKey, byPalette);
    // Zoom Out from there goes back to the whole song.
    choose (hub, 2, "Zoom Out");
    EXPECT_NEAR (hub.getArrangement().ruler.viewStartBeat, 0.0, 1e-6);
}

// With the roll in front the lanes' selection is out of sight: the block keys
// leave it alone, and the View menu ticks the roll, not the arrangement.
TEST (HubCommands, TheRollInFrontKeepsTheBlockKeysOffTheHiddenLanes)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setSize (1220, 720);
    const auto& notes = hub.getStore().song.tracks.at (0).notes;
    ASSERT_FALSE (notes.empty());
    const auto before = notes.size();

    hub.selectNotesOnTrack (0);
    hub.openRoll (0, true);
    ASSERT_TRUE (hub.isRollShown());
    ASSERT_FALSE (hub.getLaneSelection().notes.empty());
    EXPECT_TRUE (hub.menuState().rollShowing);
    hub.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey));
    hub.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_EQ (notes.size(), before);

    hub.closeRoll();
    EXPECT_FALSE (hub.menuState().rollShowing);
    hub.selectNotesOnTrack (0);
    EXPECT_TRUE (hub.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_LT (notes.size(), before);
}

TEST (HubCommands, ConnectorItemsStartTheBaysJobs)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    // Stand-in tools that note the arguments they were started with.
    const auto tools = env.root.getChildFile ("tools");
    tools.createDirectory();
    for (const char* tool : { "midi_bridge.py", "dawproject_import.py", "dawproject_export.py" })
        tools.getChildFile (tool).replaceWithText (
            "import json, sys\nopen(__file__ + '.argv', 'w').write(json.dumps(sys.argv[1:]))\n");
    const auto picked = env.scratch.getChildFile ("picked.file");
    picked.replaceWithText ("x");
    juce::String askedPatterns;
    veskdaw::ConnectorDock::askForFile() = [&] (const juce::String&, const juce::String& patterns,
                                                std::function<void (const juce::File&)> then) {
        askedPatterns = patterns;
        then (picked);
    };
    struct Reset { ~Reset() { veskdaw::ConnectorDock::askForFile() = nullptr; } } reset;

    MainComponent hub;
    ASSERT_TRUE (hub.loadSong (env.root.getChildFile ("songs/demo_track.json")));

    struct Case { int menu; const char* item; const char* tool; const char* mode; const char* patterns; const char* out; };
    const Case cases[] = {
        { 4, "Standard MIDI File (.mid)...", "midi_bridge.py", "import", "*.mid", ".json" },
        { 4, "DAWproject - Bitwig/Cubase/Studio One (.dawproject)...", "dawproject_import.py", "", "*.dawproject", ".json" },
        { 4, "DAWproject (.dawproject)", "dawproject_export.py", "", "", ".dawproject" },
        { 0, "Export MIDI (.mid)", "midi_bridge.py", "export", "", ".mid" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.item);
        const auto noted = tools.getChildFile (juce::String (c.tool) + ".argv");
        noted.deleteFile();
        askedPatterns = {};
        ASSERT_TRUE (choose (hub, c.menu, c.item));
        EXPECT_FALSE (hub.getStatusText().contains ("already running")) << hub.getStatusText();
        ASSERT_TRUE (pumpUntil ([&] { return noted.existsAsFile(); }, 20000));
        // the window's ticks collect the ended job before the next item runs
        ASSERT_TRUE (pumpUntil ([&] { return hub.getStatusText().contains ("connector done"); }, 20000)) << hub.getStatusText();

        juce::StringArray argv;
        const auto parsed = juce::JSON::parse (noted.loadFileAsString());
        if (const auto* list = parsed.getArray())
            for (const auto& a : *list)
                argv.add (a.toString());
        juce::StringArray want;
        if (juce::String (c.mode).isNotEmpty())
            want.add (c.mode);
        want.add ("--");
        ASSERT_EQ (argv.size(), want.size() + 2) << argv.joinIntoString (" ").toStdString();
        for (int i = 0; i < want.size(); ++i)
            EXPECT_EQ (argv[i], want[i]);
        // an import reads the chosen file into a fresh song; an export
        // writes the current song beside it
        if (juce::String (c.patterns).isNotEmpty())
        {
            EXPECT_TRUE (askedPatterns.contains (c.patterns)) << askedPatterns;
            EXPECT_EQ (argv[want.size()], picked.getFullPathName());
        }
        else
            EXPECT_TRUE (argv[want.size()].endsWith ("demo_track.json")) << argv[want.size()];
        EXPECT_TRUE (argv[want.size() + 1].endsWith (c.out)) << argv[want.size() + 1];
    }
}

TEST (HubCommands, WhatThisBuildLacksSaysWhy)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    const auto& commands = hub.getCommands();

    // The connectors run the bay's jobs: every item of the Connectors menu is
    // live but the FL Studio one, whose text says the format is not read.
    for (const char* id : { "connectors.import", "connectors.export", "connectors.importMidi",
                            "connectors.importRekordbox", "file.exportMidi" })
        EXPECT_TRUE (commands.isAvailable (id)) << id;
    const auto connectors = veskdaw::buildMenu (4, hub.menuState());
    for (const auto& item : connectors.items)
    {
        if (item.action.isNotEmpty())
        {
            EXPECT_EQ (item.enabled(), ! item.text.startsWith ("FL Studio")) << item.text;
        }
    }
    // What is built is available: the score, the files rail, the master export.
    for (const char* id : { "view.score", "view.files", "file.exportWav", "edit.masterRack", "edit.trackRack", "edit.tuneLab" })
        EXPECT_TRUE (commands.isAvailable (id)) << id;

    // The jam is built: its commands run; a controller's button released
    // (below the press threshold) does nothing.
    EXPECT_TRUE (commands.isAvailable ("jam.toggle"));
    EXPECT_TRUE (commands.isAvailable ("jam.vibeNext"));
    hub.runCommand ("no.such.command");
    const auto before = hub.getStatusText();
    hub.getMidiDock().applyHwAction ("jam.toggle", 0.2f);
    EXPECT_FALSE (hub.isJamRunning());
    // Unknown names and the profiles' swallowed controls do nothing.
    hub.getMidiDock().applyHwAction ("consumed", 1.0f);
    hub.getMidiDock().applyHwAction ("transport.rewind", 1.0f);
    EXPECT_EQ (hub.getStatusText(), before);
    EXPECT_FALSE (hub.runCommand ("view.nothing"));
    EXPECT_EQ (hub.getStatusText(), "no command view.nothing");

    // Every command the window does carry out is reachable by its id or alias.
    EXPECT_TRUE (commands.isAvailable ("view.mixer"));
    EXPECT_TRUE (commands.isAvailable ("edit.flipGridSlip"));
}

TEST (HubCommands, APaletteQueryWithNoMatchSaysSo)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setSize (1680, 1020);
    const auto& drop = hub.getPaletteDrop();

    hub.setPromptText ("/zzqx");
    EXPECT_TRUE (hub.getPaletteHits().empty());
    EXPECT_TRUE (drop.isVisible());
    EXPECT_EQ (drop.getEmptyNote(), "no command matches '/zzqx' - try /fable, /loop, /grid, /arrange");

    // A query with hits shows them and no note; leaving the slash hides the drop.
    hub.setPromptText ("/loop");
    EXPECT_GT (drop.getNumRows(), 0);
    EXPECT_TRUE (drop.getEmptyNote().isEmpty());
    hub.setPromptText ("loop");
    EXPECT_FALSE (drop.isVisible());
}
