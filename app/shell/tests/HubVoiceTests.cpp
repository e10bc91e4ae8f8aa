// Voice mode and the time machine in the hub: the word ledger in the prompt
// box, a dictated utterance end to end through a stand-in speech server, and
// the song's history on a temporary repository: staging, the refusal while
// a producer's take waits, KEEP handed to the producer.

#include "HubFixture.h"
#include "shell/MainComponent.h"

#include <song/SongFile.h>
#include <song/SongJson.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Passes an identity on the command line so that commits work on a machine without a git
// configuration. The ASSERT macros need a function returning void, and a failure here leaves only
// this helper, not the calling test.
void git (const juce::File& root, juce::StringArray args)
{
    juce::StringArray argv { "git", "-C", root.getFullPathName(), "-c", "user.name=t", "-c", "user.email=t@t" };
    argv.addArray (args);
    veskdaw::Subprocess p;
    ASSERT_TRUE (p.start (argv));
    ASSERT_EQ (p.readAllUntilExit (20000).exitCode, 0) << argv.joinIntoString (" ");
}

// Returns the abbreviated hash, the form the panel's rows are compared with below; trim() drops
// git's trailing newline.
juce::String lastCommit (const juce::File& root)
{
    return veskdaw::history::gitOut (root, { "log", "-1", "--format=%h" }).trim();
}
} // namespace

TEST (HubVoice, TheWordLedgerWritesThePromptAroundWhatWasTyped)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    auto& mic = hub.getVoiceDock().micBtn;

    mic.onPartial ("make the");
    EXPECT_EQ (hub.getVoiceDock().ledger.painted(), "make the");
    mic.onFinalStart (1);
    mic.onFinal (1, "make the drums louder");
    // Replaces the box text with the first final plus a typed tail. The ledger must take this as
    // its new base, so the second final is appended after ", then" instead of overwriting it.
    hub.setPromptText ("make the drums louder, then");   // the user types on
    mic.onFinalStart (2);
    mic.onFinal (2, "add a bass line");
    EXPECT_EQ (hub.getVoiceDock().ledger.painted(), "make the drums louder, then add a bass line");
    // One partial, two utterances each started and finished, and one edit by the user account for
    // these numbers.
    EXPECT_EQ (hub.getVoiceDock().counters(), "partials=1 folds=2 finals=2 rebases=1");

    hub.sendPrompt();   // sent and cleared: the next words start a fresh prompt
    mic.onPartial ("again");
    EXPECT_EQ (hub.getVoiceDock().ledger.painted(), "again");
}

TEST (HubVoice, ADictatedUtteranceLandsInThePromptAndTheRecordingGoesWithVoiceMode)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    HubEnvironment::set ("VESKDAW_VOICE_FAKEREC", "1");
    HubEnvironment::set ("VESKDAW_STT_PREWARM", "0");
    // A stand-in speech server: answers each request under its generation.
    env.root.getChildFile ("tools").createDirectory();
    // The script deletes each request once read and waits up to a second for the previous answer
    // to be collected. It writes to a temporary name and renames it, so a reader never meets half
    // a file. Beam 5 gets "make it louder" and any other beam gets "make it", which lets the test
    // tell the two kinds of request apart. The 60-second limit ends the process even if nobody
    // stops it.
    env.root.getChildFile ("tools/voice_dictate.py").replaceWithText (R"(import json, os, sys, time
d = sys.argv[sys.argv.index('--dir') + 1]
req, res = os.path.join(d, 'voice_req.json'), os.path.join(d, 'voice_res.json')
end = time.time() + 60
while time.time() < end:
    if os.path.exists(req):
        r = json.load(open(req)); os.unlink(req)
        wait = time.time() + 1
        while os.path.exists(res) and time.time() < wait:
            time.sleep(0.01)
        with open(res + '.tmp', 'w') as f:
            json.dump({'gen': r['gen'], 'text': 'make it louder' if r['beam'] == 5 else 'make it'}, f)
        os.replace(res + '.tmp', res)
    time.sleep(0.02)
)");
    {
        // The inner scope destroys the hub before the environment variables are unset at the end
        // of the test.
        MainComponent hub;
        auto& mic = hub.getVoiceDock().micBtn;
        mic.triggerClick();
        // triggerClick() only posts the click, so the message loop has to run before voice mode
        // can become active.
        ASSERT_TRUE (pumpUntil ([&] { return mic.isActive(); }, 20000, 20));
        const auto take = mic.getTakeFile();
        ASSERT_TRUE (take.existsAsFile());
        EXPECT_TRUE (env.home.getChildFile (".config/veskdaw/voice_used").existsAsFile());

        // 1.5 s of a loud tone, then silence, at the pace of a recorder
        juce::MemoryBlock chunk (1334, true);
        // Each step writes 667 16-bit samples, or 1334 bytes, and then waits 42 ms, which is close
        // to 16000 samples a second. Steps 0 to 35 carry the tone, about 1.5 s, and the remaining
        // 54 are about 2.3 s of silence that lets the utterance end.
        for (int step = 0; step < 90; ++step)
        {
            auto* s = static_cast<juce::int16*> (chunk.getData());
            for (int i = 0; i < 667; ++i)
                s[i] = step < 36 ? (juce::int16) (12000 * std::sin (i * 0.2)) : 0;
            // JUCE opens an existing file for output at its end, so every pass appends to the
            // take. The stream closes with each pass, before the next chunk.
            juce::FileOutputStream out (take);
            out.write (chunk.getData(), chunk.getSize());
            out.flush();
            // Keeps the recorder's pace and also lets the hub's timers and callbacks run while the
            // file grows; a plain sleep would block them.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (42);
        }
        ASSERT_TRUE (pumpUntil ([&] { return hub.getVoiceDock().ledger.finals >= 1; }, 20000, 20));
        // Only the beam 5 answer contains "louder", so the prompt must end with that text and not
        // the shorter one.
        EXPECT_EQ (hub.getPromptText(), "make it louder");
        EXPECT_GE (hub.getVoiceDock().ledger.folds, 1);

        mic.triggerClick();   // voice mode off
        ASSERT_TRUE (pumpUntil ([&] { return ! mic.isActive(); }, 20000, 20));
        EXPECT_FALSE (take.exists());
    }
    ::unsetenv ("VESKDAW_VOICE_FAKEREC");
    ::unsetenv ("VESKDAW_STT_PREWARM");
}

