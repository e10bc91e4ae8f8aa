#include "producer/AskContext.h"
#include "producer/RequestWriter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace veskdaw;

namespace
{
struct Rig
{
    juce::TemporaryFile tmp;
    juce::File dir = tmp.getFile();
    juce::StringArray statuses;
    std::vector<std::function<void()>> pending;
    int launches = 0;
    juce::String song { "demo_track" };
    std::unique_ptr<RequestWriter> writer;

    explicit Rig (bool autoLaunch = true)
    {
        dir.createDirectory();
        RequestHost h;
        h.launchSidecar = [this] { ++launches; };
        h.status = [this] (const juce::String& s) { statuses.add (s); };
        h.later = [this] (std::function<void()> f, int ms) { EXPECT_EQ (ms, 600); pending.push_back (std::move (f)); };
        h.conversation = [] { return juce::String ("main"); };
        h.songName = [this] { return song; };
        writer = std::make_unique<RequestWriter> (dir, h, autoLaunch);
    }
    ~Rig() { dir.deleteRecursively(); }
    juce::String request() const { return dir.getChildFile ("request.json").loadFileAsString(); }
    void runLater()
    {
        auto calls = std::move (pending);
        pending.clear();
        for (auto& f : calls)
            f();
    }
};
} // namespace

TEST (RequestWriter, TemplateBytes)
{
    Rig r;
    EXPECT_EQ (r.writer->writeRequest ("hum_topline", ""), RequestWriter::Outcome::written);
    EXPECT_EQ (r.request(), "{\"id\": 1, \"type\": \"hum_topline\", \"conv\": \"main\",  \"song\": \"demo_track\"}");
    EXPECT_EQ (r.launches, 1);
    r.writer->setPersona ("mentor \"x\"");
    r.writer->writeRequest ("reject", "\"reason\": \"too busy\",");
    // the first request's file still stands, so a verdict waits
    EXPECT_EQ (r.writer->queuedVerdict(),
               "{\"id\": 2, \"type\": \"reject\", \"conv\": \"main\", \"persona\": \"mentor \\\"x\\\"\", \"reason\": \"too busy\", \"song\": \"demo_track\"}");
    EXPECT_EQ (r.launches, 1);
}

TEST (RequestWriter, LineFeedsBecomeCrLfAndNoTrailingLineEnd)
{
    Rig r;
    r.writer->writeRequest ("audio_to_midi", "\"track\": \"bass\",\n  \"mode\": \"lossless\",");
    juce::MemoryBlock mb;
    r.dir.getChildFile ("request.json").loadFileAsData (mb);
    auto bytes = mb.toString();
    EXPECT_TRUE (bytes.contains ("\"bass\",\r\n  \"mode\""));
    EXPECT_EQ (bytes.indexOf ("\r\n"), bytes.lastIndexOf ("\r\n"));
    EXPECT_TRUE (bytes.endsWith ("}"));
}

TEST (RequestWriter, NoLaunchInSnapshotOrNoSidecarRuns)
{
    Rig r (false);
    r.writer->writeRequest ("prompt", "");
    EXPECT_EQ (r.launches, 0);
    EXPECT_FALSE (r.writer->sidecarLaunched());
}

TEST (RequestWriter, VerdictQueueWaitsForTheProducerAndRefusesOtherAsks)
{
    Rig r;
    r.writer->writeRequest ("prompt", "\"text\": \"add bass\",");
    auto first = r.request();
    EXPECT_EQ (r.writer->writeRequest ("accept", ""), RequestWriter::Outcome::queued);
    EXPECT_EQ (r.statuses.getReference (r.statuses.size() - 1), "agent is mid-run - your accept is queued (the take is safe)");
    EXPECT_EQ (r.request(), first);
    // a prompt while the verdict waits is dropped, yet uses an id
    EXPECT_EQ (r.writer->writeRequest ("prompt", "\"text\": \"louder\","), RequestWriter::Outcome::refused);
    EXPECT_EQ (r.statuses.getReference (r.statuses.size() - 1), "hold on - your verdict is still queued (the agent is mid-run)");
    EXPECT_EQ (r.writer->lastId(), 3);
    r.runLater(); // still mid-run: tries again
    ASSERT_EQ (r.pending.size(), 1u);
    r.dir.getChildFile ("request.json").deleteFile(); // the producer claims the prompt
    r.runLater();
    EXPECT_TRUE (r.request().startsWith ("{\"id\": 2, \"type\": \"accept\""));
    EXPECT_EQ (r.statuses.getReference (r.statuses.size() - 1), "verdict sent to the agent");
    EXPECT_TRUE (r.writer->queuedVerdict().isEmpty());
}

TEST (RequestWriter, AnUnclaimedVerdictIsNeverOverwritten)
{
    Rig r;
    r.writer->writeRequest ("accept", "");
    EXPECT_TRUE (r.writer->verdictStanding());
    EXPECT_EQ (r.writer->writeRequest ("prompt", "\"text\": \"x\","), RequestWriter::Outcome::refused);
    EXPECT_TRUE (r.request().contains ("\"accept\""));
    r.dir.getChildFile ("request.json").deleteFile();
    EXPECT_FALSE (r.writer->verdictStanding());
    EXPECT_EQ (r.writer->writeRequest ("prompt", "\"text\": \"x\","), RequestWriter::Outcome::written);
}

