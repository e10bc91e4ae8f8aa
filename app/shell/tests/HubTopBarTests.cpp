// The top bar's controls and the tick's feeds through the hub: each control
// reaches the song, the engine or the view and what is kept; the sync check
// leaves the song alone while something holds it; the ask's view span is
// what the lanes show.

#include "HubFixture.h"
#include "shell/MainComponent.h"

#include <song/SongFile.h>
#include <song/SongJson.h>

#include <gtest/gtest.h>

namespace
{
juce::var readRequest (const juce::File& ipc)
{
    juce::var v;
    EXPECT_TRUE (juce::JSON::parse (ipc.getChildFile ("request.json").loadFileAsString(), v).wasOk());
    return v;
}
} // namespace

TEST (HubTopBar, EachControlReachesTheSongOrTheViewAndIsKept)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    ASSERT_GT (hub.getNumLanes(), 0);
    const auto firstSong = hub.getStore().songFile;

    // Swing: committed at the drag's end, saved, one undo step.
    auto& swing = hub.getTopBar().swingSlider;
    EXPECT_DOUBLE_EQ (swing.getValue(), hub.getStore().song.swing.amount);
    swing.setValue (0.565, juce::dontSendNotification);
    swing.onDragEnd();
    EXPECT_DOUBLE_EQ (hub.getStore().song.swing.amount, 0.565);
    veskdaw::Song onDisk;
    ASSERT_TRUE (veskdaw::parseSong (firstSong, onDisk));
    EXPECT_DOUBLE_EQ (onDisk.swing.amount, 0.565);
    hub.undo();
    EXPECT_DOUBLE_EQ (swing.getValue(), hub.getStore().song.swing.amount) << "the slider follows the song";

    // The grid box: the lanes and the roll snap alike; SLIP keeps the lanes on quarter beats.
    struct Grid { int id; double lane, roll; };
    for (const auto g : { Grid { 2, 4.0, 4.0 }, Grid { 4, 0.5, 0.5 }, Grid { 6, 0.25, 0.125 }, Grid { 1, 0.25, 0.0 } })
    {
        hub.getTopBar().gridBox.setSelectedId (g.id, juce::sendNotificationSync);
        EXPECT_DOUBLE_EQ (hub.getLane (0)->gridBeats, g.lane) << g.id;
        EXPECT_DOUBLE_EQ (hub.getRoll().gridBeats, g.roll) << g.id;
    }
    // G flips back to the last grid, and the box shows it.
    EXPECT_TRUE (hub.runCommand ("grid.flip"));
    EXPECT_EQ (hub.getTopBar().gridBox.getSelectedId(), 6);
    // The Edit menu's Snap Grid items set the same choice, and tick it.
    EXPECT_TRUE (hub.runCommand ("edit.snap", 3));
    EXPECT_EQ (hub.getTopBar().gridBox.getSelectedId(), 3);
    EXPECT_DOUBLE_EQ (hub.getLane (0)->gridBeats, 1.0);
    EXPECT_EQ (hub.menuState().snapId, 3);

    // Row density: "+" and "-" step by 1.12, "=" fits; the rows follow.
    const int rowBefore = hub.getLayout().rowHeight;
    hub.getTopBar().rowsButton (1).onClick();
    EXPECT_FLOAT_EQ (hub.getArrangement().rowScale, 1.12f);
    EXPECT_GT (hub.getLayout().rowHeight, rowBefore);
    hub.getTopBar().rowsButton (-1).onClick();
    hub.getTopBar().rowsButton (-1).onClick();
    EXPECT_NEAR (hub.getArrangement().rowScale, 1.0f / 1.12f, 1e-5f);
    hub.getTopBar().rowsButton (0).onClick();
    EXPECT_FLOAT_EQ (hub.getArrangement().rowScale, 1.0f);
    EXPECT_TRUE (hub.getTopBar().rowsButton (0).isVisible());

    // The Agent toggle hides the chat column and gives its room to the lanes.
    const int workBefore = hub.getLayout().arrangement.workArea.getWidth();
    auto& agent = hub.getTopBar().agentBtn;
    agent.setToggleState (false, juce::dontSendNotification);
    agent.onClick();
    EXPECT_FALSE (hub.getChat().isVisible());
    EXPECT_GT (hub.getLayout().arrangement.workArea.getWidth(), workBefore);
    EXPECT_TRUE (hub.runCommand ("view.agentMode")); // agent mode brings the column back
    EXPECT_TRUE (agent.getToggleState());
    EXPECT_TRUE (hub.getChat().isVisible());
    hub.runCommand ("view.agentMode");

    // The save chip saves at once, as ctrl+S does.
    hub.getStore().armAutosave();
    EXPECT_TRUE (hub.getTopBar().saveChip.currentlyDirty());
    hub.getTopBar().saveChip.onSaveNow();
    EXPECT_FALSE (hub.getTopBar().saveChip.currentlyDirty());
    EXPECT_EQ (hub.getStatusText(), "saved " + hub.getStore().songName);

    // A region dragged on the ruler loops; a cleared one stops looping.
    hub.getArrangement().ruler.onLoopChanged (8.0, 16.0);
    EXPECT_TRUE (hub.getTransportDock().loopBtn.getToggleState());
    EXPECT_TRUE (hub.getEdit()->getTransport().isLooping());
    hub.getArrangement().ruler.onLoopChanged (0.0, 0.0);
    EXPECT_FALSE (hub.getTransportDock().loopBtn.getToggleState());

    // "+ NEW": a fresh song file, never one that exists, made current.
    hub.getTopBar().newSongBtn.onClick();
    EXPECT_NE (hub.getStore().songFile, firstSong);
    EXPECT_TRUE (hub.getStore().songFile.existsAsFile());
    const auto second = hub.getStore().songFile;
    hub.getTopBar().newSongBtn.onClick();
    EXPECT_NE (hub.getStore().songFile, second);
    EXPECT_TRUE (second.existsAsFile());
}

