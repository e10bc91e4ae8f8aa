#include "diagnostics/GhostRun.h"

#include <gtest/gtest.h>

using namespace veskdaw;

namespace
{
struct Host : GhostRunHost
{
    juce::File root = juce::File::createTempFile ("ghostrun");
    juce::StringArray presses;
    bool armed = false;

    Host()
    {
        root.getChildFile ("songs").createDirectory();
        root.getChildFile ("ipc").createDirectory();
        // Each file carries its own number, so a test can tell which one a stage used: after stage
        // 4 the take reads 3, which only demo.s3.json holds, while the song starts at 0.
        for (int n = 1; n <= 3; ++n)
            root.getChildFile ("songs/demo.s" + juce::String (n) + ".json").replaceWithText ("{\"stage\": " + juce::String (n) + "}");
        root.getChildFile ("songs/demo.json").replaceWithText ("{\"stage\": 0}");
    }
    ~Host() override { root.deleteRecursively(); }
    juce::File ghostSongsDir() const override { return root.getChildFile ("songs"); }
    juce::File ghostIpcDir() const override { return root.getChildFile ("ipc"); }
    juce::String ghostSongName() const override { return "demo"; }
    juce::File ghostSongFile() const override { return root.getChildFile ("songs/demo.json"); }
    juce::String ghostFirstTrack() const override { return "drums"; }
    void ghostPoll() override { presses.add ("poll"); }
    // The suffix t stands for takeTrack, so roll1 is track 1 without it and roll2t is track 2 with
    // it.
    void ghostOpenRoll (int track, bool takeTrack) override { presses.add ("roll" + juce::String (track) + (takeTrack ? "t" : "")); }
    void ghostCloseRoll() override { presses.add ("close"); }
    // Only logs: the song file's change from 0 to 3 and the removal of the take files come from
    // runGhostStage, not from this host.
    void ghostKeep() override { presses.add ("keep"); }
    // Arming here makes ghostPassArmed answer true from then on, which is why stage 10 adds
    // preset1 to the log but no second pass.
    void ghostPass() override { presses.add ("pass"); armed = true; }
    bool ghostPassArmed() const override { return armed; }
    void ghostPassNote (const juce::String& t) override { presses.add ("note:" + t); }
    void ghostPassPreset (int i) override { presses.add ("preset" + juce::String (i)); }
    void ghostChatPass() override { presses.add ("chatpass"); }
    juce::String ghostCensus (int stage) const override { return "stage=" + juce::String (stage); }
    juce::String ghostCardsLine (int stage) const override { return "[cards] " + juce::String (stage); }
    bool agent = false;
    bool ghostAgentMode() const override { return agent; }
    void ghostSetAgentMode (bool on) override
    {
        presses.add (on ? "agent:on" : "agent:off");
        agent = on;
    }

    // A missing file reads as empty text, so a comparison with expected JSON fails instead of
    // stopping the test.
    juce::String file (const char* name) const { return root.getChildFile (name).loadFileAsString(); }
};
} // namespace

TEST (GhostRun, StagesWriteTheProducersFilesAndPressInOrder)
{
    Host host;
    juce::StringArray out;
    auto print = [&] (const juce::String& l) { out.add (l); };

    runGhostStage (host, 1, false, print);
    EXPECT_EQ (host.file ("songs/_prop_demo.ghost.json"), "{\"stage\": 1}");
    // trim drops the last line end, which fromLines would otherwise count as an extra empty line.
    const auto events = juce::StringArray::fromLines (host.file ("ipc/events.jsonl").trim());
    ASSERT_EQ (events.size(), 3);
    EXPECT_TRUE (events[2].contains ("\"proposal_progress\"") && events[2].contains ("\"_prop_demo.ghost\""));
    const auto receipts = host.file ("ipc/receipts.jsonl");
    EXPECT_TRUE (receipts.contains ("\"track:drums:fx\""));
    EXPECT_EQ (out.joinIntoString ("|"), "[ghost-e2e] stage=1");

    runGhostStage (host, 4, false, print);
    EXPECT_EQ (host.file ("songs/_prop_demo.json"), "{\"stage\": 3}");
    // KEEP pressed twice (the second while the first is in flight), the take
    // becomes the song file, the take files go.
    runGhostStage (host, 5, true, print);
    EXPECT_EQ (host.file ("songs/demo.json"), "{\"stage\": 3}");
    EXPECT_FALSE (host.root.getChildFile ("songs/_prop_demo.json").exists());
    EXPECT_FALSE (host.root.getChildFile ("songs/_prop_demo.ghost.json").exists());
    EXPECT_TRUE (host.file ("ipc/events.jsonl").contains ("\"accepted\""));
    EXPECT_EQ (out[out.size() - 1], "[cards] 5");

    runGhostStage (host, 8, false, print);
    runGhostStage (host, 10, false, print); // already armed: no second PASS
    runGhostStage (host, 11, false, print);
    EXPECT_EQ (host.presses.joinIntoString (","),
               "poll,roll1,poll,close,keep,keep,poll,poll,pass,note:too bright, lost the groove,poll,preset1,poll,chatpass");
}

TEST (GhostRun, InAgentModeTheTakeStreamsInTheAgentViewUntilItIsFinished)
{
    auto print = [] (const juce::String&) {};
    for (const bool agentMode : { false, true })
    {
        Host host;
        for (int stage : { 1, 2, 3, 4, 6, 5 })
            runGhostStage (host, stage, false, print, agentMode);
        // On at the second stage before the poll reads it; off when the take
        // is finished and opens in the roll.
        EXPECT_EQ (host.presses.joinIntoString (","), agentMode ? "poll,agent:on,poll,poll,roll1,agent:off,poll,roll2t,poll,close,keep,keep,poll"
                                                                : "poll,poll,poll,roll1,poll,roll2t,poll,close,keep,keep,poll");
    }
    // Already on at stage 2 (the user's own agent view): nothing switched.
    Host host;
    // Set directly, not through ghostSetAgentMode, so the log holds only what the stage itself
    // presses.
    host.agent = true;
    runGhostStage (host, 2, false, print, true);
    EXPECT_EQ (host.presses.joinIntoString (","), "poll");
}

TEST (GhostRun, TheRequestCensusReadsTheLastRequestOrSaysThereIsNone)
{
    const auto dir = juce::File::createTempFile ("ghostreq");
    dir.createDirectory();
    const auto file = dir.getChildFile ("request.json");
    // A null text means no file. Text that isn't a JSON object gives the same census as no file. A
    // reason counts by being present, so an empty one still gives 1, and held_back counts its
    // entries, here 2.
    const struct { const char* text; const char* census; } cases[] = {
        { nullptr, " reqType=- reqReason=0 reqHeldBack=0" },
        { "not json", " reqType=- reqReason=0 reqHeldBack=0" },
        { "[1, 2]", " reqType=- reqReason=0 reqHeldBack=0" },
        { "{\"type\": \"prompt\"}", " reqType=prompt reqReason=0 reqHeldBack=0" },
        { "{\"type\": \"reject\", \"reason\": \"\", \"held_back\": [\"a\", \"b\"]}", " reqType=reject reqReason=1 reqHeldBack=2" },
    };
    for (const auto& c : cases)
    {
        // Starts each case without a file, so one with null text finds none, wherever it stands in
        // the table.
        file.deleteFile();
        if (c.text != nullptr)
            file.replaceWithText (c.text);
        EXPECT_EQ (ghostRequestCensus (dir), c.census) << (c.text != nullptr ? c.text : "no file");
    }
    dir.deleteRecursively();
}
