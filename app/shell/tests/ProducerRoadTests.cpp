// The producer road end to end with the real stand-in producer: an ask from
// the prompt box becomes a take, KEEP makes it the song on disk.

#include "HubFixture.h"
#include "shell/MainComponent.h"

#include <song/SongFile.h>
#include <song/SongJson.h>

#include <gtest/gtest.h>

namespace
{
// Serves as a simple measure of a song: a take that adds music has more notes, and a refused one
// leaves the number as it was. It does not notice notes that were merely moved.
size_t noteCount (const veskdaw::Song& s)
{
    size_t n = 0;
    for (const auto& t : s.tracks)
        n += t.notes.size();
    return n;
}
// The identity is passed on the command line, so commits work on a machine with no git
// configuration. A failed ASSERT in here leaves this helper only; the calling test is marked as
// failed but runs on.
void git (const juce::File& root, juce::StringArray args)
{
    juce::StringArray argv { "git", "-C", root.getFullPathName(), "-c", "user.name=t", "-c", "user.email=t@t" };
    argv.addArray (args);
    veskdaw::Subprocess p;
    ASSERT_TRUE (p.start (argv));
    ASSERT_EQ (p.readAllUntilExit (20000).exitCode, 0) << argv.joinIntoString (" ");
}
} // namespace

TEST (ProducerRoad, AskTakeKeep)
{
    juce::ScopedJuceInitialiser_GUI gui;
    StandInPayload env;
    {
        MainComponent hub;
        hub.getSidecar().restart();
        const size_t before = noteCount (hub.getStore().song);
        const auto songFile = hub.getStore().songFile;
        // The text on disk before the ask, to show that a pending take has not been written to the
        // song's file.
        const auto onDisk = songFile.loadFileAsString();

        hub.setPromptText ("add a melody");
        hub.sendPrompt();
        EXPECT_TRUE (hub.isAgentBusy());
        ASSERT_TRUE (pumpUntil ([&] { return hub.isTakePending(); }, 60000)) << "no take arrived";
        EXPECT_GT (noteCount (hub.getTake()), before);
        EXPECT_EQ (songFile.loadFileAsString(), onDisk) << "the song changed before KEEP";
        // The take can be pending while the run is still going, so the test waits for the run to
        // end before it decides.
        ASSERT_TRUE (pumpUntil ([&] { return ! hub.isAgentBusy(); }, 30000));

        // KEEP goes through the producer, so the take stays pending until the answer comes; hence
        // the wait. A PASS, in the next test, clears it at once.
        hub.decideProposal (true);
        ASSERT_TRUE (pumpUntil ([&] { return ! hub.isTakePending(); }, 30000)) << "the producer never answered the KEEP";
        EXPECT_GT (noteCount (hub.getStore().song), before);
        veskdaw::Song saved;
        // Parsed again from disk, so the comparison is between the saved file and the store, not
        // between two views of the same memory.
        ASSERT_TRUE (veskdaw::parseSong (songFile, saved));
        EXPECT_EQ (noteCount (saved), noteCount (hub.getStore().song));
    }
}

TEST (ProducerRoad, PassLeavesTheSongAndAStopReachesTheProducer)
{
    juce::ScopedJuceInitialiser_GUI gui;
    StandInPayload env;
    {
        MainComponent hub;
        hub.getSidecar().restart();
        const size_t before = noteCount (hub.getStore().song);
        hub.setPromptText ("add a pad");
        hub.sendPrompt();
        ASSERT_TRUE (pumpUntil ([&] { return hub.isTakePending(); }, 60000));
        ASSERT_TRUE (pumpUntil ([&] { return ! hub.isAgentBusy(); }, 30000));
        hub.decideProposal (false);
        EXPECT_FALSE (hub.isTakePending());
        EXPECT_EQ (noteCount (hub.getStore().song), before);

        // A second press of Send while a run works asks the producer to stop.
        hub.setPromptText ("make a house track");
        hub.sendPrompt();
        ASSERT_TRUE (hub.isAgentBusy());
        // The cancel file is read straight after this call with no pump, so it has to be written
        // synchronously. The run itself ends later, which is why the test then waits.
        hub.sendPrompt();
        EXPECT_EQ (env.ipc.getChildFile ("cancel").loadFileAsString(), "1");
        ASSERT_TRUE (pumpUntil ([&] { return ! hub.isAgentBusy(); }, 60000)) << "the run never ended";
    }
}

TEST (ProducerRoad, KeepingAnOldVersionCommitsItAsANewOne)
{
    juce::ScopedJuceInitialiser_GUI gui;
    StandInPayload env;
    env.root.getChildFile ("agent/history.on").create();
    {
        MainComponent hub;
        auto& store = hub.getStore();
        const auto song = store.songName;
        const auto rel = "songs/" + song + ".json";
        const auto working = store.songFile.loadFileAsString();
        const auto tracks = store.song.tracks.size();
        // The old version is made by removing one track, so two are needed for it to keep at least
        // one.
        ASSERT_GE (tracks, 2u);
        git (env.root, { "init", "-q" });
        // A copy: the store keeps its full song in memory while the file gets the shorter one.
        auto trimmed = store.song;
        trimmed.tracks.pop_back();
        ASSERT_TRUE (store.songFile.replaceWithText (veskdaw::songToJsonText (trimmed)));
        git (env.root, { "add", rel });
        git (env.root, { "commit", "-q", "-m", "start " + song });
        const auto old = veskdaw::history::gitOut (env.root, { "log", "-1", "--format=%h" }).trim();
        // Puts the full song back, so the repository holds two versions: first the one without its
        // last track, then the whole. With five tracks, the old commit has four and the newer one
        // five.
        ASSERT_TRUE (store.songFile.replaceWithText (working));
        // The -a flag takes in tracked files alone, and the song is the one file added so far, so
        // nothing else in the folder gets into this commit.
        git (env.root, { "commit", "-q", "-am", "accept proposal on " + song + ": all tracks" });

        hub.getSidecar().restart();
        hub.getTimeMachine().preview (old, {});
        auto& review = hub.getReview();
        // The preview arrives through the message loop; deciding earlier could act before the old
        // version is the pending take.
        ASSERT_TRUE (pumpUntil ([&] { return review.take().historyPreviewSha == old; }, 10000, 20));
        hub.decideProposal (true);
        ASSERT_TRUE (pumpUntil ([&] { return ! hub.isTakePending(); }, 30000)) << "the producer never answered the KEEP";

        EXPECT_EQ (store.song.tracks.size(), tracks - 1);
        veskdaw::Song onDisk;
        ASSERT_TRUE (veskdaw::parseSong (store.songFile, onDisk));
        EXPECT_EQ (onDisk.tracks.size(), tracks - 1);
        const auto log = juce::StringArray::fromLines (
            veskdaw::history::gitOut (env.root, { "log", "--format=%s" }).trim());
        // Git lists the newest first: the KEEP's commit at 0, then the accepted full song, then
        // the start. Three entries mean that the old version was added on top and the history was
        // not rewound.
        ASSERT_EQ (log.size(), 3) << log.joinIntoString ("\n");
        EXPECT_TRUE (log[0].startsWith ("accept proposal on " + song + ":")) << log[0];
        // An empty status means that the song's file matches the last commit, so the KEEP left
        // nothing uncommitted.
        EXPECT_EQ (veskdaw::history::gitOut (env.root, { "status", "--porcelain", "--", rel }).trim(), "");
    }
}
