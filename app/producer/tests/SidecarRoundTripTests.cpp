// The program's side of the exchange against the real stand-in producer: the
// request writer's bytes are claimed, the event reader sees ghosts, a take and
// the end of the run, and an accept writes the song.

#include "producer/AskContext.h"
#include "producer/EventReader.h"
#include "producer/RequestWriter.h"
#include "producer/tests/RequestFake.h"
#include "song/SongDiff.h"
#include "song/SongFile.h"

#include "StandInPython.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace veskdaw;

namespace
{
juce::String python() { return standInPython(); }

struct Producer
{
    // The path holds a fresh UUID, so runs side by side never share a folder. It has to stand
    // before ipc, whose initializer reads it.
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vesk-sidecar-rt-" + juce::Uuid().toString());
    juce::File ipc = root.getChildFile ("ipc");
    juce::ChildProcess proc;
    veskdaw::testing::RecordedRequestHost requestSide;
    std::unique_ptr<RequestWriter> writer;
    std::unique_ptr<EventReader> reader;

    Producer()
    {
        juce::File src (VESKDAW_SOURCE_DIR);
        root.getChildFile ("songs").createDirectory();
        ipc.createDirectory();
        // The producer gets a copy under a new name, so the accept later in the test rewrites this
        // file and leaves the source tree's song alone.
        src.getChildFile ("songs/v1_test.json").copyFileTo (root.getChildFile ("songs/tune.json"));
        src.getChildFile ("instruments").createSymbolicLink (root.getChildFile ("instruments"), true);
        ::setenv ("VESKDAW_ROOT", root.getFullPathName().toRawUTF8(), 1);
        ::setenv ("VESKDAW_IPC", ipc.getFullPathName().toRawUTF8(), 1);
        writer = std::make_unique<RequestWriter> (ipc, requestSide, false);
        reader = std::make_unique<EventReader> (ipc.getChildFile ("events.jsonl"));
        // The reader takes its position before the producer starts, so no event of this run can
        // fall before it.
        reader->startAtEnd();
        // The child inherits the environment as it is now, so both variables must be set before
        // this call. With stream flags 0 its output is not captured, and nobody has to drain it.
        started = proc.start (juce::StringArray { python(), src.getChildFile ("agent/sidecar.py").getFullPathName(), "--mock" }, 0);
    }

    ~Producer()
    {
        // The process is ended and waited for first, so that it is not still writing into the
        // folder deleted below.
        proc.kill();
        proc.waitForProcessToFinish (2000);
        ::unsetenv ("VESKDAW_ROOT");
        ::unsetenv ("VESKDAW_IPC");
        root.deleteRecursively();
    }

    // Gathers events until the newest one is "done". 400 rounds of 50 ms give about 20 seconds,
    // which also has to cover the interpreter's start. On timeout it records a failure that does
    // not stop the test and returns what came so far, possibly nothing.
    std::vector<ProducerEvent> untilDone()
    {
        std::vector<ProducerEvent> all;
        for (int i = 0; i < 400; ++i)
        {
            juce::StringArray notices;
            for (auto& e : reader->poll ("tune", notices))
                all.push_back (e);
            if (! all.empty() && all.back().kind == "done")
                return all;
            juce::Thread::sleep (50);
        }
        ADD_FAILURE() << "no done event from the producer";
        return all;
    }

    // A constructor cannot use the fatal ASSERT macros, so the result is kept for the test to
    // check.
    bool started = false;
};
} // namespace

TEST (SidecarRoundTrip, PromptGhostsTakeAcceptAndTheSongFile)
{
    Producer p;
    ASSERT_TRUE (p.started);
    AskContext ctx;
    ctx.totalBeats = 32;
    ASSERT_EQ (p.writer->writeRequest ("prompt", RequestBody { contextMember (ctx), textMember ("text", "add a melody") }),
               RequestWriter::Outcome::written);
    auto events = p.untilDone();
    std::vector<juce::String> kinds;
    for (auto& e : events)
        kinds.push_back (e.kind);
    // Fatal, because the proposal iterator found further down is dereferenced without another
    // check.
    ASSERT_NE (std::find (kinds.begin(), kinds.end(), "proposal"), kinds.end());
    auto ghost = std::find_if (events.begin(), events.end(), [] (auto& e) { return e.kind == "proposal_progress"; });
    ASSERT_NE (ghost, events.end());
    EXPECT_TRUE (takeNameBelongsTo (ghost->text ("ghost"), "tune"));
    auto proposal = std::find_if (events.begin(), events.end(), [] (auto& e) { return e.kind == "proposal"; });
    EXPECT_EQ (proposalStemFor (proposal->text ("proposal"), "tune"), "_prop_tune");
    // A missing "surgical" or "clean" falls back to false, so absence fails here too.
    EXPECT_TRUE ((bool) proposal->value.getProperty ("surgical", {}).getProperty ("clean", false));

    Song current, take;
    ASSERT_TRUE (parseSong (p.root.getChildFile ("songs/tune.json"), current));
    ASSERT_TRUE (parseSong (p.root.getChildFile ("songs/_prop_tune.json"), take));
    ASSERT_EQ (take.tracks.size(), current.tracks.size() + 1);
    auto diff = diffSongs (current, take);
    // The loop covers only the old tracks, which must show no difference; the one extra track
    // comes last and must bring notes.
    for (size_t i = 0; i < current.tracks.size(); ++i)
        EXPECT_TRUE (diff.tracks[i].added.empty() && diff.tracks[i].removed.empty() && diff.tracks[i].changes.isEmpty()) << i;
    EXPECT_FALSE (diff.tracks.back().added.empty());

    ASSERT_EQ (p.writer->writeRequest ("accept"), RequestWriter::Outcome::written);
    // Each call starts with an empty list, so the front is the first event gathered after the
    // accept.
    events = p.untilDone();
    ASSERT_FALSE (events.empty());
    EXPECT_EQ (events.front().kind, "accepted");
    Song kept;
    // Read from disk again, since current still holds the song as it was before the accept.
    ASSERT_TRUE (parseSong (p.root.getChildFile ("songs/tune.json"), kept));
    EXPECT_EQ (kept.tracks.size(), take.tracks.size());
    EXPECT_FALSE (p.root.getChildFile ("songs/_prop_tune.json").exists());
}
