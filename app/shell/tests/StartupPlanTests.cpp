// Start-up as data: the snapshot folder from the command line, the
// window-less size, the profiler period and the play-bench count.

#include "shell/StartupPlan.h"

#include <gtest/gtest.h>

#include <cstdlib>

using veskdaw::StartupPlan;

// A quoted stretch stays in one token along with its quote marks, and a quote may open in the
// middle of a token. Callers therefore have to strip the quotes themselves when they want the bare
// text.
TEST (StartupPlan, TokensKeepQuotedTextTogether)
{
    // A run of spaces or a tab separates once, and blanks at either end give no token. The bar in
    // the joined text shows where each token ends.
    EXPECT_EQ (StartupPlan::tokens ("  a   \"b c\"\td  ").joinIntoString ("|"), "a|\"b c\"|d");
    EXPECT_EQ (StartupPlan::tokens ("--out=\"x y\" z").joinIntoString ("|"), "--out=\"x y\"|z");
    EXPECT_EQ (StartupPlan::tokens ("\"\"").size(), 1) << "an empty quoted argument is still a token";
    EXPECT_TRUE (StartupPlan::tokens (" \t ").isEmpty());
}

TEST (StartupPlan, SnapshotFolderFromTheCommandLine)
{
    // Relative folders resolve against this fixed folder, so the expected paths don't depend on
    // where the tests are started.
    const juce::File cwd ("/work/here");
    struct Case
    {
        const char* commandLine;
        juce::File expected;
    };
    // The switch must match a whole token in lower case. With nothing after it the folder is
    // ui_snap, and when it is repeated the first one wins. The quoted switch in the last row
    // doesn't match, because its token still carries the quotes.
    const Case cases[] = {
        { "", {} },
        { "--other value", {} },
        { "--snapshot", cwd.getChildFile ("ui_snap") },
        { "-x --snapshot", cwd.getChildFile ("ui_snap") },
        { "--snapshot shots", cwd.getChildFile ("shots") },
        { "--snapshot out/deep -v", cwd.getChildFile ("out/deep") },
        { "--snapshot /abs/snaps", juce::File ("/abs/snaps") },
        { "--snapshot \"/abs/my snaps\"", juce::File ("/abs/my snaps") },
        { "--snapshot \"my snaps\" more", cwd.getChildFile ("my snaps") },
        { "--snapshot a --snapshot b", cwd.getChildFile ("a") },
        { "--Snapshot shots", {} },
        { "--SNAPSHOT", {} },
        { "--snapshots x", {} },
        { "\"--snapshot\" x", {} },
    };
    // Full path names are compared, so the empty File that means "no snapshot" shows up as an
    // empty string.
    for (const auto& c : cases)
        EXPECT_EQ (StartupPlan::snapshotFolderFrom (c.commandLine, cwd).getFullPathName(), c.expected.getFullPathName())
            << "command line: " << c.commandLine;
}

TEST (StartupPlan, SnapshotSizeClamps)
{
    struct Case
    {
        const char* value;
        int w, h;
    };
    // Without a lower-case x the whole default size is used; with one, each side is read and
    // clamped separately, to 640..7680 and 400..4320. In "abcx720" the width reads as 0 and rises
    // to 640 while 720 stays.
    const Case cases[] = {
        { nullptr, 1680, 1020 },     { "", 1680, 1020 },        { "1920", 1680, 1020 },
        { "1920X1080", 1680, 1020 }, { "1920x1080", 1920, 1080 }, { "100x100", 640, 400 },
        { "9000x9000", 7680, 4320 }, { "x", 640, 400 },         { "abcx720", 640, 720 },
        { " 800x 600", 800, 600 },   { "800x600x5", 800, 600 }, { "-5x99999999999999", 640, 4320 },
    };
    for (const auto& c : cases)
    {
        // Neither -1 is an expected result, so a side that was left unwritten fails the
        // comparison.
        int w = -1, h = -1;
        StartupPlan::snapshotSize (c.value, w, h);
        EXPECT_EQ (w, c.w) << (c.value ? c.value : "(unset)");
        EXPECT_EQ (h, c.h) << (c.value ? c.value : "(unset)");
    }
}

