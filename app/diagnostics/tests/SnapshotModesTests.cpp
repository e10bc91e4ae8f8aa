// The mode table: which switch wins, after which delay its mode starts, and
// that a chosen mode (and only it) runs on the message loop.

#include "FakeHost.h"
#include "diagnostics/SnapshotModes.h"

#include <commands/SyncRigs.h>

#include <cstdlib>

using namespace veskdaw;
using namespace veskdaw::testing;

TEST (SnapshotModeTable, FirstSetSwitchWinsWithItsDelay)
{
    struct Case
    {
        // The map sorts by name, so the order written here has no influence on which switch wins;
        // only the row number decides.
        std::map<juce::String, juce::String> env;
        int row;
        int delayMs;
        juce::String value;
    };
    // With VESKDAW_HOTPLUG_E2E and VESKDAW_HANDSTEST both set, rows 1 and 2 compete: row 1 wins
    // with its delay of 0 and its own value "3". Row 22 is the default, taken with an empty value
    // when no switch is set.
    const Case cases[] = {
        { {}, 22, 1800, "" },
        { { { "VESKDAW_HANDSTEST", "fx" }, { "VESKDAW_SNAP_ERRORS", "1" } }, 2, 1800, "fx" },
        { { { "VESKDAW_KEYTEST", "kt" }, { "VESKDAW_SNAP_ERRORS", "" } }, 3, 1800, "kt" },
        { { { "VESKDAW_SNAP_ERRORS", "" } }, 6, 700, "" }, // an empty value counts as set
        { { { "VESKDAW_SNAP_FOCUSRING", "" }, { "VESKDAW_A11Y_CENSUS", "" } }, 5, 900, "" },
        { { { "VESKDAW_SNAP_FOCUSRING", "yes" }, { "VESKDAW_PERF_PAINT", "9" } }, 8, 700, "yes" },
        { { { "VESKDAW_PERF_PAINT", "1000" } }, 21, 2500, "1000" },
        { { { "VESKDAW_SNAP_GHOST", "reject" }, { "VESKDAW_SNAP_GHOSTRESIZE", "" } }, 19, 1800, "reject" },
        { { { "VESKDAW_HOTPLUG_E2E", "3" }, { "VESKDAW_HANDSTEST", "fx" } }, 1, 0, "3" },
        { { { "VESKDAW_SNAP_PLAYBENCH", "0" }, { "VESKDAW_SNAP_LINK", "drive:120" } }, 12, 2500, "0" },
        // Parameters of the default run are no switches.
        { { { "VESKDAW_SNAP_ONLY", "main" }, { "VESKDAW_SNAP_STAGE_MS", "200" } }, 22, 1800, "" },
        // Switches are case-sensitive names.
        { { { "veskdaw_snap_errors", "" } }, 22, 1800, "" },
    };
    const auto table = standardSnapshotModes();
    for (auto& c : cases)
    {
        // The lookup is built from the case's map, so variables set in the shell that runs the
        // tests do not change the result.
        const auto choice = table.choose (environmentOf (c.env));
        // Stops the test on a null mode, because the next lines read through the pointer.
        ASSERT_NE (choice.mode, nullptr);
        EXPECT_EQ (choice.mode->row, c.row) << "first switch: " << c.env.begin()->first;
        EXPECT_EQ (choice.mode->delayMs, c.delayMs) << "row " << c.row;
        EXPECT_EQ (choice.value, c.value) << "row " << c.row;
    }
}

