/*
 * Treats the window's menus as data: a test builds a menu from the hub's state, finds an entry by
 * action or text, and passes it to the command dock or the track menus. Enabled state, tick and
 * argument are fixed when the menu is built, so a menu is built again to see a change, and a found
 * entry lives only as long as the menu holding it. Results are read from the song, the undo
 * history, files, preferences and status or chat text. The tests also cover free names for new
 * songs, sounds for new tracks and a plugin scan run by a small script.
 */
#include "HubFixture.h"
#include "shell/MainComponent.h"
#include "shell/UiPrefs.h"

#include <engine/model/Edit.h>
#include <engine/bridge/TrackSources.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
// Searches depth first, testing an entry before its submenu, and returns null when nothing
// matches. An empty arg accepts the first entry with the action. Otherwise only the end of the
// entry's argument is compared, so "v1_test.json" finds a full path but would also match
// "my_v1_test.json". The result points into items, so the menu must outlive it.
const veskdaw::MenuEntry* findAction (const std::vector<veskdaw::MenuEntry>& items, const juce::String& action,
                                      const juce::String& arg = {})
{
    for (const auto& e : items)
    {
        if (e.action == action && (arg.isEmpty() || e.arg.toString().endsWith (arg)))
            return &e;
        if (auto* inner = findAction (e.sub, action, arg))
            return inner;
    }
    return nullptr;
}
} // namespace

TEST (HubMenus, WiredItemsRunAndTheRestSayWhy)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    EXPECT_EQ (hub.getCommandDock().getMenuBarNames(), veskdaw::menuBarNames());
    const auto st = hub.menuState();
    // Menus are chosen by their place in the bar; these tests use 0 for file, 1 for edit, 2 for
    // view, 4 for connectors and 5 for settings.
    const auto file = veskdaw::buildMenu (0, st);

    const auto* open = findAction (file.items, "file.open", "v1_test.json");
    ASSERT_NE (open, nullptr);
    EXPECT_TRUE (open->enabled());
    hub.getCommandDock().runMenuAction (*open);
    EXPECT_EQ (hub.getStore().songName, "v1_test");

    const auto* exportWav = findAction (file.items, "file.exportWav");
    ASSERT_NE (exportWav, nullptr);
    EXPECT_TRUE (exportWav->enabled());
    const auto edit = veskdaw::buildMenu (1, st);
    const auto* rack = findAction (edit.items, "edit.masterRack");
    ASSERT_NE (rack, nullptr);
    EXPECT_TRUE (rack->enabled());
    // Only the presence of this entry is checked, not whether it is enabled.
    ASSERT_NE (findAction (edit.items, "edit.tuneLab"), nullptr);
    const auto connectors = veskdaw::buildMenu (4, st);
    const auto* rekordbox = findAction (connectors.items, "connectors.importRekordbox");
    ASSERT_NE (rekordbox, nullptr);
    EXPECT_TRUE (rekordbox->enabled());
    const auto* exportMidi = findAction (file.items, "file.exportMidi");
    ASSERT_NE (exportMidi, nullptr);
    EXPECT_TRUE (exportMidi->enabled());

    // The state is read afresh here, because st was taken before v1_test was opened.
    const auto view = veskdaw::buildMenu (2, hub.menuState());
    const auto* mixer = findAction (view.items, "view.mix");
    ASSERT_NE (mixer, nullptr);
    hub.getCommandDock().runMenuAction (*mixer);
    EXPECT_EQ (hub.currentView(), 1);

    // A path from outside the songs folder is never opened, whatever the menu says.
    veskdaw::MenuEntry outside;
    outside.action = "file.open";
    outside.arg = env.home.getChildFile ("elsewhere.json").getFullPathName();
    // The file exists and holds valid JSON, so a song name that stays v1_test shows that the path
    // itself was refused.
    env.home.getChildFile ("elsewhere.json").replaceWithText ("{\"tracks\": []}");
    hub.getCommandDock().runMenuAction (outside);
    EXPECT_EQ (hub.getStore().songName, "v1_test");
}

TEST (HubMenus, NewSongComesFromTheTemplateAndPlays)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    // untitled_1 and untitled_2 are taken: the new song is untitled_3.
    for (auto name : { "untitled_1.json", "untitled_2.json" })
        env.root.getChildFile ("songs").getChildFile (name).replaceWithText ("{\"tracks\": []}");
    MainComponent hub;
    EXPECT_TRUE (hub.runCommand ("file.new"));
    EXPECT_EQ (hub.getStore().songName, "untitled_3");
    EXPECT_TRUE (hub.getStore().songFile.existsAsFile());
    EXPECT_EQ (hub.getStore().song.tracks.size(), 4u);
    EXPECT_NE (hub.getEdit(), nullptr);
    // The taken file still has its exact text, so looking for a free name did not write to it.
    EXPECT_EQ (env.root.getChildFile ("songs/untitled_1.json").loadFileAsString(), "{\"tracks\": []}");

    // The next new song takes the next free name; the first stays.
    const auto first = hub.getStore().songFile;
    EXPECT_TRUE (hub.runCommand ("file.new"));
    EXPECT_EQ (hub.getStore().songName, "untitled_4");
    EXPECT_TRUE (first.existsAsFile());
}