TEST (HubVoice, TheTimeMachineStagesRefusesAndRestoresVersions)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    // The history tool and its Python package are copied into the scratch root before the hub is
    // built, so the real script works on the temporary repository.
    env.root.getChildFile ("tools").createDirectory();
    juce::File (VESKDAW_SOURCE_DIR).getChildFile ("tools/song_history.py").copyFileTo (env.root.getChildFile ("tools/song_history.py"));
    juce::File (VESKDAW_SOURCE_DIR).getChildFile ("python").copyDirectoryTo (env.root.getChildFile ("python"));
    MainComponent hub;
    auto& store = hub.getStore();
    const auto song = store.songName;
    ASSERT_TRUE (song.isNotEmpty());
    // Keeps the exact file text so that the working copy can be put back after the second commit
    // has overwritten it.
    const auto working = store.songFile.loadFileAsString();
    const auto tracks = store.song.tracks.size();
    // One track is removed below and the trimmed song should still have one left.
    ASSERT_GE (tracks, 2u);

    // history: the song as it is, then a version with one track less
    git (env.root, { "init", "-q" });
    git (env.root, { "add", "songs/" + song + ".json" });
    git (env.root, { "commit", "-q", "-m", "start " + song });
    const auto first = lastCommit (env.root);
    auto trimmed = store.song;
    trimmed.tracks.pop_back();
    ASSERT_TRUE (store.songFile.replaceWithText (veskdaw::songToJsonText (trimmed)));
    git (env.root, { "commit", "-q", "-am", "accept proposal on " + song + ": trimmed" });
    const auto second = lastCommit (env.root);
    // The working file is the full song again while the newest commit holds the trimmed one, so
    // staging that commit makes a visible difference.
    store.songFile.replaceWithText (working);

    hub.setHistoryOpen (true);
    auto& panel = hub.getTimeMachine().panel;
    // The rows and their statistics are awaited together, because the row count alone does not
    // mean the note counts are filled in.
    ASSERT_TRUE (pumpUntil ([&] { return panel.getRows().size() == 2 && panel.getRows()[0].statsReady; }, 20000, 20));
    EXPECT_EQ (panel.getRows()[0].sha, second);
    EXPECT_EQ (panel.getRows()[0].kind, 0);
    // Dropping the last track removes all of its notes, so the newest row must count exactly that
    // many.
    EXPECT_EQ (panel.getRows()[0].removed, (int) store.song.tracks.back().notes.size());

    // a lane's history button: only the versions that touched that lane
    const auto lastLane = store.song.tracks.back().name;
    hub.openHistoryForLane (lastLane);
    ASSERT_TRUE (pumpUntil ([&] { return panel.getFilter() == lastLane; }, 10000, 20));

    // staging the trimmed version
    hub.getTimeMachine().preview (second, {});
    auto& review = hub.getReview();
    // Staging finishes later than the call, so the test waits for the preview's hash; the pending
    // flag, the track count and the marker file are checked only after that.
    ASSERT_TRUE (pumpUntil ([&] { return review.take().historyPreviewSha == second; }, 10000, 20));
    EXPECT_TRUE (review.take().takePending);
    EXPECT_EQ (review.take().takeSong.tracks.size(), tracks - 1);
    EXPECT_EQ (review.takeFile (".preview").loadFileAsString(), second);
    EXPECT_EQ (panel.getSelectedSha(), second);

    // hopping to the other version, then back to NOW
    hub.getTimeMachine().preview (first, {});
    // A staged version also sets takePending, yet moving to another one is allowed; the preview
    // hash is what sets it apart from a producer's take.
    ASSERT_TRUE (pumpUntil ([&] { return review.take().historyPreviewSha == first; }, 10000, 20));
    hub.getTimeMachine().exitPreview();
    EXPECT_FALSE (review.take().takePending);
    EXPECT_FALSE (review.takeFile (".json").exists());
    EXPECT_TRUE (panel.getSelectedSha().isEmpty());

    // a bad id never reaches git
    hub.getTimeMachine().preview ("--output=" + env.root.getChildFile ("x").getFullPathName(), {});
    ASSERT_TRUE (pumpUntil ([&] { return hub.getStatusText().startsWith ("time machine: refused"); }, 10000, 20));
    EXPECT_FALSE (review.take().takePending);

    // a producer's take waits: no time travel
    review.takeFile (".json").replaceWithText (veskdaw::songToJsonText (trimmed));
    // onProposal takes the file's name without its extension, so the file has to be written before
    // it is announced.
    ASSERT_TRUE (review.onProposal (review.takeFile (".json").getFileNameWithoutExtension()));
    hub.getTimeMachine().preview (second, {});
    EXPECT_EQ (hub.getStatusText(), veskdaw::resolveTakeFirst);
    // The refusal shows at once, but staging would arrive later; running the loop for 300 ms gives
    // a wrongly started preview time to show itself.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_TRUE (review.take().historyPreviewSha.isEmpty());
    // Clears both the take in memory and its file, since a take still waiting would make the next
    // preview refuse as well.
    review.clearProposal();
    review.takeFile (".json").deleteFile();

    // KEEP on a staged version is kept like any take: the marker goes, the
    // producer is asked to accept, and the song waits for its answer.
    hub.getTimeMachine().preview (second, {});
    ASSERT_TRUE (pumpUntil ([&] { return review.take().historyPreviewSha == second; }, 10000, 20));
    // Taken before KEEP so that the last check can show the hub left the song file alone: it only
    // writes a request, and the take stays pending with its decision in flight.
    const auto before = store.songFile.loadFileAsString();
    hub.decideProposal (true);
    EXPECT_FALSE (review.takeFile (".preview").exists());
    EXPECT_TRUE (review.takeFile (".json").exists());
    EXPECT_TRUE (review.take().takePending);
    EXPECT_TRUE (review.take().decisionInFlight);
    const auto request = juce::JSON::parse (env.ipc.getChildFile ("request.json"));
    EXPECT_EQ (request["type"].toString(), "accept");
    EXPECT_EQ (request["song"].toString(), song);
    EXPECT_EQ (store.songFile.loadFileAsString(), before);
}

