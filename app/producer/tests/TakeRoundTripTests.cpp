// KEEP against the real stand-in producer: a take with held-back notes comes
// back as the song file with exactly the kept parts.

#include "producer/AskContext.h"
#include "producer/EventReader.h"
#include "producer/RequestWriter.h"
#include "producer/tests/RequestFake.h"
#include "producer/TakeReview.h"
#include "producer/tests/TakeFakes.h"
#include "song/SongFile.h"

#include "StandInPython.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace veskdaw;

namespace
{
juce::String python() { return standInPython(); }

// Runs the review against a live child process. Requests travel as files in ipc and answers come
// back through events.jsonl, so the overrides below replace the recorded calls with real ones.
struct Studio : veskdaw::testing::RecordedTake
{
    // The unique name keeps parallel or aborted runs apart. The two folders below are derived from
    // root, so it has to be declared first.
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vesk-take-rt-" + juce::Uuid().toString());
    juce::File songs = root.getChildFile ("songs");
    juce::File ipc = root.getChildFile ("ipc");
    juce::ChildProcess proc;
    veskdaw::testing::RecordedRequestHost requestSide;
    std::unique_ptr<RequestWriter> writer;
    std::unique_ptr<EventReader> reader;
    std::unique_ptr<TakeReview> review;
    bool started = false;

    // The verdicts go to the stand-in; KEEP reads its song file back.
    RequestWriter::Outcome writeRequest (const juce::String& type, const RequestBody& body) override
    {
        return writer->writeRequest (type, body);
    }
    void reloadAcceptedSong() override
    {
        // The count proves that one acceptance causes one reload; reading the file brings current
        // in line with what the producer wrote.
        ++reloads;
        EXPECT_TRUE (parseSong (songs.getChildFile ("tune.json"), current));
    }

    Studio()
    {
        // The order matters: the song and the environment must be in place before the process
        // starts, since the child inherits the variables at that moment.
        juce::File src (VESKDAW_SOURCE_DIR);
        songs.createDirectory();
        ipc.createDirectory();
        src.getChildFile ("songs/v1_test.json").copyFileTo (songs.getChildFile ("tune.json"));
        src.getChildFile ("instruments").createSymbolicLink (root.getChildFile ("instruments"), true);
        EXPECT_TRUE (parseSong (songs.getChildFile ("tune.json"), current));
        ::setenv ("VESKDAW_ROOT", root.getFullPathName().toRawUTF8(), 1);
        ::setenv ("VESKDAW_IPC", ipc.getFullPathName().toRawUTF8(), 1);

        writer = std::make_unique<RequestWriter> (ipc, requestSide, false);
        reader = std::make_unique<EventReader> (ipc.getChildFile ("events.jsonl"));
        // The reader takes its position before the producer runs, so the producer's first event
        // can't be missed.
        reader->startAtEnd();

        name = "tune";
        review = std::make_unique<TakeReview> (songs, *this, *this, *this);

        // The flags 0 ask for no output pipes, so the test need not read the child's output. The
        // result is stored because a constructor can't hold an ASSERT; the test checks it.
        started = proc.start (juce::StringArray { python(), src.getChildFile ("agent/sidecar.py").getFullPathName(), "--mock" }, 0);
    }

    ~Studio()
    {
        // The process must be gone before its folder is deleted, or it could still write there.
        // The wait is capped at 2 seconds.
        proc.kill();
        proc.waitForProcessToFinish (2000);
        ::unsetenv ("VESKDAW_ROOT");
        ::unsetenv ("VESKDAW_IPC");
        root.deleteRecursively();
    }

    // Routes events as the hub does until the run is done.
    void untilDone()
    {
        // 400 rounds with a pause of 50 ms make about 20 seconds before the test gives up.
        for (int i = 0; i < 400; ++i)
        {
            juce::StringArray notices;
            for (auto& e : reader->poll ("tune", notices))
            {
                // The proposal event carries the verdict under "surgical"; if it is absent, an
                // empty object takes its place and no badge results.
                if (e.kind == "proposal")
                    review->onProposal (proposalStemFor (e.text ("proposal"), "tune"), e.value.getProperty ("surgical", {}));
                else if (e.kind == "accepted")
                    review->onAccepted();
                else if (e.kind == "done")
                    return;
            }
            juce::Thread::sleep (50);
        }
        // This records a failure without stopping the test; the assertions after the call decide
        // whether to go on.
        ADD_FAILURE() << "no done event from the producer";
    }
};
} // namespace

TEST (TakeRoundTrip, PartialKeepLeavesExactlyTheKeptParts)
{
    Studio s;
    ASSERT_TRUE (s.started);
    // A copy, because accepting the take overwrites current.
    const auto before = s.current;
    AskContext ctx;
    ctx.totalBeats = 32;
    ASSERT_EQ (s.writer->writeRequest ("prompt", RequestBody { contextMember (ctx), textMember ("text", "add a melody") }),
               RequestWriter::Outcome::written);
    s.untilDone();
    ASSERT_TRUE (s.review->take().takePending);

    // hold back the first two added notes of the new track
    const auto& diff = s.review->take().takeDiff;
    // The new track is expected behind the existing ones, so the old track count is its index in
    // both the diff and the take.
    const size_t newIndex = before.tracks.size();
    ASSERT_GT (diff.tracks.size(), newIndex);
    // Copied, as are the name and the note count below, because they are compared after the
    // acceptance has closed the review.
    const auto added = diff.tracks[newIndex].added;
    ASSERT_GE (added.size(), 3u);
    const auto name = s.review->take().takeSong.tracks[newIndex].name;
    const auto kept = s.review->take().takeSong.tracks[newIndex].notes.size();
    s.review->toggleHunkFor (name, &diff.tracks[newIndex], 0);
    // Holding back a note does not shorten the list of added notes, so index 1 is still the second
    // one after the first toggle.
    s.review->toggleHunkFor (name, &s.review->take().takeDiff.tracks[newIndex], 1);

    s.review->decideProposal (true, "");
    EXPECT_TRUE (s.review->take().decisionInFlight);
    // The accept request is answered by the process, so a second round of events is needed to
    // deliver "accepted" and end the decision.
    s.untilDone();
    EXPECT_EQ (s.reloads, 1);
    EXPECT_FALSE (s.review->take().takePending);

    Song song;
    // Read afresh from disk, so the checks cover what the producer saved and not what the review
    // holds in memory.
    ASSERT_TRUE (parseSong (s.songs.getChildFile ("tune.json"), song));
    ASSERT_EQ (song.tracks.size(), before.tracks.size() + 1);
    for (size_t i = 0; i < before.tracks.size(); ++i)
        EXPECT_EQ (song.tracks[i].notes.size(), before.tracks[i].notes.size()) << i;
    const auto& bass = song.tracks[newIndex];
    EXPECT_EQ (bass.name, name);
    EXPECT_EQ (bass.notes.size(), kept - 2);
    juce::StringArray keys;
    for (const auto& n : bass.notes)
        keys.add (noteKey (n));
    EXPECT_FALSE (keys.contains (noteKey (added[0])));
    EXPECT_FALSE (keys.contains (noteKey (added[1])));
    // The third added note must survive, which shows that just the two chosen notes were taken out
    // and not the whole addition.
    EXPECT_TRUE (keys.contains (noteKey (added[2])));
    EXPECT_TRUE (s.lines.contains ("[ui] hunk cherry-pick: 2 note(s) held back from the take"));
}
