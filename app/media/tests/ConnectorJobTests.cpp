/*
 * Drives ConnectorJob with real /bin/sh scripts, and checks the plain functions around it on fixed
 * text and songs. A job test builds a request, launches it, then polls until an outcome arrives;
 * the outcome's kind and activity line tell whether the tool imported, exported, failed, timed out
 * or was cancelled. The progress tests feed log text or a JSON progress file to the parsers that
 * fill a ConnectorProgress. The merge tests at the end need no process: they join an imported song
 * into the current one and write the heard mutes into a copy.
 */
#include "media/ConnectorJob.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <thread>

using namespace veskdaw;

namespace
{
// The shell takes the first argument after the script as $0. A test that appends a path to argv
// can therefore write to "$0" in its script without quoting the path into the script text.
ConnectorRequest shell (const juce::String& script, const juce::String& label = "tool: a.mid")
{
    ConnectorRequest r;
    r.argv = { "/bin/sh", "-c", script };
    r.label = label;
    return r;
}

// Asks every 10 ms until poll hands over an outcome. Running out of time records a failure but
// doesn't throw, so the caller goes on with a default outcome and its own expectations are still
// evaluated.
ConnectorOutcome waitFor (ConnectorJob& job, int ms = 10000)
{
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) ms;

    while (juce::Time::getMillisecondCounter() < until)
    {
        if (auto o = job.poll())
            return *o;

        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    ADD_FAILURE() << "the job did not end";
    return {};
}
} // namespace

TEST (ConnectorProgress, LogPhasesTable)
{
    struct Case { const char* log; const char* stage; float progress; };
    // Separation fills 0.05 to 0.65: 45% gives 0.05 + 0.45 * 0.60 = 0.32, and a percent sign
    // without a number counts as 0. Transcription adds 0.07 for each line seen: one gives 0.69,
    // three give 0.83, and five would give 0.97 but stop at 0.88. When several phases occur in the
    // log the later one wins, as with the chords row. A part name that is too long or not plain
    // text is left out of the stage, and letter case doesn't matter.
    const Case cases[] = {
        { "loading\nseparating stems\n 45%|#####     |", "SEPARATING STEMS", 0.32f },
        { "separating\n100%|", "SEPARATING STEMS", 0.65f },
        { "separating\n%|", "SEPARATING STEMS", 0.05f },
        { "separating 12%|\nchords and polish", "CHORDS + POLISH", 0.95f },
        { "transcribing bass\n", "TRANSCRIBING BASS", 0.69f },
        { "transcribing a\ntranscribing b\ntranscribing drum\n", "TRANSCRIBING DRUM", 0.83f },
        { "Transcribing this-is-too-long\n", "TRANSCRIBING", 0.69f },
        { "transcribing x\ntranscribing x\ntranscribing x\ntranscribing x\ntranscribing x", "TRANSCRIBING X", 0.88f },
        { "TRANSCRIBING \xe2\x80\xa6 \xe2\x80\xa6\n", "TRANSCRIBING", 0.69f },
        { "drum sketch of the loop", "DRUM SKETCH", 0.88f },
        { "structure found", "STRUCTURE", 0.92f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.log);
        // A new object for each row, so a stage or a fraction left by the row before can't make
        // this one pass.
        ConnectorProgress p;
        ASSERT_TRUE (applyProgressLog (juce::String::fromUTF8 (c.log), p));
        EXPECT_EQ (p.stage, c.stage);
        EXPECT_NEAR (p.progress, c.progress, 1e-4);
    }

    ConnectorProgress p;
    p.stage = "STARTING";
    // Text without a known phase, and an empty log, return false and leave the earlier stage in
    // place, so the display doesn't fall back to nothing between two phases.
    EXPECT_FALSE (applyProgressLog ("nothing known here", p));
    EXPECT_FALSE (applyProgressLog ({}, p));
    EXPECT_EQ (p.stage, "STARTING");

    // Only the last 4,000 characters count.
    EXPECT_FALSE (applyProgressLog ("chords\n" + juce::String::repeatedString ("x", 4000), p));
}

