// The producer road end to end with the real stand-in producer: an ask from
// the prompt box becomes a take, KEEP makes it the song on disk.

#include "HubFixture.h"
#include "shell/MainComponent.h"

#include <song/SongFile.h>

#include <gtest/gtest.h>

namespace
{
size_t noteCount (const veskdaw::Song& s)
{
    size_t n = 0;
    for (const auto& t : s.tracks)
        n += t.notes.size();
    return n;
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
        const auto onDisk = songFile.loadFileAsString();

        hub.setPromptText ("add a melody");
        hub.sendPrompt();
        EXPECT_TRUE (hub.isAgentBusy());
        ASSERT_TRUE (pumpUntil ([&] { return hub.isTakePending(); }, 60000)) << "no take arrived";
        EXPECT_GT (noteCount (hub.getTake()), before);
        EXPECT_EQ (songFile.loadFileAsString(), onDisk) << "the song changed before KEEP";
        ASSERT_TRUE (pumpUntil ([&] { return ! hub.isAgentBusy(); }, 30000));

        hub.decideProposal (true);
        ASSERT_TRUE (pumpUntil ([&] { return ! hub.isTakePending(); }, 30000)) << "the producer never answered the KEEP";
        EXPECT_GT (noteCount (hub.getStore().song), before);
        veskdaw::Song saved;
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
        hub.sendPrompt();
        EXPECT_EQ (env.ipc.getChildFile ("cancel").loadFileAsString(), "1");
        ASSERT_TRUE (pumpUntil ([&] { return ! hub.isAgentBusy(); }, 60000)) << "the run never ended";
    }
}
