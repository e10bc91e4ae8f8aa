/*
 * Drives RequestWriter against a real folder and checks the request.json it leaves there, then
 * checks the builders that turn an ask into request members. The writer hands over one request at
 * a time: while request.json stands it is unclaimed, and deleting it plays the producer taking it.
 * A verdict (accept or reject) that finds the file standing is queued and retried through the
 * host's later(), which the tests run by hand with runLater(). Request ids, statuses, launches and
 * retry delays are all observed through the recording host.
 */
#include "producer/AskContext.h"
#include "producer/RequestWriter.h"
#include "producer/tests/RequestFake.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace veskdaw;

namespace
{
// The recording host and the writer in one object, so a test can read the statuses, launches and
// pending retries next to the folder they concern.
struct Rig : veskdaw::testing::RecordedRequestHost
{
    // Used only for its unique path, where the constructor makes a folder instead of a file.
    juce::TemporaryFile tmp;
    juce::File dir = tmp.getFile();
    std::unique_ptr<RequestWriter> writer;

    explicit Rig (bool autoLaunch = true)
    {
        // The song name goes into every request, so it is set before the writer gets hold of this
        // host.
        song = "demo_track";
        dir.createDirectory();
        // The writer keeps working through this object as its host, so the rig has to outlive it;
        // as a member, the writer is destroyed before the host base class.
        writer = std::make_unique<RequestWriter> (dir, *this, autoLaunch);
    }
    ~Rig()
    {
        // Every retry waits the same 600 ms.
        for (int ms : delays)
            EXPECT_EQ (ms, 600);
        dir.deleteRecursively();
    }
    juce::String request() const { return dir.getChildFile ("request.json").loadFileAsString(); }
};
} // namespace

// A JSON text read back and written again: two texts that hold the same keys
// in the same order with the same values (and number kinds) compare equal.
juce::String canonical (const juce::String& json) { return juce::JSON::toString (juce::JSON::parse (json), true); }

// Each row gets a new rig, so its request has id 1 and causes one launch. The envelope comes in a
// fixed order: id, type and conv, then the persona unless it is "default", then the members as
// given, and the song last.
TEST (RequestWriter, RequestsAreWrittenAsData)
{
    struct Case
    {
        const char* name;
        juce::String type, persona;
        RequestBody body;
        juce::String expected;
    };
    const std::vector<Case> cases {
        { "no members", "hum_topline", "default", {}, R"({"id": 1, "type": "hum_topline", "conv": "main", "song": "demo_track"})" },
        { "persona after conv, members before song", "reject", "mentor \"x\"", { textMember ("reason", "too busy") },
          R"({"id": 1, "type": "reject", "conv": "main", "persona": "mentor \"x\"", "reason": "too busy", "song": "demo_track"})" },
        { "members in their order", "audio_to_midi", "default", { textMember ("track", "bass"), textMember ("mode", "lossless") },
          R"({"id": 1, "type": "audio_to_midi", "conv": "main", "track": "bass", "mode": "lossless", "song": "demo_track"})" },
        { "a text with quotes, controls and non-ASCII", "pick_variant", "default",
          { textMember ("label", juce::String::fromUTF8 ("say \"hi\"\\ \t\n caf\xc3\xa9")) },
          juce::String::fromUTF8 (R"({"id": 1, "type": "pick_variant", "conv": "main", "label": "say \"hi\"\\ \t\n caf\u00e9", "song": "demo_track"})") },
        { "JSON values as they are", "verb", "default",
          { textMember ("verb", "keep_jam"), { "args", R"({"take": "jam_1", "n": [1, 2.5, true]})" } },
          R"({"id": 1, "type": "verb", "conv": "main", "verb": "keep_jam", "args": {"take": "jam_1", "n": [1, 2.5, true]}, "song": "demo_track"})" },
    };
    for (const auto& c : cases)
    {
        Rig r;
        r.writer->setPersona (c.persona);
        ASSERT_EQ (r.writer->writeRequest (c.type, c.body), RequestWriter::Outcome::written) << c.name;
        EXPECT_TRUE (juce::JSON::parse (r.request()).isObject()) << c.name << ": " << r.request();
        EXPECT_EQ (canonical (r.request()), canonical (c.expected)) << c.name;
        EXPECT_EQ (r.launches, 1) << c.name;
    }
}