TEST (HubMenus, NewSongNeverWritesOverATakenName)
{
    // TemporaryFile supplies an unused path, and the test makes a folder there instead of a file.
    juce::TemporaryFile scratch;
    const auto folder = scratch.getFile();
    folder.createDirectory();
    EXPECT_EQ (veskdaw::untitledSongFile (folder).getFileName(), "untitled_1.json");
    folder.getChildFile ("untitled_1.json").replaceWithText ("x");
    EXPECT_EQ (veskdaw::untitledSongFile (folder).getFileName(), "untitled_2.json");
    // Together with untitled_1 this takes every number up to 998. The search then gives up and
    // returns an empty File, which a caller has to check for before writing.
    for (int j = 2; j <= 998; ++j)
        folder.getChildFile ("untitled_" + juce::String (j) + ".json").replaceWithText ("x");
    EXPECT_EQ (veskdaw::untitledSongFile (folder), juce::File());
    // The folder is emptied by hand, because TemporaryFile's destructor deletes a single file and
    // would not remove a folder with contents.
    folder.deleteRecursively();
}

namespace
{
// Walks the menu like findAction, but the whole text has to match. The first match in menu order
// wins, and null means there is none, so callers that follow the result directly rely on the entry
// being there.
const veskdaw::MenuEntry* findText (const std::vector<veskdaw::MenuEntry>& items, const juce::String& text)
{
    for (const auto& e : items)
    {
        if (e.text == text)
            return &e;
        if (auto* inner = findText (e.sub, text))
            return inner;
    }
    return nullptr;
}

// A one-sample kit: kits/<name>/kit.json and a short WAV beside it.
void writeKit (const juce::File& root, const juce::String& name)
{
    auto folder = root.getChildFile ("kits").getChildFile (name);
    folder.createDirectory();
    juce::WavAudioFormat wav;
    // 441 samples at 44100 Hz last 10 ms. One sample is set to 0.5, so the file is not pure
    // silence.
    juce::AudioBuffer<float> buffer (1, 441);
    buffer.clear();
    buffer.setSample (0, 0, 0.5f);
    auto stream = folder.getChildFile ("hit.wav").createOutputStream();
    ASSERT_NE (stream, nullptr);
    // The writer takes ownership of the stream, hence the release.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.release(), 44100.0, 1, 16, {}, 0));
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    // Destroying the writer completes the WAV header and closes the file, which has to happen
    // before anything reads the kit.
    writer.reset();
    folder.getChildFile ("kit.json").replaceWithText (R"({"samples": [{"file": "hit.wav", "keyNote": 36}]})");
}
} // namespace

TEST (HubMenus, EveryOfferedNewTrackSoundResolves)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    // Both kit folders are in place before the menu data is gathered: one with a kit.json and a
    // sample, the other with nothing in it.
    writeKit (env.root, "tight_kit");
    env.root.getChildFile ("kits/empty_folder").createDirectory();
    MainComponent hub;
    const auto menu = hub.getTrackMenus().addTrackMenuData();

    // Every enabled maker builds its sound on a track of a scratch Edit.
    auto edit = engine::Edit::createSingleTrackEdit (hub.getEngine());
    // A std::function is used because the lambda calls itself for submenus, which it could not do
    // through its own auto variable.
    std::function<void (const std::vector<veskdaw::MenuEntry>&)> walk = [&] (const std::vector<veskdaw::MenuEntry>& items) {
        for (auto& e : items)
        {
            walk (e.sub);
            if (e.action != "addTrack.make" || ! e.enabled())
                continue;
            // The entry's argument is the key into makers, and at() throws on a bad one instead of
            // reading out of bounds.
            const auto& track = menu.makers.at ((int) e.arg);
            auto* t = edit->appendNewAudioTrack();
            ASSERT_NE (t, nullptr);
            // An empty string means the sound was built; any other text is the error, which the
            // failed comparison prints beside the entry's name.
            EXPECT_EQ (veskdaw::buildTrackSource (hub.getEngine(), *edit, *t, track, nullptr), juce::String()) << e.text;
            // The track is taken out again, so sounds do not pile up in the Edit from one entry to
            // the next.
            edit->deleteTrack (t);
        }
    };
    walk (menu.items);

    // Sounds that cannot be made are shown, disabled, with the reason.
    const auto* dexed = findText (menu.items, "Dexed (VST3)");
    ASSERT_NE (dexed, nullptr);
    EXPECT_FALSE (dexed->enabled());
    EXPECT_TRUE (dexed->reason.contains ("not installed"));
    const auto* empty = findText (menu.items, "empty_folder");
    ASSERT_NE (empty, nullptr);
    EXPECT_FALSE (empty->enabled());
    ASSERT_NE (findText (menu.items, "tight_kit"), nullptr);
    EXPECT_TRUE (findText (menu.items, "tight_kit")->enabled());
    // The menu that changes the sound of an existing track disables the same empty folder.
    EXPECT_EQ (findText (hub.getTrackMenus().soundMenuEntries (0), "empty_folder")->enabled(), false);
}