TEST (HubTopBar, SyncCheckLeavesTheSongWhileRecIsArmedAndAdoptsAfter)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    auto runChecks = [&hub] {
        for (int i = 0; i < 46; ++i)
            hub.tick();
    };
    runChecks(); // the first check notes the file's time
    const auto file = hub.getStore().songFile;
    const double bpm = hub.getStore().song.bpm;
    auto other = hub.getStore().song;
    other.bpm = bpm + 13.0;
    juce::Thread::sleep (20);
    ASSERT_TRUE (file.replaceWithText (veskdaw::songToJsonText (other)));

    hub.getRecButton().setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (hub.syncBusy());
    runChecks();
    EXPECT_DOUBLE_EQ (hub.getStore().song.bpm, bpm) << "adopted while Rec was armed";

    hub.getRecButton().setToggleState (false, juce::dontSendNotification);
    EXPECT_FALSE (hub.syncBusy());
    runChecks();
    EXPECT_DOUBLE_EQ (hub.getStore().song.bpm, bpm + 13.0);
    EXPECT_EQ (hub.getStatusText(), "synced from another window");
    EXPECT_GT (hub.getTopBar().saveChip.flashUntilMs, 0);
}

TEST (HubTopBar, AskCarriesTheViewSpanTheLanesShow)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    auto ask = [&] {
        env.ipc.getChildFile ("request.json").deleteFile();
        hub.setPromptText ("add a pad");
        hub.sendPrompt();
        const auto request = readRequest (env.ipc);
        // the run ends, so the next press asks again
        env.ipc.getChildFile ("events.jsonl").appendText ("{\"kind\": \"done\", \"song\": \"" + hub.getStore().songName + "\", \"t\": 1}\n");
        hub.pollEvents();
        EXPECT_FALSE (hub.isAgentBusy());
        return request.getProperty ("context", {}).getProperty ("transport", {});
    };

    // Zoomed in at 40 px a beat from beat 8: the lanes show 8 .. 8 + canvas / 40.
    hub.windowChecks().snapZoom (8.0, 40.0);
    ASSERT_DOUBLE_EQ (hub.getArrangement().viewStart, 8.0);
    ASSERT_DOUBLE_EQ (hub.getLane (0)->viewStart, 8.0);
    auto ctx = ask();
    EXPECT_NEAR ((double) ctx.getProperty ("viewStartBeat", -1), 8.0, 0.005);
    EXPECT_NEAR ((double) ctx.getProperty ("viewEndBeat", -1), 8.0 + hub.getArrangement().canvasWidth() / 40.0, 0.005);

    // Fitted: the whole song from beat 0, however the start was left.
    hub.windowChecks().snapZoom (8.0, 0.0);
    ctx = ask();
    EXPECT_NEAR ((double) ctx.getProperty ("viewStartBeat", -1), 0.0, 0.005);
    EXPECT_NEAR ((double) ctx.getProperty ("viewEndBeat", -1), hub.getStore().song.barStartBeat (hub.getStore().song.lengthBars), 0.005);
}