TEST (RequestWriter, AFailedWriteIsReported)
{
    Rig r;
    r.dir.deleteRecursively();
    r.dir.replaceWithText ("a file where the folder should be");
    EXPECT_EQ (r.writer->writeRequest ("prompt", ""), RequestWriter::Outcome::failed);
    EXPECT_TRUE (r.statuses.getReference (r.statuses.size() - 1).startsWith ("could not hand the request to the agent"));
    r.dir.deleteFile();
}

TEST (RequestWriter, AQueuedVerdictSurvivesAFailedWrite)
{
    Rig r;
    r.writer->writeRequest ("prompt", "");
    r.writer->writeRequest ("accept", "");
    ASSERT_FALSE (r.writer->queuedVerdict().isEmpty());
    r.dir.deleteRecursively();
    r.dir.replaceWithText ("not a folder");
    r.runLater();
    EXPECT_TRUE (r.statuses.getReference (r.statuses.size() - 1).startsWith ("could not hand the verdict to the agent"));
    EXPECT_FALSE (r.writer->queuedVerdict().isEmpty());
    ASSERT_EQ (r.pending.size(), 1u);
    r.dir.deleteFile();
    r.dir.createDirectory();
    r.runLater();
    EXPECT_TRUE (r.request().contains ("\"type\": \"accept\""));
    EXPECT_TRUE (r.writer->queuedVerdict().isEmpty());
}

TEST (RequestWriter, Cancel)
{
    Rig r;
    ASSERT_TRUE (r.writer->requestCancel());
    EXPECT_EQ (r.dir.getChildFile ("cancel").loadFileAsString(), "1");
    r.writer->clearCancel();
    EXPECT_FALSE (r.dir.getChildFile ("cancel").exists());
}

TEST (AskContext, TransportAndSelections)
{
    AskContext c;
    c.trackNames = { "kick", "bass", "keys", "pad" };
    c.totalBeats = 32;
    c.canvasWidth = 800;
    c.zoom = 0; // the whole song
    EXPECT_EQ (buildContextJson (c), "{\"transport\": {\"playheadBeats\": 0.000, \"isPlaying\": false, \"viewStartBeat\": 0.00, "
                                     "\"viewEndBeat\": 32.00}, \"selections\": []}");
    c.hasEdit = true;
    c.playheadBeats = 12;
    c.zoom = 50; // 16 beats visible
    c.laneNotes[3] = { 5, 1 };
    c.laneNotes[1] = {};
    c.laneNotes[9] = { 1 };
    c.loopStartBeat = 8;
    c.loopEndBeat = 16;
    c.master = true;
    c.slotTrack = 1;
    c.slotScene = 2;
    EXPECT_EQ (buildContextJson (c),
               "{\"transport\": {\"playheadBeats\": 12.000, \"isPlaying\": false, \"viewStartBeat\": 0.00, \"viewEndBeat\": 16.00}, "
               "\"selections\": [{\"type\": \"notes\", \"track\": \"bass\", \"indices\": []}, "
               "{\"type\": \"notes\", \"track\": \"pad\", \"indices\": [1,5]}, "
               "{\"type\": \"timeRange\", \"startBeat\": 8.00, \"endBeat\": 16.00}, {\"type\": \"master\"}, "
               "{\"type\": \"slot\", \"track\": \"bass\", \"scene\": 2, \"name\": \"\"}]}");
    c.rollTrack = 2;
    c.rollSelection = { 4, 2 };
    c.pins = { "groove|swing16", "track|pad", "track|kick", "colour|x" };
    EXPECT_TRUE (buildContextJson (c).contains ("[{\"type\": \"notes\", \"track\": \"keys\", \"indices\": [2,4]}, {\"type\": \"timeRange\""));
    EXPECT_TRUE (buildContextJson (c).contains ("{\"type\": \"library\", \"section\": \"GROOVES\", \"id\": \"swing16\"}, "
                                                "{\"type\": \"tracks\", \"names\": [\"pad\", \"kick\"]}"));
}

TEST (AskContext, Fragments)
{
    EXPECT_EQ (modelFragment ("claude-fable-5"), "\"model\": \"claude-fable-5\", \"effort\": \"max\", ");
    EXPECT_EQ (modelFragment ("codex:gpt-5.5"), "\"model\": \"codex:gpt-5.5\", ");
    EXPECT_EQ (modelFragment (""), "");
    EXPECT_EQ (genreFragment ("house", "user"), "\"genre_pref\": \"house\", \"genre_src\": \"user\", ");
    EXPECT_EQ (genreFragment ("house", ""), "\"genre_pref\": \"house\", \"genre_src\": \"agent\", ");
    EXPECT_EQ (textFragment ("say \"hi\"\n"), "\"text\": \"say \\\"hi\\\"\\n\",");
    EXPECT_EQ (loopFragment ("x", true, 2, 4), "\"text\": \"x\", \"seedBars\": [2.00, 4.00], \"bars\": 2, \"count\": 4,");
    EXPECT_EQ (loopLabText ("go", { "denser", "drums only" }),
               "go. HARD CONSTRAINTS: denser; drums only (every variation must respect these).");
}