TEST (SnapshotModeTable, RowsKeepTheirOrderAndALaterModeReplacesItsRow)
{
    SnapshotModeTable table;
    int ran = 0;
    // Each mode made here only writes its number into ran, so ran tells which function was called
    // last. The number is copied because the parameter is gone once mark returns.
    auto mark = [&ran] (int n) { return [&ran, n] (const SnapshotContext&, const juce::String&, const Environment&) { ran = n; }; };
    // An empty variable name makes this the default row. It is set first although its number is
    // the highest, so the order of the set calls cannot pass for the order of the rows.
    table.set ({ 22, {}, 1800, mark (22) });
    table.set ({ 9, "B", 700, mark (9) });
    table.set ({ 3, "A", 1800, mark (3) });
    // Row 9 is set a second time, with another delay and function. It replaces the first, which
    // leaves three rows out of four calls.
    table.set ({ 9, "B", 650, mark (90) });

    ASSERT_EQ (table.rows().size(), 3u);
    EXPECT_EQ (table.rows()[0].row, 3);
    EXPECT_EQ (table.rows()[2].row, 22);

    const auto both = table.choose (environmentOf ({ { "A", "" }, { "B", "" } }));
    EXPECT_EQ (both.mode->row, 3) << "a row set later but numbered earlier still wins";
    const auto b = table.choose (environmentOf ({ { "B", "" } }));
    EXPECT_EQ (b.mode->delayMs, 650);
    // Calls the stored function directly: 90 proves that the function was replaced along with the
    // delay, as the old one would leave 9.
    b.mode->run ({}, {}, environmentOf ({}));
    EXPECT_EQ (ran, 90);

    // Without a default row, choose returns a null mode when no switch is set, so a caller has to
    // test the pointer before using it.
    SnapshotModeTable noDefault;
    noDefault.set ({ 1, "A", 0, mark (1) });
    EXPECT_EQ (noDefault.choose (environmentOf ({})).mode, nullptr);
}

TEST (SnapshotEnvironment, AnEmptyValueIsSetAndAnUnsetVariableIsNot)
{
    // The lookup is made before the variable is set, and still sees each later change: it reads
    // the process environment at the call instead of keeping a copy.
    const auto env = processEnvironment();
    ::setenv ("VESKDAW_TEST_SNAP_PROBE", "", 1);
    // A set but empty variable is an optional holding an empty string, not an empty optional. The
    // table relies on this, as a switch may be set without a value.
    EXPECT_EQ (env ("VESKDAW_TEST_SNAP_PROBE"), std::optional<juce::String> (juce::String()));
    ::setenv ("VESKDAW_TEST_SNAP_PROBE", "x y", 1);
    EXPECT_EQ (env ("VESKDAW_TEST_SNAP_PROBE"), std::optional<juce::String> ("x y"));
    ::unsetenv ("VESKDAW_TEST_SNAP_PROBE");
    EXPECT_FALSE (env ("VESKDAW_TEST_SNAP_PROBE").has_value());
}

class SnapshotDispatch : public GuiTest
{
};

TEST_F (SnapshotDispatch, OnlyTheChosenModeRunsAfterItsDelay)
{
    SnapshotModeTable table;
    juce::StringArray ran;
    juce::uint32 ranAt = 0;
    // The inner function copies name, since the parameter dies when record returns. It refers to
    // ran and ranAt, which live until the end of the test and so outlast the scheduled call.
    auto record = [&] (juce::String name)
    {
        return [&, name] (const SnapshotContext&, const juce::String& value, const Environment& env)
        {
            // The entry also holds ONLY from the environment, to show that the mode gets the same
            // lookup it was chosen with, and not just its value.
            ran.add (name + "=" + value + " only=" + env ("ONLY").value_or ("-"));
            ranAt = juce::Time::getMillisecondCounter();
        };
    };
    table.set ({ 1, "FIRST", 300, record ("first") });
    table.set ({ 2, "SECOND", 10, record ("second") });
    table.set ({ 3, {}, 10, record ("default") });

    FakeHost host;
    Recorder rec;
    const auto start = juce::Time::getMillisecondCounter();
    // Schedule returns the choice at once and leaves the run to the message loop, so the row can
    // be checked before the mode has run.
    const auto choice = table.schedule (rec.context (&host, folder),
                                        environmentOf ({ { "FIRST", "v" }, { "SECOND", "" }, { "ONLY", "main" } }));
    EXPECT_EQ (choice.mode->row, 1);
    EXPECT_TRUE (ran.isEmpty()) << "the mode waits for the message loop";
    ASSERT_TRUE (runLoopUntil ([&] { return ! ran.isEmpty(); }));
    // Ten milliseconds less than the delay of 300 are accepted, for timer rounding. Both readings
    // are unsigned, so the difference stays right if the counter wraps between them.
    EXPECT_GE (ranAt - start, 290u);
    // This condition is never true, so the loop simply turns for 100 ms more. A second or default
    // mode scheduled by mistake, with its delay of 10 ms, would show up in ran by then.
    runLoopUntil ([] { return false; }, 100);
    EXPECT_EQ (ran.joinIntoString ("|"), "first=v only=main");
}