// queuedVerdict() gives the full request text with its id already assigned, not just the verdict's
// type.
TEST (RequestWriter, AQueuedVerdictIsTheRequestItWillWrite)
{
    Rig r;
    r.writer->writeRequest ("hum_topline");
    r.writer->writeRequest ("reject", RequestBody { textMember ("reason", "too busy") });
    // the first request's file still stands, so the verdict waits, with the next id
    EXPECT_EQ (canonical (r.writer->queuedVerdict()),
               canonical (R"({"id": 2, "type": "reject", "conv": "main", "reason": "too busy", "song": "demo_track"})"));
    // Queueing the verdict launches nothing; the one launch belongs to the first request.
    EXPECT_EQ (r.launches, 1);
}

TEST (RequestWriter, LineFeedsBecomeCrLfAndNoTrailingLineEnd)
{
    Rig r;
    // The line feed sits inside the raw JSON of "bars", between two array elements. There it is
    // plain white space, so turning it into CR LF leaves the value intact.
    r.writer->writeRequest ("audio_to_midi", RequestBody { textMember ("track", "bass"), { "bars", "[1,\n  2]" } });
    juce::MemoryBlock mb;
    r.dir.getChildFile ("request.json").loadFileAsData (mb);
    auto bytes = mb.toString();
    EXPECT_TRUE (bytes.contains ("[1,\r\n  2]"));
    // First and last positions agree, so the file holds exactly one CR LF.
    EXPECT_EQ (bytes.indexOf ("\r\n"), bytes.lastIndexOf ("\r\n"));
    EXPECT_TRUE (bytes.endsWith ("}"));
    EXPECT_EQ (juce::JSON::parse (bytes).getProperty ("bars", {}).size(), 2);
}

TEST (RequestWriter, NoLaunchInSnapshotOrNoSidecarRuns)
{
    // With autoLaunch off, the request is still handed to the writer as usual, but no producer is
    // started for it.
    Rig r (false);
    r.writer->writeRequest ("prompt");
    EXPECT_EQ (r.launches, 0);
    EXPECT_FALSE (r.writer->sidecarLaunched());
}

TEST (RequestWriter, VerdictQueueWaitsForTheProducerAndRefusesOtherAsks)
{
    Rig r;
    r.writer->writeRequest ("prompt", RequestBody { textMember ("text", "add bass") });
    auto first = r.request();
    // Ids run on through all three calls: the prompt is 1, this accept is 2, and the refused
    // prompt below uses up 3.
    EXPECT_EQ (r.writer->writeRequest ("accept"), RequestWriter::Outcome::queued);
    EXPECT_EQ (r.statuses.getReference (r.statuses.size() - 1), "agent is mid-run - your accept is queued (the take is safe)");
    EXPECT_EQ (r.request(), first);
    // a prompt while the verdict waits is dropped, yet uses an id
    EXPECT_EQ (r.writer->writeRequest ("prompt", RequestBody { textMember ("text", "louder") }), RequestWriter::Outcome::refused);
    EXPECT_EQ (r.statuses.getReference (r.statuses.size() - 1), "hold on - your verdict is still queued (the agent is mid-run)");
    EXPECT_EQ (r.writer->lastId(), 3);
    // runLater() takes the list before running it, so a retry that asks again lands in a fresh
    // list. One entry afterwards means the verdict is still waiting and has a single retry
    // outstanding.
    r.runLater(); // still mid-run: tries again
    ASSERT_EQ (r.pending.size(), 1u);
    r.dir.getChildFile ("request.json").deleteFile(); // the producer claims the prompt
    r.runLater();
    // The verdict goes out with id 2, the one it got when it was queued, although lastId() has
    // moved on to 3.
    EXPECT_TRUE (r.request().startsWith ("{\"id\": 2, \"type\": \"accept\""));
    EXPECT_EQ (r.statuses.getReference (r.statuses.size() - 1), "verdict sent to the agent");
    EXPECT_TRUE (r.writer->queuedVerdict().isEmpty());
}

