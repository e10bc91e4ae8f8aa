/*
 * Drives a whole MainComponent inside a scratch environment and checks its state from outside:
 * chat lines, status text, panels, the song store and files on disk. The tests create the JUCE
 * initialiser first, then the HubEnvironment, then the hub, so the hub is destroyed while the
 * message manager and its folders still exist. Effects that need the message loop are reached
 * through pump; what is checked without it must already hold when the call returns. Some tests put
 * the hub in an inner block because what they check is what remains after its teardown.
 */
#include "HubFixture.h"
#include "shell/MainComponent.h"

#include <engine/model/Edit.h>

#include <gtest/gtest.h>

namespace
{
// Runs the message loop for the given time, so timers and posted callbacks can fire. Without it, a
// test sees just what its calls did synchronously.
void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

// Matches the beginning of a message, not the whole text, so a line may go on with details that
// differ from machine to machine. The kind is compared as a plain int, as the callers pass it.
bool chatHas (MainComponent& hub, int kind, const juce::String& start)
{
    for (const auto& m : hub.getChat().messages())
        if ((int) m.kind == kind && m.text.startsWith (start))
            return true;
    return false;
}
} // namespace

TEST (MainComponent, StartsWithTheDemoSongAndItsEditAndShutsDownInOrder)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    {
        // The block ends the hub before the settings file is read below, so whatever teardown
        // writes is part of that check. A settings file that does not exist reads as an empty
        // string and passes too.
        MainComponent hub;
        EXPECT_EQ (hub.getWidth(), 1220);
        EXPECT_EQ (hub.getHeight(), 720);
        EXPECT_EQ (hub.getStore().songName, "demo_track");
        // An ASSERT, as the next check dereferences the edit.
        ASSERT_NE (hub.getEdit(), nullptr);
        // The song's tracks, then one track per return bus.
        EXPECT_EQ (hub.getEdit()->getNumTracks(),
                   (int) (hub.getStore().song.tracks.size() + hub.getStore().song.buses.size()));
        EXPECT_TRUE (chatHas (hub, 1, "Ready. Tell me what to build"));
        // What the first lines promise is what this build does: imports go
        // through the connectors (no FL Studio project), and the stand-in
        // producer needs no login even with no account on the machine.
        for (const auto& m : hub.getChat().messages())
        {
            EXPECT_FALSE (m.text.contains (".flp")) << m.text;
            // The exemption is case-sensitive while the search is not: a line with "no login"
            // passes, but one starting "No login" would fail.
            EXPECT_FALSE (m.text.containsIgnoreCase ("login") && ! m.text.contains ("no login")) << m.text;
        }
        EXPECT_TRUE (hub.getChat().messages().front().text.contains ("Connect"));
        EXPECT_TRUE (chatHas (hub, 4, "audio: 44100 Hz / 512 samples"));
        EXPECT_EQ (hub.getChat().getStatusText(), "KG online");
        EXPECT_EQ (hub.getIpcDir(), env.ipc);

        pump (200);
        EXPECT_GT (hub.getUiTickCount(), 0);
    }
    // The snapshot mode never remembers its song as the user's last one.
    EXPECT_FALSE (env.home.getChildFile (".config/veskdaw/ui.json").loadFileAsString().contains ("lastSong"));
}

TEST (MainComponent, StartingSongFallsBackAndSkillsAreCounted)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    // Both the song name and the skills registry must be in place before the hub is built: the
    // checks follow its construction with no pump in between.
    HubEnvironment::set ("VESKDAW_SONG", "no_such_song");
    env.root.getChildFile ("skills/registry.json").create();
    // Three keys under "skills" give the "3 skills" at the front of the status text; their empty
    // objects are enough to be counted.
    env.root.getChildFile ("skills/registry.json").replaceWithText (R"({"skills": {"a": {}, "b": {}, "c": {}}})");
    MainComponent hub;
    EXPECT_EQ (hub.getStore().songName, "v1_test");
    EXPECT_EQ (hub.getChat().getStatusText(), "3 skills - KG online");
    ::unsetenv ("VESKDAW_SONG");
}

TEST (MainComponent, NarrationReachesStatusChatAndErrorCards)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    // The first argument picks the route: 0 shows the text as it is, 1 puts "! " before it, and 2
    // raises an error card and adds an "[error]" line to the chat.
    hub.narrate (0, "saved");
    EXPECT_EQ (hub.getStatusText(), "saved");
    hub.narrate (1, "disk almost full");
    EXPECT_EQ (hub.getStatusText(), "! disk almost full");
    hub.narrate (2, "export failed");
    ASSERT_EQ (hub.getErrorStack().getItems().size(), 1u);
    EXPECT_TRUE (hub.getErrorStack().isVisible());
    EXPECT_FALSE (hub.getErrorStack().getBounds().isEmpty());
    EXPECT_TRUE (chatHas (hub, 4, "[error] export failed"));
    hub.appendActivity ("agent: get_song");
    EXPECT_EQ (hub.getChat().messages().back().kind, veskdaw::ChatPanel::ToolPill);
}