TEST_F (SnapshotDispatch, EveryRowOfTheTableHasItsMode)
{
    const auto table = standardSnapshotModes();
    for (auto& row : table.rows())
        EXPECT_TRUE (row.run != nullptr) << row.variable;
    // An earlier row wins over paint timing, whose own switch runs it.
    EXPECT_EQ (table.choose (environmentOf ({ { "VESKDAW_PERF_PAINT", "" }, { "VESKDAW_SNAP_ERRORS", "" } })).mode->row, 6);
    const auto paint = table.choose (environmentOf ({ { "VESKDAW_PERF_PAINT", "" } }));
    EXPECT_EQ (paint.mode->row, 21);
    EXPECT_EQ (paint.mode->delayMs, 2500);

    FakeHost host;
    Recorder rec;
    // Runs the mode directly, without its delay of 2,500 ms. The "7" is the value the switch would
    // have had, and it comes back as n=7 at the end of the fourth line.
    paint.mode->run (rec.context (&host, folder), "7", environmentOf ({}));
    ASSERT_TRUE (runLoopUntil ([&] { return rec.quits == 1; }, 3000));
    EXPECT_TRUE (rec.err.isEmpty()) << rec.err.joinIntoString ("\n");
    ASSERT_EQ (rec.out.size(), 4) << rec.out.joinIntoString ("\n");
    EXPECT_TRUE (rec.out[3].startsWith ("PERF paint view=arrange+ghost mean=")) << rec.out[3];
    EXPECT_TRUE (rec.out[3].endsWith ("ms n=7")) << rec.out[3];
}

TEST_F (SnapshotDispatch, HotplugHoldPrintsItsLineThenQuitsAfterTheHold)
{
    struct Case { const char* value; int hold; };
    // The value is in seconds and the hold is kept between 2,000 and 120,000 ms: "30" gives
    // 30,000, "500" gives 120,000, and text that is no number gives the lower bound. The last
    // value does not fit 32 bits and must still end at the upper bound, not wrap to a small or
    // negative hold.
    for (auto c : { Case { "0", 2000 }, Case { "1", 2000 }, Case { "2", 2000 }, Case { "abc", 2000 }, Case { "", 2000 },
                    Case { "-5", 2000 }, Case { "30", 30000 }, Case { "120", 120000 }, Case { "500", 120000 },
                    Case { "99999999999", 120000 } })
        EXPECT_EQ (hotplugHoldMs (c.value), c.hold) << c.value;

    FakeHost host;
    Recorder rec;
    const auto start = juce::Time::getMillisecondCounter();
    runHotplugHold (rec.context (&host, folder), "1");
    // The line is out when the call returns, while the quit waits for the loop. A script reading
    // the output can therefore act during the hold.
    ASSERT_EQ (rec.out.size(), 1);
    EXPECT_EQ (rec.out[0], "HOTPLUG_ARMED hold_ms=2000");
    EXPECT_EQ (rec.quits, 0);
    ASSERT_TRUE (runLoopUntil ([&] { return rec.quits == 1; }));
    EXPECT_GE (juce::Time::getMillisecondCounter() - start, 1990u);
}

