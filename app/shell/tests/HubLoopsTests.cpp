// The loop lab end to end with the real stand-in producer: a prompt with the
// Lab toggle on comes back as loop cards; a card auditions its loop in place
// of the song, Keep puts it in the crate, "-> Song" places it.

#include "HubFixture.h"
#include "shell/MainComponent.h"

#include <song/SongFile.h>

#include <gtest/gtest.h>

#include <algorithm>

TEST (HubLoops, LabAskCardsAuditionKeepPlace)
{
    juce::ScopedJuceInitialiser_GUI gui;
    StandInPayload env;
    {
        MainComponent hub;
        hub.getSidecar().restart();
        const auto songFile = hub.getStore().songFile;
        const auto tracksBefore = hub.getStore().song.tracks.size();
        auto& lab = hub.getLoopLab();

        hub.getLoopLab().toggleLab();
        ASSERT_TRUE (hub.loopLabOn());
        hub.setPromptText ("a dark rolling groove");
        hub.sendPrompt();
        ASSERT_TRUE (pumpUntil ([&] { return lab.dock.cardTexts().size() == 7; }, 60000)) << "no loop cards came";
        EXPECT_EQ (lab.dock.cardTexts(),
                   juce::StringArray ({ "Loop 1  >", "Loop 2  >", "Loop 3  >", "Loop 4  >", "-> Song", "Keep", "X" }));
        const auto onDisk = songFile.loadFileAsString();
        ASSERT_TRUE (pumpUntil ([&] { return ! hub.isAgentBusy(); }, 30000));

        // Card 2 plays in place of the song and lights; the song is untouched.
        lab.dock.cards[1]->triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return lab.session.auditioning(); }, 5000));
        EXPECT_TRUE (lab.dock.cards[1]->getToggleState());
        EXPECT_FALSE (lab.dock.cards[0]->getToggleState());
        EXPECT_EQ (hub.getStatusText(), "auditioning loop 2 (looping)");

        // Keep: a crate file named from the prompt, ending in -2.json.
        lab.dock.cards[5]->triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return hub.getStatusText().startsWith ("kept in crate: "); }, 5000));
        const auto kept = lab.session.crate.findChildFiles (juce::File::findFiles, false, "*.json");
        ASSERT_EQ (kept.size(), 1);
        EXPECT_TRUE (kept[0].getFileName().startsWith ("a_dark_rolling_groove-"));
        EXPECT_TRUE (kept[0].getFileName().endsWith ("-2.json"));
        EXPECT_EQ (songFile.loadFileAsString(), onDisk);

        // The kept loop from the rail onto lane 1 lands at the start of the
        // bar under the drop; the same file dropped from the desktop lands at
        // the drop's bar and leaves a receipt for the producer.
        auto& song = hub.getStore().song;
        const auto lane0 = song.tracks[0].notes.size();
        hub.railDropOnTrack (0, "CRATE", kept[0].getFileNameWithoutExtension(), 5.5);
        ASSERT_GT (song.tracks[0].notes.size(), lane0);
        EXPECT_TRUE (std::any_of (song.tracks[0].notes.begin(), song.tracks[0].notes.end(),
                                  [] (const veskdaw::SongNote& n) { return n.start == 4.0; }));
        const auto lane0Rail = song.tracks[0].notes.size();
        hub.getDrops().routeDroppedFile (kept[0], 0, 8.0);
        EXPECT_GT (song.tracks[0].notes.size(), lane0Rail);
        EXPECT_TRUE (env.ipc.getChildFile ("receipts.jsonl").loadFileAsString().contains ("hand.drop_loop"));
        hub.undo();
        hub.undo();
        EXPECT_EQ (song.tracks[0].notes.size(), lane0);

        // "-> Song": the loop's tracks tiled over the song, the cards gone.
        lab.dock.cards[4]->triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return lab.dock.cardTexts().isEmpty(); }, 5000));
        EXPECT_FALSE (lab.session.auditioning());
        const auto& tracks = hub.getStore().song.tracks;
        ASSERT_GT (tracks.size(), tracksBefore);
        for (size_t i = tracksBefore; i < tracks.size(); ++i)
            EXPECT_TRUE (tracks[i].name.endsWith ("_loop") || tracks[i].name.length() == 20) << tracks[i].name;
        veskdaw::Song saved;
        ASSERT_TRUE (veskdaw::parseSong (songFile, saved));
        EXPECT_EQ (saved.tracks.size(), tracks.size());
        hub.undo();
        EXPECT_EQ (hub.getStore().song.tracks.size(), tracksBefore);
    }
}