TEST (RequestWriter, AnUnclaimedVerdictIsNeverOverwritten)
{
    Rig r;
    // With no request in the way, the verdict is written straight to request.json. It then blocks
    // a later prompt just as a queued one does, until the file is gone.
    r.writer->writeRequest ("accept");
    EXPECT_TRUE (r.writer->verdictStanding());
    EXPECT_EQ (r.writer->writeRequest ("prompt", RequestBody { textMember ("text", "x") }), RequestWriter::Outcome::refused);
    EXPECT_TRUE (r.request().contains ("\"accept\""));
    r.dir.getChildFile ("request.json").deleteFile();
    // verdictStanding() follows the file: once request.json is deleted, the same prompt that was
    // refused goes through.
    EXPECT_FALSE (r.writer->verdictStanding());
    EXPECT_EQ (r.writer->writeRequest ("prompt", RequestBody { textMember ("text", "x") }), RequestWriter::Outcome::written);
}

TEST (RequestWriter, AFailedWriteIsReported)
{
    Rig r;
    r.dir.deleteRecursively();
    // A plain file at the folder's path makes it impossible to create request.json under it, which
    // forces the write to fail.
    r.dir.replaceWithText ("a file where the folder should be");
    EXPECT_EQ (r.writer->writeRequest ("prompt"), RequestWriter::Outcome::failed);
    EXPECT_TRUE (r.statuses.getReference (r.statuses.size() - 1).startsWith ("could not hand the request to the agent"));
    r.dir.deleteFile();
}

TEST (RequestWriter, AQueuedVerdictSurvivesAFailedWrite)
{
    Rig r;
    r.writer->writeRequest ("prompt");
    r.writer->writeRequest ("accept");
    ASSERT_FALSE (r.writer->queuedVerdict().isEmpty());
    // Removing the folder also removes the unclaimed prompt, so the retry no longer has to wait.
    // It tries to write the verdict and fails on the plain file put in the folder's place.
    r.dir.deleteRecursively();
    r.dir.replaceWithText ("not a folder");
    r.runLater();
    EXPECT_TRUE (r.statuses.getReference (r.statuses.size() - 1).startsWith ("could not hand the verdict to the agent"));
    // A failed write must leave the verdict queued and ask for another retry, or the user's
    // decision would be lost. Once the folder is back, the next runLater() delivers it and empties
    // the queue.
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
    // Cancelling goes through a separate file named "cancel", so it doesn't depend on request.json
    // being free.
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
    // With zoom 0 the view ends at totalBeats, here 32. Otherwise zoom is pixels per beat, so the
    // 800 pixel canvas at zoom 50 shows 800 / 50 = 16 beats.
    c.zoom = 0; // the whole song
    EXPECT_EQ (buildContextJson (c), "{\"transport\": {\"playheadBeats\": 0.000, \"isPlaying\": false, \"viewStartBeat\": 0.00, "
                                     "\"viewEndBeat\": 32.00}, \"selections\": []}");
    c.hasEdit = true;
    c.playheadBeats = 12;
    c.zoom = 50; // 16 beats visible
    // Lanes are keyed by track index. Lane 3 is "pad", and its notes 5 and 1 come out sorted as
    // [1,5]; lane 1 is listed with no indices; lane 9 has no track name and is left out.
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
    // Notes selected in the roll take the place of the lane selections: the list now opens with
    // "keys" and goes straight on to the time range.
    c.rollTrack = 2;
    c.rollSelection = { 4, 2 };
    // A pin is "kind|id". Both track pins share one "tracks" entry and keep the order they were
    // pinned in, so "pad" comes before "kick" although the track list has them the other way
    // round.
    c.pins = { "groove|swing16", "track|pad", "track|kick", "colour|x" };
    EXPECT_TRUE (buildContextJson (c).contains ("[{\"type\": \"notes\", \"track\": \"keys\", \"indices\": [2,4]}, {\"type\": \"timeRange\""));
    EXPECT_TRUE (buildContextJson (c).contains ("{\"type\": \"library\", \"section\": \"GROOVES\", \"id\": \"swing16\"}, "
                                                "{\"type\": \"tracks\", \"names\": [\"pad\", \"kick\"]}"));
}