TEST (ConnectorProgress, ProgressFileFreshnessAndFields)
{
    ConnectorProgress p;
    // The file is 1.5 seconds old at the given time and counts as fresh. The stage comes out in
    // capitals, and a pct of 1.7 is held to 1.
    EXPECT_TRUE (applyProgressFile (R"({"ts": 1000, "stage": "separating", "pct": 1.7, "detail": "bass"})", 1001.5, p));
    EXPECT_EQ (p.stage, "SEPARATING");
    EXPECT_FLOAT_EQ (p.progress, 1.0f);
    EXPECT_EQ (p.detail, "bass");

    ConnectorProgress q;
    EXPECT_FALSE (applyProgressFile (R"({"ts": 990, "stage": "old"})", 1000.0, q)); // stale
    // The clock is 0 in these calls, so a missing or unreadable ts taken as 0 would look fresh.
    // The refusal has to come from the shape of the data, not from its age.
    EXPECT_FALSE (applyProgressFile ("[1,2]", 0.0, q));
    EXPECT_FALSE (applyProgressFile ("{\"ts\": \"soon\"}", 0.0, q));
    EXPECT_FALSE (applyProgressFile ("not json", 0.0, q));
    EXPECT_EQ (q.stage, "");

    // A missing pct reads as 0; an empty stage keeps the old one.
    q.stage = "KEEP";
    // A ts of 5 at time 0 lies in the future and is still accepted.
    EXPECT_TRUE (applyProgressFile (R"({"ts": 5, "stage": ""})", 0.0, q));
    EXPECT_EQ (q.stage, "KEEP");
    EXPECT_FLOAT_EQ (q.progress, 0.0f);
}

TEST (ConnectorProgress, ErrorLinesAndTheOutOfMemoryHint)
{
    // Just the traceback heading and the line naming the error survive, joined by " | "; the
    // ordinary output and the indented frame are dropped.
    EXPECT_EQ (connectorErrorText ("ok\nTraceback (most recent call last):\n  x\nValueError: bad\n"),
               "Traceback (most recent call last): | ValueError: bad");
    // A log that breaks off during separation with no error line gets an explanation of its own,
    // since a killed process leaves no message. Without a phase or an error the text is empty.
    EXPECT_TRUE (connectorErrorText ("separating\n 45%|####").startsWith ("process died mid-separation"));
    EXPECT_EQ (connectorErrorText ("all fine"), "");
}

TEST (ConnectorArgv, PathsFollowTheSeparator)
{
    // The file name looks like an option. Placed after "--", it reaches the tool as a path.
    const auto argv = connectorArgv ("/venv/bin/python", juce::File ("/payload/tools"), "midi_bridge.py", { "import" },
                                     { "--rate=1.mid", "/songs/x.json" });
    EXPECT_EQ (argv.joinIntoString ("|"),
               "/venv/bin/python|/payload/tools/midi_bridge.py|import|--|--rate=1.mid|/songs/x.json");
    EXPECT_EQ (connectorImportLabel ("dawproject_import.py", juce::File ("/a/b.song.dawproject")),
               "dawproject_import: b.song.dawproject");
}

TEST (ConnectorJob, OneJobAtATimeAndTheImportedSong)
{
    // TemporaryFile just picks an unused path and creates nothing, so the directory has to be made
    // before a script can write into it.
    juce::TemporaryFile dir;
    dir.getFile().createDirectory();
    const auto song = dir.getFile().getChildFile ("imported.json");

    ConnectorJob job;
    // The 0.3 second sleep keeps the first job alive while the second launch is tried. The song is
    // written before the last line is printed, and that line is expected back as lastLine.
    auto r = shell ("sleep 0.3; echo '{}' > \"$0\"; echo imported 2 lanes", "midi: a.mid");
    r.argv.add (song.getFullPathName());
    r.expectedSong = song;
    r.merge = true;
    ASSERT_EQ (job.launch (r), ConnectorJob::Launch::started);
    EXPECT_EQ (job.progress().stage, "STARTING");
    EXPECT_EQ (job.launch (shell ("true")), ConnectorJob::Launch::busy);
    EXPECT_EQ (job.request().label, "midi: a.mid"); // the first job goes on

    const auto o = waitFor (job);
    EXPECT_EQ (o.kind, ConnectorOutcome::Kind::imported);
    EXPECT_EQ (o.song, song);
    EXPECT_TRUE (o.merge);
    EXPECT_EQ (o.lastLine, "imported 2 lanes");
    EXPECT_EQ (o.activity, "[connector] midi: a.mid -> imported");
    EXPECT_FALSE (job.running());
    // An outcome is handed over once. Whoever polls has to keep it, because the next poll is empty
    // again.
    EXPECT_FALSE (job.poll().has_value());
}