TEST_F (SnapshotDispatch, KeyTestRunsOnTheHostThenQuits)
{
    FakeHost host;
    Recorder rec;
    // The host's test runs inside this call; only the quit is left to the message loop.
    runKeyboardSelfTest (rec.context (&host, folder), folder.getFullPathName());
    EXPECT_EQ (host.keyTestFolders, juce::StringArray { folder.getFullPathName() });
    EXPECT_EQ (rec.quits, 0);
    ASSERT_TRUE (runLoopUntil ([&] { return rec.quits == 1; }));

    runHandsSelfTest (rec.context (&host, folder), folder.getFullPathName());
    EXPECT_EQ (host.handsTestFolders, juce::StringArray { folder.getFullPathName() });
    // The recorder is shared with the key test above, so this quit is the second one.
    ASSERT_TRUE (runLoopUntil ([&] { return rec.quits == 2; }));
}

TEST_F (SnapshotDispatch, PlayBenchPlaysForItsSecondsThenStopsAndQuits)
{
    struct Case { const char* value; int seconds; };
    // Seconds are kept between 5 and 120: "12" passes, "3" and "abc" become 5, and "600" becomes
    // 120.
    for (auto c : { Case { "0", 5 }, Case { "3", 5 }, Case { "abc", 5 }, Case { "12", 12 }, Case { "600", 120 } })
        EXPECT_EQ (playBenchSeconds (c.value), c.seconds) << c.value;

    FakeHost host;
    Recorder rec;
    const auto start = juce::Time::getMillisecondCounter();
    // The ghost switch is set to an empty value, which counts as on. The state goes to the host as
    // the text after "play:".
    runPlayBench (rec.context (&host, folder), "5",
                  environmentOf ({ { "VESKDAW_PLAYBENCH_STATE", "roll" }, { "VESKDAW_PLAYBENCH_GHOST", "" } }));
    EXPECT_EQ (host.benchCalls, juce::StringArray { "play:roll" }) << "the view state reaches the window";
    ASSERT_TRUE (runLoopUntil ([&] { return rec.quits == 1; }, 8000));
    EXPECT_EQ (host.benchCalls, (juce::StringArray { "play:roll", "stop" }));
    EXPECT_EQ (host.rigCalls, (juce::StringArray { "play", "ghost:1", "stop" })) << "the ghost frame streams while it plays";
    // At least 390 ms pass beyond the five seconds of play before the quit, so the bench takes
    // longer than its value says.
    EXPECT_GE (juce::Time::getMillisecondCounter() - start, 5390u);
    EXPECT_TRUE (rec.err.isEmpty()) << rec.err.joinIntoString ("\n");

    // Without the ghost switch no stage runs.
    FakeHost plain;
    Recorder quiet;
    runPlayBench (quiet.context (&plain, folder), "0", environmentOf ({}));
    ASSERT_TRUE (runLoopUntil ([&] { return quiet.quits == 1; }, 8000));
    EXPECT_EQ (plain.rigCalls, (juce::StringArray { "play", "stop" }));
    EXPECT_EQ (plain.benchCalls[0], "play:");
}