TEST (MainComponent, LaterRunsAfterTheCurrentMessageAndNeverOnADeadComponent)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    // Declared outside the hub's block, so the callbacks' reference to it stays valid after the
    // hub is gone.
    int ran = 0;
    {
        MainComponent hub;
        hub.later (0, [&] { ++ran; });
        EXPECT_EQ (ran, 0);   // never synchronously
        pump (50);
        EXPECT_EQ (ran, 1);
        // Queued but not pumped before the block ends. The 100 ms pump afterwards passes its 30 ms
        // due time, so a count still at 1 shows that the callback was dropped with the hub.
        hub.later (30, [&] { ++ran; });
    }
    pump (100);
    EXPECT_EQ (ran, 1);
}

TEST (MainComponent, SetViewSwitchesThePanels)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setSize (1680, 1020);
    // The tabs follow at once, not on the next watch beat of the frame tick
    // (no message runs here): the window's pictures of a view show its tab.
    for (int view : { 2, 1, 3, 0 })
    {
        hub.setView (view);
        EXPECT_EQ (hub.currentView(), view);
        EXPECT_EQ (hub.getViewSwitch().shownIndex, ViewSwitch::segmentOfView (false, view)) << "the tabs do not show view " << view;
    }
}

TEST (MainComponent, TeardownEndsOnlyTheProducerThisWindowStarted)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    const juce::File source (VESKDAW_SOURCE_DIR);
    source.getChildFile ("app/producer/tests/fixtures/standin_sidecar.py").copyFileTo (env.root.getChildFile ("agent/sidecar.py"));
    ::unsetenv ("VESKDAW_NO_SIDECAR");
    // A harmless process that plays the other window's producer; its 30 seconds are meant to
    // outlast the teardown check.
    veskdaw::Subprocess foreign;
    ASSERT_TRUE (foreign.start ({ "sleep", "30" }));
    int standIn = 0;
    {
        MainComponent hub;
        hub.getSidecar().restart();
        const auto pidFile = env.ipc.getChildFile ("sidecar.pid");
        // Waits up to 1200 times 25 ms, that is 30 seconds. It sleeps without running the message
        // loop, so the pid file has to appear without the hub's help.
        for (int i = 0; i < 1200 && ! pidFile.existsAsFile(); ++i)
            juce::Thread::sleep (25);
        standIn = pidFile.loadFileAsString().trim().getIntValue();
        // A missing, empty or non-numeric pid file reads as 0, so this one check covers both a
        // timeout and unusable contents.
        ASSERT_GT (standIn, 0);
        // Another window's producer now owns the pid file: it must be left alone.
        pidFile.replaceWithText (juce::String (foreign.pid()) + "\n");
    }
    HubEnvironment::set ("VESKDAW_NO_SIDECAR", "1");
    // The marker carries the pid read earlier, not the one the file names now, so it proves that
    // teardown ended the process it had started itself.
    EXPECT_TRUE (env.ipc.getChildFile ("term." + juce::String (standIn)).existsAsFile());
    EXPECT_TRUE (foreign.isRunning());
}

TEST (MainComponent, KeyboardSelfTestLeavesTheUsersSongAlone)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    const auto songFile = env.root.getChildFile ("songs/demo_track.json");
    // The file's text is kept to compare character for character, so even a rewrite with the same
    // notes but other formatting would show.
    const auto before = songFile.loadFileAsString();
    const auto folder = env.scratch.getChildFile ("keys");
    folder.createDirectory();
    MainComponent hub;
    const auto tracksBefore = hub.getStore().song.tracks.size();
    // The user has undo steps of their own before the run.
    hub.getStore().history.push ("{\"undo\": \"one\"}");
    hub.getStore().history.push ("{\"undo\": \"two\"}");
    // A copy, not a reference; otherwise the check after the run would compare the stack with
    // itself.
    const auto undoBefore = hub.getStore().history.undoStack;
    hub.keyboardSelfTest (folder);
    EXPECT_EQ (hub.getStore().history.undoStack, undoBefore);
    EXPECT_TRUE (hub.getStore().history.redoStack.empty());
    // The exact text fixes the number of checks as well as their result: adding or removing one in
    // the self-test means changing the 60 here.
    EXPECT_EQ (folder.getChildFile ("verdict.json").loadFileAsString(), R"({"pass": 60, "fail": 0})");
    EXPECT_EQ (songFile.loadFileAsString(), before);
    EXPECT_EQ (hub.getStore().songFile, songFile);
    EXPECT_EQ (hub.getStore().songName, "demo_track");
    EXPECT_EQ (hub.getStore().song.tracks.size(), tracksBefore);
    EXPECT_EQ (hub.getStore().autosaveCountdown, -1);
    EXPECT_TRUE (env.root.getChildFile ("songs/.journal").findChildFiles (juce::File::findFiles, false, "_keytest_scratch-*").isEmpty());
}