TEST (ConnectorJob, FailingToolsAreReportedAsFailed)
{
    juce::TemporaryFile dir;
    dir.getFile().createDirectory();
    const auto out = dir.getFile().getChildFile ("song.mid");

    struct Case { const char* script; bool outputBefore; const char* activity; };
    const Case cases[] = {
        // exit 0 but the file was there before the start: not this export's
        { "echo wrote it", true, "ERROR: x -> song.mid wrote no file (wrote it)" },
        // the file is written but the tool exits non-zero
        { "echo data > \"$0\"; echo 'error: disk full'; exit 3", false,
          "ERROR: x -> song.mid wrote no file - error: disk full" },
        { "exit 4", false, "ERROR: x -> song.mid wrote no file (exit 4)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.script);
        out.deleteFile();

        if (c.outputBefore)
        {
            ASSERT_TRUE (out.replaceWithText ("old"));
        }

        // Puts a little time between writing the old file and the launch, so the file is clearly
        // older than the job and can't pass for its output.
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
        ConnectorJob job;
        auto r = shell (c.script, "x -> song.mid");
        r.argv.add (out.getFullPathName());
        r.expectedOutput = out;
        ASSERT_EQ (job.launch (r), ConnectorJob::Launch::started);
        const auto o = waitFor (job);
        EXPECT_EQ (o.kind, ConnectorOutcome::Kind::failed);
        EXPECT_EQ (o.activity, c.activity);
    }

    // The same export writing a new file succeeds.
    ConnectorJob job;
    // The last row above deleted the file and wrote none, so what is found now can come from this
    // script alone.
    auto r = shell ("echo new > \"$0\"; echo wrote song.mid", "x -> song.mid");
    r.argv.add (out.getFullPathName());
    r.expectedOutput = out;
    ASSERT_EQ (job.launch (r), ConnectorJob::Launch::started);
    const auto o = waitFor (job);
    EXPECT_EQ (o.kind, ConnectorOutcome::Kind::exported);
    EXPECT_EQ (o.activity, "[connector] x -> song.mid done - wrote song.mid");

    // An import that leaves no song names the error lines.
    ConnectorJob imp;
    auto ri = shell ("echo 'Traceback (most recent call last):'; echo 'KeyError: x'; exit 1", "midi: b.mid");
    ri.expectedSong = dir.getFile().getChildFile ("never.json");
    ASSERT_EQ (imp.launch (ri), ConnectorJob::Launch::started);
    EXPECT_EQ (waitFor (imp).activity,
               "ERROR: midi: b.mid produced no song - Traceback (most recent call last): | KeyError: x");

    // A program that doesn't exist is reported by launch itself, and the job is left idle with no
    // outcome to wait for.
    ConnectorJob none;
    ConnectorRequest bad;
    bad.argv = { dir.getFile().getChildFile ("no-such-tool").getFullPathName() };
    EXPECT_EQ (none.launch (bad), ConnectorJob::Launch::failedToStart);
    EXPECT_FALSE (none.running());
}

TEST (ConnectorJob, HungToolIsKilledAtTheLimitCancelAndTeardown)
{
    {
        ConnectorJob job;
        // The limit is 300 ms and the script would sleep for 30 seconds, so an end within 5
        // seconds shows that the tool was stopped and not waited for.
        ASSERT_EQ (job.launch (shell ("echo separating; sleep 30"), 300), ConnectorJob::Launch::started);
        const auto t0 = juce::Time::getMillisecondCounter();
        const auto o = waitFor (job);
        EXPECT_EQ (o.kind, ConnectorOutcome::Kind::timedOut);
        EXPECT_LT (juce::Time::getMillisecondCounter() - t0, 5000u);
        EXPECT_EQ (o.activity, "ERROR: tool: a.mid took too long and was stopped");
    }
    {
        ConnectorJob job;
        ASSERT_EQ (job.launch (shell ("echo transcribing bass; sleep 30")), ConnectorJob::Launch::started);
        // the tool's line comes when a loaded machine gets round to it
        bool ended = false;
        // Waits for up to 2000 rounds of 10 ms, about 20 seconds. The result of poll is kept in
        // ended because an outcome taken here would not be offered again. The progress path
        // doesn't exist, so the stage has to come from the tool's output.
        for (int i = 0; i < 2000 && ! ended && job.progress().stage != "TRANSCRIBING BASS"; ++i)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
            ended = job.poll().has_value();
            job.pollProgress (juce::File ("/nonexistent/import_progress.json"));
        }
        EXPECT_FALSE (ended);
        EXPECT_FALSE (job.poll().has_value());
        EXPECT_EQ (job.progress().stage, "TRANSCRIBING BASS");
        job.cancel();
        EXPECT_EQ (waitFor (job, 3000).kind, ConnectorOutcome::Kind::cancelled);
    }
    // Declared outside the block so that the file outlives the job, whose destructor is what is
    // being tested.
    juce::TemporaryFile pidFile;
    {
        ConnectorJob job;
        // $$ is the shell's process id, and exec puts sleep into that same process. The number in
        // the file is therefore the process the job started, not a parent of it.
        auto r = shell ("echo $$ > \"$0\"; exec sleep 30");
        r.argv.add (pidFile.getFile().getFullPathName());
        ASSERT_EQ (job.launch (r), ConnectorJob::Launch::started);

        for (int i = 0; i < 200 && pidFile.getFile().loadFileAsString().trim().isEmpty(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));

        EXPECT_FALSE (job.poll().has_value());
    } // the destructor kills and reaps the tool
    const int pid = pidFile.getFile().loadFileAsString().trim().getIntValue();
    ASSERT_GT (pid, 0);
    // Signal 0 sends nothing and just asks whether the process exists. A killed child that nobody
    // has waited for would still be found, so this also checks the reaping.
    EXPECT_NE (::kill (pid, 0), 0);
}