TEST (HubVoice, TheOpenTimeMachineCoversTheStagesCords)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setSize (1400, 900);
    hub.setAgentMode (true);
    hub.setHistoryOpen (true);
    hub.resized();
    auto& field = hub.getPatchField();
    auto& panel = hub.getTimeMachine().panel;
    // Both must be visible first, since the order of hidden components would prove nothing.
    ASSERT_TRUE (field.isVisible());
    ASSERT_TRUE (panel.isVisible());
    // JUCE paints children in index order, so the higher index lies in front.
    EXPECT_GT (hub.getIndexOfChildComponent (&panel), hub.getIndexOfChildComponent (&field));
}

TEST (HubVoice, ThePhraseListListensUnlessFreeDictationIsChosen)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    {
        MainComponent hub;
        EXPECT_FALSE (hub.getVoiceDock().micBtn.isFreeDictation());
        // The server's arguments are checked as well as the flag, so a setting that is read but
        // not passed on to the server would fail.
        EXPECT_FALSE (hub.getVoiceDock().micBtn.serverArgv().contains ("--free"));
    }
    env.home.getChildFile (".config/veskdaw").createDirectory();
    // Written after the first hub is gone and before the second is built, so only the second one
    // starts with the setting.
    env.home.getChildFile (".config/veskdaw/ui.json").replaceWithText (R"({"voiceFreeDictation": true})");
    {
        MainComponent hub;
        EXPECT_TRUE (hub.getVoiceDock().micBtn.isFreeDictation());
        EXPECT_TRUE (hub.getVoiceDock().micBtn.serverArgv().contains ("--free"));
    }
}
