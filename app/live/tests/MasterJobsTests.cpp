// The master check and auto-master jobs against stand-in tools: the
// command lines, the verdict and the song changes taken from the answers,
// and the failures (no interpreter, plain text, an "error" answer, bad
// JSON, a time-out, a song switch while the tool runs).

#include "ToolStandIn.h"

#include "live/MasterJobs.h"
#include "song/SongFile.h"

using namespace veskdaw;
using namespace veskdaw::testing;

namespace
{
// Adjacent raw strings are joined by the compiler, so the tool prints this as a single line that
// begins with "{". The status, activity and verdict() checks of the first test all take their
// values from it.
const char* verdictJson =
    R"({"pass": false, "score": 0.62, "target": "techno -9 LUFS", "fix_first": "loudness",)"
    R"( "metrics": {"lufs": -20.5}, "checks": [{"name": "loudness", "ok": false, "got": -20.5}]})";

struct MasterFixture : ::testing::Test
{
    StandInRoot root;
    Scheduler sched;
    HostLog log;
    Song song;
    // One counter for each hook that changes or saves something. The tests compare exact numbers,
    // so a second snapshot or a missing save shows up as well as a wrong result.
    int saves = 0, snapshots = 0, rebuilds = 0, laneRebuilds = 0, rackChanges = 0;
    // Declared last, so it would also be destroyed first: its hooks count into the members above.
    std::unique_ptr<MasterJobs> jobs;