TEST (HubTopBar, AgentModeFadesTheVeilInSteps)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setInstantVeil (false);
    hub.setAgentMode (true);
    EXPECT_EQ (hub.getVeilLevel(), 0.0f);
    std::vector<float> seen; // every level the veil took on its way
    for (int i = 0; i < 20 && hub.getVeilLevel() < 1.0f; ++i)
    {
        const float before = hub.getVeilLevel();
        hub.tick();
        if (hub.getVeilLevel() != before)
            seen.push_back (hub.getVeilLevel());
    }
    ASSERT_GE (seen.size(), 3u);
    EXPECT_GT (seen.front(), 0.0f);
    EXPECT_LT (seen.front(), 1.0f);
    EXPECT_EQ (seen.back(), 1.0f);
    EXPECT_TRUE (hub.getRoad().rails.left.isVisible());
}

TEST (HubTopBar, StartUpSwitchesOpenTheRollAndScriptTheChat)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    HubEnvironment::set ("VESKDAW_VIEW", "roll");
    HubEnvironment::set ("VESKDAW_CHAT_DEMO", "1");
    HubEnvironment::set ("VESKDAW_TEST_PLUGINUI", "kick");
    {
        MainComponent hub;
        EXPECT_TRUE (hub.isRollShown());
        const auto& msgs = hub.getChat().messages();
        auto has = [&] (int kind, const juce::String& start) {
            for (const auto& m : msgs)
                if ((int) m.kind == kind && m.text.startsWith (start))
                    return true;
            return false;
        };
        EXPECT_TRUE (has (veskdaw::ChatPanel::User, "make a dark garage beat at 134"));
        EXPECT_TRUE (has (veskdaw::ChatPanel::TakeCard, "garage_134 - 4 tracks changed"));
        EXPECT_TRUE (has (veskdaw::ChatPanel::Error, "render check: fx_trim has no 'gain' zone"));
        // the kick's voice opens its face
        EXPECT_EQ (hub.faceWindowCount(), 1);
    }
    ::unsetenv ("VESKDAW_VIEW");
    ::unsetenv ("VESKDAW_CHAT_DEMO");
    ::unsetenv ("VESKDAW_TEST_PLUGINUI");
}

TEST (HubTopBar, OutMeterFollowsTheMasterWhilePlaying)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    EXPECT_LE (hub.getMasterMeter().master, -99.0f);
    hub.togglePlay();
    ASSERT_TRUE (hub.isPlaying());
    float loudest = -100.0f;
    for (const auto until = juce::Time::getMillisecondCounter() + 20000;
         loudest <= -60.0f && juce::Time::getMillisecondCounter() < until;)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
        hub.tick();
        loudest = juce::jmax (loudest, hub.getMasterMeter().master);
    }
    hub.stopPlayback();
    EXPECT_GT (loudest, -60.0f) << "the OUT meter never moved while the song played";
}