TEST (HubMenus, AddingATrackSavesPatchesAndLists)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    const auto menu = hub.getTrackMenus().addTrackMenuData();
    const auto before = hub.getStore().song.tracks.size();
    const int lanes = hub.getNumLanes();

    // A JUCE popup menu returns 0 when nothing was chosen, so 0 must not add a track. The entry's
    // argument serves as the menu result below, which means no maker may use 0.
    EXPECT_FALSE (hub.getTrackMenus().addTrackFromMenu (menu, 0)); // a dismissed menu
    EXPECT_EQ (hub.getStore().song.tracks.size(), before);

    const auto* bass = findText (menu.items, "bass_warm");
    ASSERT_NE (bass, nullptr);
    ASSERT_TRUE (hub.getTrackMenus().addTrackFromMenu (menu, (int) bass->arg));
    ASSERT_EQ (hub.getStore().song.tracks.size(), before + 1);
    // A reference into the song's track vector, valid only until tracks are added or the vector is
    // replaced.
    const auto& t = hub.getStore().song.tracks.back();
    EXPECT_EQ (t.source.kind, "faust");
    EXPECT_EQ (t.notes.size(), 1u);
    EXPECT_DOUBLE_EQ (t.gainDb, -6.0);
    EXPECT_GT (hub.getNumLanes(), lanes);
    EXPECT_TRUE (hub.getStore().history.canUndo());
    EXPECT_TRUE (hub.getStore().songFile.loadFileAsString().contains ("bass_warm"));
    ASSERT_NE (hub.getEdit(), nullptr);
    // Compared with at least, since the Edit may hold more audio tracks than the song lists.
    EXPECT_EQ ((size_t) engine::getAudioTracks (*hub.getEdit()).size() >= before + 1, true);

    // A new sound for it through the sound menu: ticked afterwards.
    ASSERT_TRUE (hub.assignSourceToTrack ((int) before, "INSTRUMENTS", "pad_evolve"));
    // The track was appended, so the old count is its index: with 4 tracks before, the new one is
    // number 4 counting from zero.
    const auto* pad = findText (hub.getTrackMenus().soundMenuEntries ((int) before), "pad_evolve");
    ASSERT_NE (pad, nullptr);
    EXPECT_TRUE (pad->ticked);
}

TEST (HubMenus, MetronomeOptionsSetAndKeepTheirPreferences)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    const auto items = hub.getTransportDock().clickOptionsEntries (&hub.getCommands());
    const auto* oneBeat = findText (items, "1 beat");
    ASSERT_NE (oneBeat, nullptr);
    hub.getCommandDock().runMenuAction (*oneBeat);
    EXPECT_EQ (hub.getStatusText(), "record counts in 1 beat of click first");
    // The stored number is not a count of beats: the entry "1 beat" is kept as 4, and the Edit
    // reports the same 4 as its count-in mode. The fallback of -1 would show that nothing was
    // stored.
    EXPECT_DOUBLE_EQ (veskdaw::UiPrefs::forUser().loadDouble ("clickCountIn", -1), 4.0);
    ASSERT_NE (hub.getEdit(), nullptr);
    EXPECT_EQ (hub.getEdit()->getCountInMode(), 4);
    // The menu is built again because the entries in items keep the ticks they had before the
    // choice.
    EXPECT_TRUE (findText (hub.getTransportDock().clickOptionsEntries (&hub.getCommands()), "1 beat")->ticked);

    hub.getCommandDock().runMenuAction (*findText (items, "Only while recording"));
    EXPECT_EQ (hub.getStatusText(), "click sounds ONLY while recording");
    EXPECT_TRUE (veskdaw::UiPrefs::forUser().loadBool ("clickRecOnly", false));
}