TEST (ConnectorJob, OutputIsDrainedWhileTheToolRuns)
{
    // 2 MB of output: a tool whose pipe is not read would block forever.
    ConnectorJob job;
    // The zeros become one line of two million letters. The first echo ends that line, which lets
    // "finished" stand alone as the last one.
    ASSERT_EQ (job.launch (shell ("head -c 2000000 /dev/zero | tr '\\0' 'x'; echo; echo finished"), 20000),
               ConnectorJob::Launch::started);
    const auto o = waitFor (job, 20000);
    EXPECT_EQ (o.kind, ConnectorOutcome::Kind::done);
    EXPECT_EQ (o.lastLine, "finished");
}

#include <song/Song.h>

TEST (ConnectorMerge, NamesBpmAndLength)
{
    Song cur;
    cur.lengthBars = 2;
    cur.tracks.resize (1);
    cur.tracks[0].name = "drums";
    cur.tracks[0].notes.push_back ({});

    Song imp;
    imp.bpm = 100;
    imp.tracks.resize (3);
    imp.tracks[0].name = "drums";
    // The note runs from beat 30 to 32, and 32 / 4 = 8 bars. That is longer than the current 2
    // bars and than the clip ending at beat 8, so it decides the merged length.
    imp.tracks[0].notes.push_back ({ 30.0, 2.0, 36 });
    // A track without notes or clips is not merged, so three imported tracks count as 2. The
    // second "drums" gets a suffix and doesn't replace the first.
    imp.tracks[1].name = "empty";
    imp.tracks[2].name = "bass";
    SongAudioClip clip;
    clip.startBeat = 4;
    clip.lengthBeats = 4;
    imp.tracks[2].audioClips.push_back (clip);

    EXPECT_EQ (mergeImportedTracks (cur, imp), 2);
    ASSERT_EQ (cur.tracks.size(), 3u);
    EXPECT_EQ (cur.tracks[1].name, "drums_2");
    EXPECT_EQ (cur.tracks[2].name, "bass");
    // The clip was given no tempo of its own, so it takes the 100 of the song it came from; the
    // current song's tempo would play it at the wrong speed.
    EXPECT_DOUBLE_EQ (cur.tracks[2].audioClips[0].sourceBpm, 100.0);
    EXPECT_DOUBLE_EQ (cur.lengthBars, 8.0); // the note ends at beat 32

    Song none;
    none.tracks.resize (1);
    EXPECT_EQ (mergeImportedTracks (cur, none), 0);
    EXPECT_EQ (cur.tracks.size(), 3u);
}

TEST (ConnectorMerge, HeardMutesBakedIntoTheCopy)
{
    Song s;
    s.tracks.resize (3);
    s.tracks[2].muted = true;
    auto copy = s;
    // The two lists are the live mutes and the live solos, and the result tells whether the copy
    // was changed. Soloing track 1 newly mutes track 0, while track 2 was silent already.
    EXPECT_FALSE (bakeHeardMutes (copy, {}, {}));
    EXPECT_FALSE (bakeHeardMutes (copy, { 2 }, {})); // already muted in the song
    EXPECT_TRUE (bakeHeardMutes (copy, {}, { 1 }));
    EXPECT_TRUE (copy.tracks[0].muted);
    EXPECT_FALSE (copy.tracks[1].muted);
    EXPECT_TRUE (copy.tracks[2].muted); // muted in the song whatever the solo says
}