    void SetUp() override
    {
        // autoTool greps the working copy for "bpm": 120 spelled exactly as in this file, space
        // included. Changing the text here makes the auto-master tests end in the tool's "no copy"
        // error.
        log.songFile = root.song ("demo");
        log.songFile.replaceWithText (R"({"bpm": 120, "tracks": []})");
        // genreHint() reads this object, which is where the "--genre=techno" argument and the "vs
        // techno" of the status lines come from.
        song.loop = juce::JSON::parse (R"({"genre": "techno"})");
        MasterJobs::Hooks k;
        k.saveNow = [this] { ++saves; return true; };
        // The jobs work on the fixture's own song, so a test sees an applied chain directly in
        // song.master.
        k.song = [this] { return &song; };
        k.snapshot = [this] { ++snapshots; };
        k.rebuildHeard = [this] { ++rebuilds; };
        k.rebuildLanes = [this] { ++laneRebuilds; };
        k.rackChanged = [this] { ++rackChanges; };
        jobs = std::make_unique<MasterJobs> (log.make (sched, root), k);
    }
    void TearDown() override
    {
        // Calls still queued may refer to the jobs object, so they are dropped before it goes.
        sched.calls.clear();
        jobs.reset();
    }
};

using MasterCheck = MasterFixture;
using AutoMaster = MasterFixture;

TEST_F (MasterCheck, AnswerAfterLogLinesBecomesTheVerdict)
{
    // The stderr line is part of the merged output and holds the first "{", so parsing from there
    // fails on "{song} ...". The answer is then found as the first later line that begins with "{"
    // and parses; "tq: done" does not qualify. The quoted 'EOF' keeps the shell from expanding
    // anything in the JSON.
    root.tool ("master_report.py", juce::String ("echo 'rendering {song} ...' >&2\necho 'tq: done'\ncat <<'EOF'\n")
                                      + verdictJson + "\nEOF\n");
    jobs->runMasterCheck();
    // Busy as soon as the call returns, although no poll has run yet.
    EXPECT_TRUE (jobs->checking());
    // The tool is given the song's name only and works from what is on disk, so the song is saved
    // first.
    EXPECT_EQ (saves, 1);
    EXPECT_EQ (log.statuses[0], "master check: rendering + measuring vs techno...");
    ASSERT_TRUE (sched.run());

    EXPECT_FALSE (jobs->checking());
    EXPECT_EQ (sched.delays.front(), 400);
    // The song goes after "--", the genre as one "--genre=" argument.
    EXPECT_EQ (root.argsOf ("master_report.py").joinIntoString ("|"), "--genre=techno|--|demo");
    EXPECT_TRUE (log.reports.isEmpty());
    // The parsed answer itself is kept as the verdict, nested parts included.
    EXPECT_EQ (jobs->verdict()["fix_first"].toString(), "loudness");
    EXPECT_EQ (jobs->verdict()["checks"].size(), 1);
    EXPECT_EQ (log.statuses.strings.getLast(), "master check: FIX loudness  |  -20.5 LUFS  |  techno -9 LUFS");
    EXPECT_EQ (log.activities.strings.getLast(), "[ui] master check FIX score 0.62 (techno -9 LUFS)");
    EXPECT_EQ (rackChanges, 3);   // busy on, busy off, the verdict
}

TEST_F (MasterCheck, PassingVerdictAndNoGenre)
{
    // Without a loop object genreHint() is empty, so both the "--genre=" argument and the "vs ..."
    // part of the status disappear.
    song.loop = juce::var();
    root.tool ("master_report.py", "echo '{\"pass\": true, \"score\": 1, \"target\": \"generic -14 LUFS\", "
                                   "\"metrics\": {\"lufs\": -14.1}}'\n");
    jobs->runMasterCheck();
    EXPECT_EQ (log.statuses[0], "master check: rendering + measuring...");
    ASSERT_TRUE (sched.run());
    EXPECT_EQ (root.argsOf ("master_report.py").joinIntoString ("|"), "--|demo");
    EXPECT_EQ (log.statuses.strings.getLast(), "master check: PASS  |  -14.1 LUFS  |  generic -14 LUFS");
    // The score comes as the integer 1 and is still shown with two decimals.
    EXPECT_EQ (log.activities.strings.getLast(), "[ui] master check PASS score 1.00 (generic -14 LUFS)");
}

TEST_F (MasterCheck, FailuresAreReportedAndKeepTheOldVerdict)
{
    // A first good check puts the target "x" in place. Every failing case below must leave it
    // there.
    root.tool ("master_report.py", "echo '{\"pass\": true, \"target\": \"x\"}'\n");
    jobs->runMasterCheck();
    ASSERT_TRUE (sched.run());
    ASSERT_TRUE (jobs->verdict().isObject());

    const juce::String longText = juce::String::repeatedString ("a", 300);
    struct Case { juce::String body, activity; };
    // The expected texts follow one rule: the "error" value when the answer is an object that has
    // one, whatever its type (3 becomes "3"), otherwise the raw output. Raw output keeps the
    // newline of echo and is cut to 240 characters, so the 300 letters lose theirs. "[1, 2]" is
    // valid JSON but an array, so it counts as raw output. A tool that prints nothing leaves the
    // text after the colon empty.
    const Case cases[] = {
        { "echo '{\"error\": \"render failed: no such song\"}'\nexit 1\n", "[ui] master check: render failed: no such song" },
        { "echo '{\"error\": 3}'\n", "[ui] master check: 3" },
        { "echo '[1, 2]'\n", "[ui] master check: [1, 2]\n" },
        { "echo '" + longText + "'\n", "[ui] master check: " + longText.substring (0, 240) },
        { "echo 'Traceback: {not json'\n", "[ui] master check: Traceback: {not json\n" },
        { "exit 3\n", "[ui] master check: " },
    };
    for (auto& c : cases)
    {
        // Emptied for each case, so that the joined text below proves exactly one error card.
        log.reports.clear();
        root.tool ("master_report.py", c.body);
        jobs->runMasterCheck();
        ASSERT_TRUE (sched.run());
        EXPECT_EQ (log.reports.joinIntoString ("|"), "2:master check failed - see activity") << c.body;
        EXPECT_EQ (log.activities.strings.getLast(), c.activity) << c.body;
        EXPECT_EQ (jobs->verdict()["target"].toString(), "x") << c.body;
        EXPECT_FALSE (jobs->checking());
    }
}

TEST_F (MasterCheck, NoInterpreterNoSongOrAlreadyRunning)
{
    // The interpreter cannot be started.
    MasterJobs::Hooks k;
    log.interpreter = "/nonexistent/python3";
    // A second instance with no hook set at all: a start that fails has to get by without them.
    MasterJobs broken (log.make (sched, root), k);
    broken.runMasterCheck();
    EXPECT_EQ (log.statuses.strings.getLast(), "master check could not start");
    EXPECT_FALSE (broken.checking());
    // A failed start asks for no poll.
    EXPECT_TRUE (sched.calls.empty());
    log.interpreter = "/bin/sh";

    // No song: nothing at all.
    log.statuses.clear();
    log.songName = {};
    jobs->runMasterCheck();
    EXPECT_TRUE (log.statuses.isEmpty());
    // Counts for jobs alone, since the broken instance has no saveNow hook. Without a song the
    // check returns before it saves.
    EXPECT_EQ (saves, 0);

    // A second press while one runs starts nothing.
    log.songName = "demo";
    // The pause keeps the first check running while the second press comes.
    root.tool ("master_report.py", "sleep 0.3\necho '{\"pass\": true}'\n");
    jobs->runMasterCheck();
    jobs->runMasterCheck();
    // The refused press does not even save the song.
    EXPECT_EQ (saves, 1);
    ASSERT_TRUE (sched.run());
    EXPECT_TRUE (jobs->verdict()["pass"]);
}

TEST_F (MasterCheck, ToolPastItsDeadlineIsKilled)
{
    const auto marker = root.root.getChildFile ("still-alive");
    // The marker is written only if the script outlives its sleep, so it tells whether the kill
    // reached the shell.
    root.tool ("master_report.py", "sleep 3\ntouch '" + marker.getFullPathName() + "'\n");
    jobs->checkDeadlineMs = 300;
    const auto t0 = juce::Time::getMillisecondCounter();
    jobs->runMasterCheck();
    ASSERT_TRUE (sched.run());
    // The script alone would need 3 s, so ending below 2.5 s shows that the deadline ended it.
    EXPECT_LT (juce::Time::getMillisecondCounter() - t0, 2500u);
    EXPECT_FALSE (jobs->checking());
    EXPECT_EQ (log.reports.joinIntoString ("|"), "2:master check failed - see activity");
    // Seconds are rounded up for the message: (300 + 999) / 1000 gives 1, never "0 s" for a short
    // limit.
    EXPECT_EQ (log.activities.strings.getLast(), "[ui] master check: no answer within 1 s - the tool was stopped");
    // Waits until well after the moment at which a surviving script would have touched the marker.
    juce::Thread::sleep (3500);
    EXPECT_FALSE (marker.exists());   // the sleep and the shell went with the group
}

TEST_F (MasterCheck, OutputLargerThanAPipeIsReadAsItComes)
{
    // 400 KiB of log lines before the answer: a reader that waits for the
    // tool's end would leave it blocked on a full pipe.
    root.tool ("master_report.py",
               "i=0; while [ $i -lt 4000 ]; do echo 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx'; "
               "i=$((i+1)); done\necho '{\"pass\": true, \"target\": \"big\"}'\n");
    // If the output were not drained, the tool would hang on the pipe, be stopped after these 20
    // s, and leave no verdict.
    jobs->checkDeadlineMs = 20000;
    jobs->runMasterCheck();
    ASSERT_TRUE (sched.run());
    EXPECT_EQ (jobs->verdict()["target"].toString(), "big");
}

TEST_F (MasterCheck, ResultOfAnotherSongIsDropped)
{
    root.tool ("master_report.py", "sleep 0.2\necho '{\"pass\": true, \"target\": \"t\"}'\n");
    jobs->runMasterCheck();
    // The switch falls between the start and the first poll, so the answer arrives when another
    // song is current.
    log.songFile = root.song ("other");
    log.songName = "other";
    ASSERT_TRUE (sched.run());
    EXPECT_FALSE (jobs->verdict().isObject());
    EXPECT_FALSE (jobs->checking());
    EXPECT_EQ (log.activities.strings.getLast(), "[ui] master check result for demo dropped: the current song is now other");
}

// The auto-master stand-in checks its working copy, writes the copy's render
// beside it and answers.
juce::String autoTool (const juce::String& answer)
{
    // The loop leaves the last argument in copy, which is the song path after "--". The grep
    // proves that the path holds the content of the saved song, and the WAV goes where the job has
    // to clean up: x.json gets x.wav.
    return "for a in \"$@\"; do copy=\"$a\"; done\n"
           "grep -q '\"bpm\": 120' \"$copy\" || { echo '{\"error\": \"no copy\"}'; exit 1; }\n"
           "echo render > \"${copy%.json}.wav\"\n"
           "cat <<'EOF'\n" + answer + "\nEOF\n";
}

// "master" replaces the song's chain, "report" becomes the verdict and each entry of "moves"
// becomes an activity line. The second entry uses the short type "limiter", which the song reader
// turns into a faustfx with the id "master_limiter".
const char* autoAnswer =
    R"({"master": [{"type": "faustfx", "id": "fx_trim", "params": {"level": 6.5}}, {"type": "limiter", "params": {"ceiling": -1}}],)"
    R"( "masterGainDb": -1.5, "report": {"pass": true, "target": "techno -9 LUFS"}, "pass": true, "iterations": 3,)"
    R"( "before": {"lufs": -21.3}, "after": {"lufs": -9.1}, "target": "techno -9 LUFS", "moves": ["gain +6.5 dB", "limiter added"]})";

TEST_F (AutoMaster, AppliesTheChainAsOneUndoStep)
{
    // An effect from before the run. The chain has two entries afterwards, not three, so it is
    // replaced and not extended.
    song.master.push_back ({});
    song.master.back().id = "fx_reverb";
    root.tool ("auto_master.py", autoTool (autoAnswer));
    jobs->runAutoMaster();
    ASSERT_TRUE (jobs->mastering());
    // Fetched while the tool runs, because the path is needed after the job has deleted the file.
    const auto copy = jobs->workingCopy();
    EXPECT_TRUE (copy.getFileName().startsWith ("veskdaw_am_demo_")) << copy.getFullPathName();
    EXPECT_EQ (copy.getParentDirectory(), juce::File::getSpecialLocation (juce::File::tempDirectory));
    EXPECT_EQ (log.statuses[0], "auto-master: converging vs techno (renders + measures, up to 8 passes)...");
    ASSERT_TRUE (sched.run());

    EXPECT_EQ (sched.delays.front(), 600);
    EXPECT_EQ (root.argsOf ("auto_master.py").joinIntoString ("|"), "--genre=techno|--|" + copy.getFullPathName());
    EXPECT_FALSE (jobs->mastering());
    EXPECT_FALSE (copy.exists());
    EXPECT_FALSE (copy.withFileExtension ("wav").exists());
    // One snapshot for chain and gain together, so a single undo takes back both.
    EXPECT_EQ (snapshots, 1);
    EXPECT_EQ (saves, 2);   // before the tool reads the file, after the change
    EXPECT_EQ (rebuilds, 1);
    EXPECT_EQ (laneRebuilds, 1);
    ASSERT_EQ (song.master.size(), 2u);
    EXPECT_EQ (song.master[0].id, "fx_trim");
    EXPECT_FLOAT_EQ (song.master[0].params["level"], 6.5f);
    EXPECT_EQ (song.master[1].id, "master_limiter");   // read as the song file reads "limiter"
    EXPECT_EQ (song.master[1].type, "faustfx");
    EXPECT_DOUBLE_EQ (song.masterGainDb, -1.5);
    EXPECT_TRUE (jobs->verdict()["pass"]);
    EXPECT_EQ (log.statuses.strings.getLast(), "auto-master: PASS in 3 passes  |  -21.3 -> -9.1 LUFS  |  techno -9 LUFS");
    EXPECT_EQ (log.activities.joinIntoString ("\n"),
               "[master] gain +6.5 dB\n[master] limiter added\n[ui] auto-master PASS - chain applied; undo restores");
}

TEST_F (AutoMaster, EmptyMovesAndNoReport)
{
    // Leaves out "report", "iterations", "before", "after" and "target". An empty chain is still
    // an answer and is applied, not treated as a failure.
    root.tool ("auto_master.py", autoTool (R"({"master": [], "pass": false, "moves": []})"));
    jobs->runAutoMaster();
    ASSERT_TRUE (sched.run());
    EXPECT_EQ (log.activities.joinIntoString ("\n"), "[ui] auto-master NOT PASSING - chain applied; undo restores");
    // The verdict comes from "report" alone; the top-level "pass" does not create one.
    EXPECT_FALSE (jobs->verdict().isObject());
    EXPECT_TRUE (song.master.empty());
    // Missing values show as 0 passes and as empty text between the fixed parts of the line.
    EXPECT_EQ (log.statuses.strings.getLast(), "auto-master: source problems remain in 0 passes  |   ->  LUFS  |  ");
}

TEST_F (AutoMaster, FailuresLeaveTheSongAlone)
{
    // A value of its own, so that a gain overwritten by a failed run would be noticed.
    song.masterGainDb = -2.0;
    struct Case { juce::String body, activity; };
    const Case cases[] = {
        { "echo '{\"error\": \"the render is silent: nothing to master\"}'\nexit 1\n",
          "[ui] auto-master: the render is silent: nothing to master" },
        { "echo 'Traceback (most recent call last):'\nexit 1\n", "[ui] auto-master: Traceback (most recent call last):\n" },
    };
    for (auto& c : cases)
    {
        log.reports.clear();
        root.tool ("auto_master.py", c.body);
        jobs->runAutoMaster();
        const auto copy = jobs->workingCopy();
        ASSERT_TRUE (sched.run());
        EXPECT_EQ (log.reports.joinIntoString ("|"), "2:auto-master failed - see activity");
        EXPECT_EQ (log.activities.strings.getLast(), c.activity);
        // The copy is removed on failure too, not just after a chain was applied.
        EXPECT_FALSE (copy.exists());
    }
    // No snapshot either: a failed run must not leave an undo step that changes nothing.
    EXPECT_EQ (snapshots, 0);
    EXPECT_DOUBLE_EQ (song.masterGainDb, -2.0);

    // Timed out: killed, reported, nothing changed.
    root.tool ("auto_master.py", "sleep 5\n");
    jobs->autoDeadlineMs = 300;
    jobs->runAutoMaster();
    ASSERT_TRUE (sched.run());
    EXPECT_EQ (log.activities.strings.getLast(),
               "[ui] auto-master: no answer within 1 s - the tool was stopped; the song is unchanged");
    EXPECT_EQ (snapshots, 0);
}

TEST_F (AutoMaster, RefusedWhileACheckRunsWithoutASongFileOrAfterASwitch)
{
    root.tool ("master_report.py", "sleep 0.2\necho '{\"pass\": true}'\n");
    root.tool ("auto_master.py", autoTool (autoAnswer));
    jobs->runMasterCheck();
    // The check and the auto-master exclude each other; this call is refused, not queued.
    jobs->runAutoMaster();
    EXPECT_FALSE (jobs->mastering());
    // Lets the check finish, so that the next refusal can only come from the absent song file.
    ASSERT_TRUE (sched.run());

    // The song file is gone: no working copy.
    log.songFile = root.song ("missing");
    jobs->runAutoMaster();
    EXPECT_EQ (log.statuses.strings.getLast(), "auto-master: could not stage a working copy");
    EXPECT_FALSE (jobs->mastering());

    // A switch of songs while the tool runs: the chain is not applied to the new song.
    log.songFile = root.song ("demo");
    jobs->runAutoMaster();
    // Only the file changes here while the name stays "demo", so the job has to compare files to
    // notice the switch.
    log.songFile = root.song ("other");
    ASSERT_TRUE (sched.run());
    EXPECT_EQ (snapshots, 0);
    EXPECT_TRUE (song.master.empty());
    EXPECT_TRUE (log.activities.strings.getLast().startsWith ("[ui] auto-master result for demo dropped"));
}

TEST (ToolAnswers, GenreHintAndAnswerExtraction)
{
    Song s;
    EXPECT_EQ (genreHint (s), "");
    s.loop = juce::JSON::parse (R"({"genre": "  deep house "})");
    EXPECT_EQ (genreHint (s), "deep house");
    // A genre that is not text counts as absent; the number is not turned into "5".
    s.loop = juce::JSON::parse (R"({"genre": 5})");
    EXPECT_EQ (genreHint (s), "");

    EXPECT_EQ (answerFromOutput ("log\nmore log\n{\"a\": 1}\n")["a"], juce::var (1));
    // Without a "{" the whole output is parsed, so an array can come back. Callers need
    // isJsonObject() to refuse it.
    EXPECT_TRUE (answerFromOutput ("[1]").isArray());
    EXPECT_TRUE (answerFromOutput ("no json here").isVoid());
    // Nesting past the reader's limit is refused, not followed.
    EXPECT_TRUE (answerFromOutput (juce::String::repeatedString ("{\"a\":", 5000)).isVoid());
}

} // namespace
