// The energy curve and chord vote jobs against stand-in tools: result lines,
// generations, the attempt limit, songs that declare chords, and song
// switches while a tool runs.

#include "ToolStandIn.h"

#include "live/RulerJobs.h"

using namespace veskdaw;
using namespace veskdaw::testing;

namespace
{
// The hooks stand in for the ruler: energy and runs are what it would show, and the tests both
// seed them and read them back. As the jobs ask for their polls through sched, a test can act
// between the start of a tool and its result.
struct RulerFixture : ::testing::Test
{
    StandInRoot root;
    Scheduler sched;
    HostLog log;
    Song song;
    std::vector<float> energy;
    std::vector<ChordRun> runs;
    int energySets = 0, chordSets = 0, repaints = 0;
    std::unique_ptr<RulerJobs> jobs;

    void SetUp() override
    {
        sched.pauseMs = 5;
        log.songFile = root.song ("demo");
        RulerJobs::Hooks k;
        k.setEnergy = [this] (std::vector<float> e) { energy = std::move (e); ++energySets; };
        // Answers from runs itself, so a test makes the song "have chords" simply by filling runs.
        k.hasChordRuns = [this] { return ! runs.empty(); };
        k.setChordRuns = [this] (std::vector<ChordRun> r) { runs = std::move (r); ++chordSets; };
        k.song = [this] { return &song; };
        k.repaintRuler = [this] { ++repaints; };
        jobs = std::make_unique<RulerJobs> (log.make (sched, root), k);
    }
    void TearDown() override
    {
        // The queued polls go before the jobs object they may refer to.
        sched.calls.clear();
        jobs.reset();
    }
    // Writes the runs as "beat:symbol" pairs, so one string comparison covers their number, order
    // and content.
    juce::String runsText() const
    {
        juce::StringArray t;
        for (auto& r : runs)
            t.add (juce::String (r.beat) + ":" + r.symbol);
        return t.joinIntoString (" ");
    }
};

using EnergyJob = RulerFixture;
using ChordJob = RulerFixture;

TEST_F (EnergyJob, EveryEnergyLineAddsToTheCurve)
{
    // Only the first and last ENERGY_JSON lines count. The array and the plain text are not JSON
    // objects, and the lower-case prefix does not match. "x" is skipped, so the curve is 0.1, 0.5,
    // 1 and then 0.7.
    root.tool ("energy_curve.py", "echo 'rendering'\n"
                                  "echo 'ENERGY_JSON {\"curve\": [0.1, 0.5, \"x\", 1]}'\n"
                                  "echo 'ENERGY_JSON [7, 8]'\n"
                                  "echo 'ENERGY_JSON not json'\n"
                                  "echo 'energy_json {\"curve\": [3]}'\n"
                                  "echo 'ENERGY_JSON {\"curve\": [0.7]}'\n");
    // An old curve, there to be seen disappearing when the job starts.
    energy = { 9.0f };
    jobs->refreshEnergy ({});
    EXPECT_TRUE (energy.empty());   // emptied at once
    ASSERT_TRUE (sched.run());
    // An empty name stands for the current song.
    EXPECT_EQ (root.argsOf ("energy_curve.py").joinIntoString ("|"), "--|demo");
    EXPECT_EQ (energy, (std::vector<float> { 0.1f, 0.5f, 1.0f, 0.7f }));
    EXPECT_EQ (sched.delays.front(), 150);

    // A named song is measured by that name.
    jobs->refreshEnergy ("named");
    ASSERT_TRUE (sched.run());
    EXPECT_EQ (root.argsOf ("energy_curve.py").joinIntoString ("|"), "--|named");
}

TEST_F (EnergyJob, NoSongOnlyRepaintsAndNoInterpreterLeavesTheCurveEmpty)
{
    log.songName = {};
    energy = { 1.0f };
    jobs->refreshEnergy ({});
    EXPECT_TRUE (energy.empty());
    EXPECT_EQ (repaints, 1);
    EXPECT_TRUE (sched.calls.empty());
    // The generation counts started tools, so a call without a song leaves it alone.
    EXPECT_EQ (jobs->energyGen(), 0);

    // No hook is set, and the failed start must neither need one nor count as a generation.
    RulerJobs::Hooks k;
    log.interpreter = "/nonexistent/python3";
    log.songName = "demo";
    RulerJobs broken (log.make (sched, root), k);
    broken.refreshEnergy ({});
    EXPECT_TRUE (sched.calls.empty());
    EXPECT_EQ (broken.energyGen(), 0);
}

TEST_F (EnergyJob, ANewerStartSilencesTheOlderPolls)
{
    // The script takes the song name from its last argument and is slow only for "first", so the
    // older run would deliver 0.1 after the newer one if its polls were still heeded.
    root.tool ("energy_curve.py", "for a in \"$@\"; do n=\"$a\"; done\n"
                                  "if [ \"$n\" = first ]; then sleep 0.3; echo 'ENERGY_JSON {\"curve\": [0.1]}';"
                                  " else echo 'ENERGY_JSON {\"curve\": [0.9]}'; fi\n");
    jobs->refreshEnergy ("first");
    jobs->refreshEnergy ("second");
    EXPECT_EQ (jobs->energyGen(), 2);
    ASSERT_TRUE (sched.run());
    EXPECT_EQ (energy, std::vector<float> { 0.9f });
    EXPECT_EQ (energySets, 3);   // emptied twice, filled once
}

TEST_F (EnergyJob, ToolStillRunningAfterAttempt80IsKilled)
{
    const auto marker = root.root.getChildFile ("finished");
    root.tool ("energy_curve.py", "sleep 20\ntouch '" + marker.getFullPathName() + "'\necho 'ENERGY_JSON {\"curve\": [1]}'\n");
    sched.pauseMs = 1;
    jobs->refreshEnergy ({});
    ASSERT_TRUE (sched.run());
    EXPECT_EQ (sched.delays.size(), 82u);   // the start's poll and attempts 1..81
    EXPECT_FALSE (jobs->energyRunning());
    // The tool prints its line only after the sleep, so a killed run leaves the curve as the start
    // left it: empty.
    EXPECT_TRUE (energy.empty());
}

TEST_F (EnergyJob, ResultForASongNoLongerShownIsDropped)
{
    root.tool ("energy_curve.py", "sleep 0.1\necho 'ENERGY_JSON {\"curve\": [0.4]}'\n");
    jobs->refreshEnergy ({});
    // Only the file changes, not the name; that is enough for the result to be dropped.
    log.songFile = root.song ("other");
    ASSERT_TRUE (sched.run());
    EXPECT_TRUE (energy.empty());
}

// Two equal chords in neighbouring bars, which must come out as one run.
const char* amAmF = "echo 'CHORDS_JSON {\"chords\": [{\"chord\": \"Am\", \"bar\": 1}, {\"chord\": \"Am\", \"bar\": 2},"
                    " {\"chord\": \"F\", \"bar\": 3}]}'\n";

TEST_F (ChordJob, VoteBecomesChordRunsThroughTheMeterMap)
{
    // The extra first line must lose against the second; unlike energy lines, chord lines do not
    // add up.
    root.tool ("chordvote.py", juce::String ("echo 'CHORDS_JSON {\"chords\": [{\"chord\": \"C\", \"bar\": 1}]}'\n") + amAmF);
    jobs->refreshChords();
    ASSERT_TRUE (sched.run());
    EXPECT_EQ (root.argsOf ("chordvote.py").joinIntoString ("|"), "--all|--|demo");
    // The last line wins; Am Am F in 4/4: two runs.
    EXPECT_EQ (runsText(), "0:Am 8:F");

    // In 3/4 bar 3 starts at beat 6; a chord without a bar sits at bar 1,
    // an empty chord is skipped.
    runs.clear();
    // Three beats a bar from beat 0: bar 3 starts at (3 - 1) * 3 = 6, where 4/4 would give 8.
    song.meterMap.push_back ({ 0.0, 3, 4 });
    root.tool ("chordvote.py", "echo 'CHORDS_JSON {\"chords\": [{\"chord\": \"G\"}, {\"chord\": \"\", \"bar\": 2},"
                               " {\"chord\": \"D7\", \"bar\": 3}]}'\n");
    // This vote starts only because runs was cleared; the result of the first one would have
    // stopped it.
    jobs->refreshChords();
    ASSERT_TRUE (sched.run());
    EXPECT_EQ (runsText(), "0:G 6:D7");
}

TEST_F (ChordJob, ASongWithChordsNeverStartsTheVote)
{
    runs = { { 0.0, "C" } };
    root.tool ("chordvote.py", amAmF);
    jobs->refreshChords();
    EXPECT_TRUE (sched.calls.empty());
    EXPECT_FALSE (root.argsFile ("chordvote.py").exists());
    EXPECT_EQ (runsText(), "0:C");
}

TEST_F (ChordJob, ChordsTheRulerGotMeanwhileWin)
{
    root.tool ("chordvote.py", juce::String ("sleep 0.1\n") + amAmF);
    jobs->refreshChords();
    // The ruler gets chords after the start, so asking hasChordRuns once at the beginning is not
    // enough; it has to be asked again before the result is set.
    runs = { { 0.0, "Em" } };
    ASSERT_TRUE (sched.run());
    EXPECT_EQ (runsText(), "0:Em");
    EXPECT_EQ (chordSets, 0);
}

TEST_F (ChordJob, OutputIsCollectedWhileTheToolRunsAndLimitsHold)
{
    // The answer comes before a pause; it is kept across polls.
    root.tool ("chordvote.py", juce::String (amAmF) + "sleep 0.2\necho 'bye'\n");
    jobs->refreshChords();
    ASSERT_TRUE (sched.run());
    EXPECT_EQ (runsText(), "0:Am 8:F");

    // No answer line: nothing changes; a tool past attempt 81 is killed.
    runs.clear();
    root.tool ("chordvote.py", "echo 'no chords today'\n");
    jobs->refreshChords();
    ASSERT_TRUE (sched.run());
    // Still the one call from the first part: output without an answer line does not set an empty
    // list.
    EXPECT_EQ (chordSets, 1);
    root.tool ("chordvote.py", "sleep 20\n" + juce::String (amAmF));
    sched.pauseMs = 1;
    // Leaves just the delays of the next run for the count below.
    sched.delays.clear();
    jobs->refreshChords();
    ASSERT_TRUE (sched.run());
    EXPECT_EQ (sched.delays.size(), 82u);
    EXPECT_FALSE (jobs->chordsRunning());
    EXPECT_TRUE (runs.empty());
}

TEST (ToolRunOutput, CapAndSplitCharacters)
{
    StandInRoot root;
    ToolRun run;
    // 100 KiB of output against a 10 KiB cap: the rest is read and dropped.
    ASSERT_TRUE (run.start ({ "/bin/sh", "-c", "head -c 102400 /dev/zero | tr '\\0' x" }, 5000, 10240));
    // pump() does the reading, so the loop has to go on past the cap: a child whose output is no
    // longer drained would block and never end.
    while (run.pump() == ToolRun::State::running)
        juce::Thread::sleep (5);
    EXPECT_EQ (run.state(), ToolRun::State::ended);
    EXPECT_TRUE (run.overflowed());
    // The output is plain ASCII, so characters and bytes are the same number here.
    EXPECT_EQ (run.output().length(), 10240);

    // A character written in two halves is handed over whole.
    ASSERT_TRUE (run.start ({ "/bin/sh", "-c", "printf 'a\\303'; sleep 0.3; printf '\\251b'" }, 5000));
    juce::String got;
    while (run.pump() == ToolRun::State::running)
    {
        // After the first half the buffer ends in 0xC3, which opens a two-byte character with one
        // byte present. takeNew() hands over "a" and keeps that byte back until 0xA9 has arrived.
        got << run.takeNew();
        juce::Thread::sleep (5);
    }
    // The pump that sees the end also reads the last bytes, and the loop stops before taking them.
    got << run.takeNew();
    // The literal is split before "b" because the hex escape would otherwise take it as a further
    // digit.
    EXPECT_EQ (got, juce::String (juce::CharPointer_UTF8 ("a\xc3\xa9" "b")));
    // The second start() has reset the flag the first run set.
    EXPECT_FALSE (run.overflowed());
}

} // namespace