TEST_F (SnapshotDispatch, GhostRunPlaysItsStageListWithACapturePerStageThenQuits)
{
    struct Case { const char* value; std::vector<int> stages; };
    // An empty value and "1" give the same list, in which stage 6 comes before stage 5. The reject
    // list visits stage 7 twice, so stages may repeat and need not rise.
    for (const auto& c : { Case { "", { 1, 2, 3, 4, 6, 5 } }, Case { "1", { 1, 2, 3, 4, 6, 5 } },
                           Case { "reject", { 1, 7, 8, 9, 7, 11, 10 } } })
        EXPECT_EQ (ghostStageList (c.value), c.stages) << c.value;
    struct Delay { std::optional<juce::String> value; int ms; };
    // An unset variable means 200 ms, but a set one is kept between 60 and 3,000: "61" passes, "x"
    // and an empty value become 60, and "5000" becomes 3,000.
    for (const auto& d : { Delay { std::nullopt, 200 }, Delay { "", 60 }, Delay { "0", 60 }, Delay { "10", 60 },
                           Delay { "61", 61 }, Delay { "x", 60 }, Delay { "5000", 3000 } })
        EXPECT_EQ (ghostStageDelayMs (d.value), d.ms) << d.value.value_or ("(unset)");

    FakeHost host;
    Recorder rec;
    runGhostStages (rec.context (&host, folder), "reject", environmentOf ({ { "VESKDAW_SNAP_STAGE_MS", "60" } }));
    ASSERT_TRUE (runLoopUntil ([&] { return rec.quits == 1; }, 4000));
    EXPECT_EQ (host.rigCalls, (juce::StringArray { "ghost:1", "ghost:7", "ghost:8", "ghost:9", "ghost:7", "ghost:11", "ghost:10" }));
    // Stage 7 runs twice and overwrites its picture; the roll view is only for stage 4.
    for (int n : { 1, 7, 8, 9, 11, 10 })
        EXPECT_TRUE (folder.getChildFile ("ghost_stage" + juce::String (n) + ".png").existsAsFile()) << n;
    EXPECT_FALSE (folder.getChildFile ("ghost_stage4.png").exists());
}

TEST_F (SnapshotDispatch, LinkRigTicksTwelveTimesWithItsValueThenQuits)
{
    FakeHost host;
    Recorder rec;
    runLinkRig (rec.context (&host, folder), "drive:128", 5);
    ASSERT_TRUE (runLoopUntil ([&] { return rec.quits > 0; }));
    // Link switched on once, Play pressed at tick 6 and again at tick 9; one line a tick.
    EXPECT_EQ (host.rigCalls, (juce::StringArray { "link on", "play", "stop" }));
    ASSERT_EQ (rec.out.size(), 12);
    EXPECT_EQ (rec.out[0], "[link] t0 peers=0 bpm=120.0 playing=0");
    EXPECT_EQ (rec.out[7], "[link] t7 peers=0 bpm=120.0 playing=1");
    EXPECT_EQ (rec.out[11], "[link] t11 peers=0 bpm=120.0 playing=0");
    // The loop above stops at the first quit; this makes sure there was exactly one.
    EXPECT_EQ (rec.quits, 1);
}

TEST_F (SnapshotDispatch, ClockRigWithNoMatchingOutputSaysSoThenQuits)
{
    FakeHost host;
    Recorder rec;
    runClockRig (rec.context (&host, folder), "loop", { 20, 20, 20 });
    EXPECT_TRUE (rec.out.isEmpty()); // the rescan prints nothing
    ASSERT_TRUE (runLoopUntil ([&] { return rec.quits > 0; }));
    // No engine: no output matches, and with no live Edit nothing rolls.
    EXPECT_EQ (rec.out, juce::StringArray { clockNoMatchLine ("loop") });
}

TEST_F (SnapshotDispatch, RecAudioRigArmsStopsThenQuits)
{
    FakeHost host;
    Recorder rec;
    runRecAudioRig (rec.context (&host, folder), 30);
    EXPECT_EQ (host.rigCalls, juce::StringArray { "rec arm" }); // at once
    ASSERT_TRUE (runLoopUntil ([&] { return rec.quits > 0; }));
    EXPECT_EQ (host.rigCalls, (juce::StringArray { "rec arm", "rec stop" }));
    EXPECT_EQ (rec.quits, 1);
}

TEST_F (SnapshotDispatch, PunchPlayRigProbesAtOnceThenQuits)
{
    FakeHost host;
    Recorder rec;
    runPunchPlayRig (rec.context (&host, folder));
    // The probe is called before the rig returns, so its entry is there without turning the loop;
    // only the quit is deferred.
    EXPECT_EQ (host.rigCalls, juce::StringArray { "punch" });
    ASSERT_TRUE (runLoopUntil ([&] { return rec.quits > 0; }));
    EXPECT_EQ (rec.quits, 1);
}