TEST (AskContext, AskMembers)
{
    // The members as the producer reads them: the request's own envelope
    // (id, type, conv, song) is left out.
    Rig r;
    // requestText builds the request without writing a file, so the rows can share one rig. Taking
    // the envelope out leaves the members in their order, which the comparison still checks.
    const auto members = [&r] (const RequestBody& body)
    {
        auto v = juce::JSON::parse (r.writer->requestText (1, "prompt", body));
        if (auto* o = v.getDynamicObject())
            for (auto key : { "id", "type", "conv", "song" })
                o->removeProperty (key);
        return juce::JSON::toString (v, true);
    };
    AskContext ctx;
    ctx.totalBeats = 8;
    const auto ctxJson = R"({"transport": {"playheadBeats": 0.000, "isPlaying": false, "viewStartBeat": 0.00, "viewEndBeat": 8.00}, "selections": []})";
    // Fills in each optional part, so the expected text also fixes the order of the members;
    // `plain` has just a text and the context, and shows that unset parts leave no key behind.
    PromptAsk full;
    full.text = "say \"hi\"\n";
    full.modelId = "claude-fable-5";
    full.genre = "house";
    full.genreSource = "user";
    full.revise = full.seedSkeleton = true;
    full.context = ctx;
    PromptAsk plain;
    plain.text = "go";
    plain.context = ctx;

    struct Case
    {
        const char* name;
        RequestBody body;
        juce::String expected;
    };
    // "max" effort accompanies the fable model here but not the other one. A genre with an empty
    // source is reported as the agent's, and an empty genre drops both members even when a source
    // is given.
    const std::vector<Case> cases {
        { "max-effort model", modelMembers ("claude-fable-5"), R"({"model": "claude-fable-5", "effort": "max"})" },
        { "other model", modelMembers ("codex:gpt-5.5"), R"({"model": "codex:gpt-5.5"})" },
        { "default model", modelMembers (""), "{}" },
        { "genre the user picked", genreMembers ("house", "user"), R"({"genre_pref": "house", "genre_src": "user"})" },
        { "genre the producer picked", genreMembers ("house", ""), R"({"genre_pref": "house", "genre_src": "agent"})" },
        { "no genre", genreMembers ("", "user"), "{}" },
        { "loop from a region", loopMembers ("x", true, 2, 4.5), R"({"text": "x", "seedBars": [2.00, 4.50], "bars": 2, "count": 4})" },
        { "loop without a region", loopMembers ("x", false, 2, 4), R"({"text": "x", "bars": 2, "count": 4})" },
        { "context", { contextMember (ctx) }, juce::String (R"({"context": )") + ctxJson + "}" },
        { "every prompt member in order", promptMembers (full),
          juce::String (R"({"context": )") + ctxJson
              + R"(, "model": "claude-fable-5", "effort": "max", "seed_skeleton": true, "genre_pref": "house", "genre_src": "user", "revise": true, "text": "say \"hi\"\n"})" },
        { "a plain prompt", promptMembers (plain), juce::String (R"({"context": )") + ctxJson + R"(, "text": "go"})" },
        { "a loop-lab ask", loopRequestMembers (full, "moody", true, 1, 3),
          juce::String (R"({"context": )") + ctxJson
              + R"(, "model": "claude-fable-5", "effort": "max", "text": "moody", "seedBars": [1.00, 3.00], "bars": 2, "count": 4})" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (members (c.body), canonical (c.expected)) << c.name;

    // Constraints are joined with "; " and put after the text as one sentence; with none chosen,
    // the text goes out unchanged. In the loop-lab row above, "moody" replaces the ask's own text,
    // and its genre, skeleton and revise settings are not sent.
    EXPECT_EQ (loopLabText ("go", { "denser", "drums only" }),
               "go. HARD CONSTRAINTS: denser; drums only (every variation must respect these).");
    EXPECT_EQ (loopLabText ("go", {}), "go");
}