TEST (HubMenus, ForgettingBindingsIsOneUndoStepEach)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    auto& song = hub.getStore().song;
    ASSERT_FALSE (song.tracks.empty());
    for (int cc : { 1, 2, 3 })
    {
        // Each learn is completed by the one controller message after it, so it has to be armed
        // again on every pass. The result is three bindings, CC 1, 2 and 3, all on the first
        // track's volume.
        hub.getMidiDock().armLearn (0, "volume");
        hub.getMidiDock().applyCcMessage (cc, 0.5f);
    }
    auto settings = veskdaw::buildMenu (5, hub.menuState());
    ASSERT_NE (findText (settings.items, "MIDI Bindings (3)"), nullptr);
    // Taken after the three learns, so the check below counts only the step added by forgetting.
    const auto depth = hub.getStore().history.undoStack.size();
    const auto* second = findText (settings.items, "CC 2  ->  " + song.tracks[0].name + ".volume   (click to forget)");
    ASSERT_NE (second, nullptr);
    hub.getCommandDock().runMenuAction (*second);
    ASSERT_EQ (song.midiMap.size(), 2u);
    // Removing the middle binding keeps the order of the others: 1, 2, 3 becomes 1, 3.
    EXPECT_EQ (song.midiMap[0].cc, 1);
    EXPECT_EQ (song.midiMap[1].cc, 3);
    EXPECT_EQ (hub.getStore().history.undoStack.size(), depth + 1);
    EXPECT_EQ (hub.getStatusText(), "binding forgotten");
    // The same item chosen from a stale menu past the list's end does nothing.
    veskdaw::MenuEntry stale = *second;
    stale.arg = 5;
    hub.getCommandDock().runMenuAction (stale);
    EXPECT_EQ (song.midiMap.size(), 2u);

    // This assignment replaces the entries that second points into, so second must not be used
    // from here on.
    settings = veskdaw::buildMenu (5, hub.menuState());
    hub.getCommandDock().runMenuAction (*findText (settings.items, "Forget ALL bindings"));
    EXPECT_TRUE (song.midiMap.empty());
    // The song's list and the dock's own bindings have to be emptied together.
    EXPECT_EQ (hub.getMidiDock().numCcBindings(), 0);
    // A single undo brings back both remaining bindings, so forgetting all of them is one step.
    hub.undo();
    EXPECT_EQ (hub.getStore().song.midiMap.size(), 2u);
}

TEST (HubMenus, RescanRunsTheScanToolAndReloadsTheKnownList)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    // Without the tool the scan says so instead of pretending.
    EXPECT_FALSE (hub.getPluginScan().start());
    EXPECT_FALSE (hub.getPluginScan().isRunning());

    auto tool = env.root.getChildFile ("app/build/tq_artefacts/Release/tq");
    tool.getParentDirectory().createDirectory();
    // This script plays the scan tool: it writes a plugin list with one entry under VESKDAW_ROOT
    // and prints two lines, the last of which is expected in the chat. The "\n" argument matters,
    // because JUCE would otherwise write "\r\n" and the system would not find the interpreter
    // named in the first line.
    tool.replaceWithText ("#!/bin/sh\n"
                          "cat > \"$VESKDAW_ROOT/app/plugins_cache.xml\" <<'EOF'\n"
                          "<KNOWNPLUGINS><PLUGIN name=\"Dexed\" format=\"VST3\" category=\"Instrument\" "
                          "manufacturer=\"Digital Suburban\" version=\"0.9.6\" file=\"/usr/lib/vst3/Dexed.vst3\" "
                          "uniqueId=\"1\" isInstrument=\"1\" fileTime=\"0\" infoUpdateTime=\"0\" numInputs=\"0\" "
                          "numOutputs=\"2\" isShell=\"0\" hasARAExtension=\"0\" uid=\"2\"/></KNOWNPLUGINS>\n"
                          "EOF\n"
                          "echo scanning\necho 1 plug-in found\n",
                          false, false, "\n");
    // The scan starts the tool as a program, so the file needs its execute bit.
    ASSERT_TRUE (tool.setExecutePermission (true));
    ASSERT_TRUE (hub.getPluginScan().start()) << hub.getChat().messages().back().text;
    EXPECT_FALSE (hub.getPluginScan().start()); // one scan at a time
    const auto end = juce::Time::getMillisecondCounter() + 10000;
    // The test runs on the message thread, so it has to run the dispatch loop itself for the
    // result to arrive. It stops at the first known plugin or after ten seconds, and the count
    // check that follows tells the two apart.
    while (hub.getEngine().getPluginManager().knownPluginList.getNumTypes() == 0 && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (hub.getEngine().getPluginManager().knownPluginList.getNumTypes(), 1);
    // Nothing is pumped between the loop and this check, so the message has to be posted by the
    // end of the slice in which the list was filled.
    EXPECT_TRUE (hub.getChat().messages().back().text.contains ("plugin scan done - 1 plug-in found"))
        << hub.getChat().messages().back().text;

    // The known list feeds the menus: Dexed is offered now.
    EXPECT_TRUE (findText (hub.getTrackMenus().addTrackMenuData().items, "Dexed (VST3)")->enabled());
}