TEST (StartupPlan, ProfilerPeriodFromTheRate)
{
    // The period is 1000000 divided by the rate in whole numbers, with the rate held to 10..500. A
    // rate of 11 gives 90909, 501 counts as 500 and gives 2000, and text that is no number ends at
    // the slow limit, 100000.
    const std::pair<const char*, int> cases[] = {
        { "", 100000 },   { "0", 100000 },   { "word", 100000 }, { "1", 100000 }, { "-40", 100000 },
        { "2", 100000 },  { "10", 100000 },  { "11", 90909 },    { "100", 10000 }, { "400", 2500 },
        { "500", 2000 },  { "501", 2000 },   { "5000", 2000 },   { "99999999999", 2000 },
    };
    for (const auto& [rate, period] : cases)
        EXPECT_EQ (StartupPlan::profilerPeriod (rate), period) << "VESKDAW_PROF=" << rate;
}

// The count is held to 5..120, and unreadable text gets the lower limit just as 1 does.
TEST (StartupPlan, PlayBenchCountClamps)
{
    EXPECT_EQ (StartupPlan::playBench ("junk"), 5);
    EXPECT_EQ (StartupPlan::playBench ("1"), 5);
    EXPECT_EQ (StartupPlan::playBench ("40"), 40);
    EXPECT_EQ (StartupPlan::playBench ("121"), 120);
}

TEST (StartupPlan, FromEnvironmentReadsTheSwitches)
{
    ::setenv ("VESKDAW_SNAP_SIZE", "1000x500", 1);
    ::setenv ("VESKDAW_PROF", "100", 1);
    ::unsetenv ("VESKDAW_SNAP_PLAYBENCH");
    // The variables belong to the whole process, so they have to be set before this call and
    // removed again before the test ends, or later tests would see them.
    auto plan = StartupPlan::fromEnvironment ("--snapshot");
    EXPECT_TRUE (plan.snapshotMode());
    EXPECT_EQ (plan.snapshotFolder, juce::File::getCurrentWorkingDirectory().getChildFile ("ui_snap"));
    EXPECT_EQ (plan.snapWidth, 1000);
    EXPECT_EQ (plan.snapHeight, 500);
    EXPECT_EQ (plan.profilerPeriodUs, 10000);
    // An unset variable gives 0, which differs from the 5 that a set but unreadable value gets, so
    // 0 can stand for no bench.
    EXPECT_EQ (plan.playBenchCount, 0);

    ::unsetenv ("VESKDAW_SNAP_SIZE");
    ::unsetenv ("VESKDAW_PROF");
    ::setenv ("VESKDAW_SNAP_PLAYBENCH", "300", 1);
    plan = StartupPlan::fromEnvironment ("");
    EXPECT_FALSE (plan.snapshotMode());
    EXPECT_EQ (plan.snapWidth, 1680);
    EXPECT_EQ (plan.profilerPeriodUs, 0) << "no VESKDAW_PROF: no profiler";
    EXPECT_EQ (plan.playBenchCount, 120);
    ::unsetenv ("VESKDAW_SNAP_PLAYBENCH");
}

// Any one of the three reasons is enough to hold the greeting back.
TEST (StartupPlan, FirstRunGreetingOnlyOnATrueFirstRun)
{
    EXPECT_TRUE (StartupPlan::firstRunGreeting (false, {}, false));
    EXPECT_FALSE (StartupPlan::firstRunGreeting (true, {}, false));          // snapshot pictures
    EXPECT_FALSE (StartupPlan::firstRunGreeting (false, "demo_track", false)); // a song was opened before
    EXPECT_FALSE (StartupPlan::firstRunGreeting (false, {}, true));          // VESKDAW_SONG names one
}
