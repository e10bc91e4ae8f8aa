// The tune pass against a stand-in tool: the command line, the result put
// into the clip as one undo step (and undone), the failures, a result
// dropped after a song switch or a track edit, and the live switch.

#include "live/tests/ToolStandIn.h"

#include "tune/TuneJob.h"

using namespace veskdaw;
using namespace veskdaw::testing;
using namespace veskdaw::tune;

namespace
{
// The stats claim 2 of 3 notes while "notes" holds a single entry, so a status of "2/3" proves
// that the counts come from the stats and not from the rows.
const char* reportJson = R"({"stats": {"corrected": 2, "events": 3, "median_abs_cents_off": 18, "resynth_pct": 21.5},)"
                         R"( "notes": [{"beat0": 4, "sung": "A4", "target_name": "A4", "cents_moved": -20, "reason": "chord Am"}]})";

// Writes what the real tool writes: the tuned take (a copy of the source)
// and the report, after a progress line.
juce::String writingTool (const juce::String& report)
{
    // The loop shifts each argument through src and out, so it ends with the last two: the input
    // take and the output path. The report path is picked out of its --report= option on the way.
    // The quoted EOF keeps the shell from expanding anything inside the report.
    return "for a in \"$@\"; do case \"$a\" in --report=*) rep=\"${a#--report=}\";; esac; src=\"$out\"; out=\"$a\"; done\n"
           "echo 'TUNE_PROGRESS {\"pct\": 50, \"stage\": \"segmenting\"}'\n"
           "cp \"$src\" \"$out\"\ncat > \"$rep\" <<'EOF'\n"
           + report + "\nEOF\n";
}

// Holds a song in memory and plays the host for the job. Edits pass through the runner, so a test
// can refuse them with one flag and count undo steps by the size of the undo list.
struct TuneFixture : ::testing::Test
{
    StandInRoot root;
    Scheduler sched;
    HostLog log;
    Song song;
    int selected = 1;
    std::pair<double, double> loop { -1.0, -1.0 };
    std::vector<Song> undo;
    EditRunner runner;
    bool refuse = false;
    int changes = 0, refreshes = 0;
    std::unique_ptr<TuneJob> job;

    // Builds two tracks: Keys with a note but no clip, and Vox with one audio clip, which is
    // selected by default. The take's name has spaces, brackets and an upper-case extension on
    // purpose, to exercise how output names are derived. StaleResultsAreDropped also calls this
    // itself, once for each case.
    void SetUp() override
    {
        log.songFile = root.song ("demo");
        log.songFile.replaceWithText ("{}");
        root.root.getChildFile ("songs/takes").createDirectory();
        root.root.getChildFile ("songs/takes/Lead Vox (take 2).WAV").replaceWithText ("RIFF");
        SongTrack keys;
        keys.name = "Keys";
        keys.notes.push_back ({});
        SongTrack vox;
        vox.name = "Vox";
        vox.source.kind = "audio";
        SongAudioClip clip;
        clip.file = "songs/takes/Lead Vox (take 2).WAV";
        clip.startBeat = 4.0;
        clip.lengthBeats = 16.0;
        clip.gainDb = -3.0;
        vox.audioClips.push_back (clip);
        song.tracks = { keys, vox };

        runner.hooks.song = [this] () -> Song& { return song; };
        runner.hooks.refuse = [this] (EditKind) { return refuse; };
        // Each undo step is a copy of the whole song, so undoOnce restores everything by assigning
        // the last copy back.
        runner.hooks.snapshot = [this] { undo.push_back (song); };
        runner.hooks.status = [this] (const juce::String& t) { log.statuses.add (t); };
        runner.hooks.activity = [this] (const juce::String& t) { log.activities.add (t); };

        TuneJob::Hooks k;
        k.saveNow = [] { return true; };
        k.song = [this] { return &song; };
        k.selectedTrack = [this] { return selected; };
        k.loop = [this] { return loop; };
        // Sends the job's edits through the same runner as the hooks above, which is what makes
        // the refusal, the snapshot and the status texts apply to them.
        k.runEdit = [this] (EditKind kind, const EditFn& fn) { return runner.run (kind, fn); };
        k.changed = [this] { ++changes; };
        k.refreshTarget = [this] { ++refreshes; };
        job = std::make_unique<TuneJob> (log.make (sched, root), k);
        job->deadlineMs = 10000;
    }
    void TearDown() override
    {
        // Pending calls go before the job does, so none is left that could reach a destroyed job.
        sched.calls.clear();
        job.reset();
    }
    const SongAudioClip& clip() const { return song.tracks[1].audioClips[0]; }
    void undoOnce()
    {
        ASSERT_FALSE (undo.empty());
        song = undo.back();
        undo.pop_back();
    }
};

using TunePass = TuneFixture;

TEST_F (TunePass, ResultGoesIntoTheClipAsOneUndoStep)
{
    root.tool ("retune.py", writingTool (reportJson));
    loop = { 8.0, 16.0 };
    // The strength has three decimals to show the rounding: 0.857 reaches the tool as 0.86.
    // Region-only is on and the loop is 8 to 16, so both beats are expected after --region.
    job->runTune ("hard", 0.857f, true, "Keys", true);
    ASSERT_TRUE (job->running());
    EXPECT_EQ (log.statuses[0], "context-tune: Vox - hard - wet ears (fcpe) - guide Keys ...");
    ASSERT_TRUE (sched.run());
    EXPECT_FALSE (job->running());
    EXPECT_EQ (sched.delays.front(), 500);

    const auto songs = root.root.getChildFile ("songs");
    // "Lead Vox (take 2)" becomes "leadvoxtake2": lower case, letters and digits only. The style
    // follows it, so passes with different styles write different files.
    const auto out = songs.getChildFile ("_tuned_leadvoxtake2_hard.wav");
    const auto rep = songs.getChildFile ("_tuned_leadvoxtake2_hard.report.json");
    // The order matters as well as the content: options first, then "--", then the input and
    // output paths. The tool gets absolute paths, while the clip below stores paths that start at
    // "songs/".
    EXPECT_EQ (root.argsOf ("retune.py").joinIntoString ("|"),
               "--song=" + log.songFile.getFullPathName() + "|--track=Vox|--style=hard|--strength=0.86|--report="
                   + rep.getFullPathName() + "|--f0=fcpe|--guide-track=Keys|--region|8.000|16.000|--|"
                   + songs.getChildFile ("takes/Lead Vox (take 2).WAV").getFullPathName() + "|" + out.getFullPathName());
    EXPECT_EQ (job->progress(), 50);
    EXPECT_EQ (job->stage(), "segmenting");

    EXPECT_EQ (clip().file, "songs/_tuned_leadvoxtake2_hard.wav");
    EXPECT_EQ (clip().tuning["style"].toString(), "hard");
    // The clip remembers the take it was tuned from; the next test relies on this for a second
    // pass.
    EXPECT_EQ (clip().tuning["source"].toString(), "songs/takes/Lead Vox (take 2).WAV");
    EXPECT_EQ (clip().tuning["report"].toString(), "songs/_tuned_leadvoxtake2_hard.report.json");
    EXPECT_EQ (job->report()["stats"]["corrected"].toString(), "2");
    EXPECT_EQ (refreshes, 1);
    EXPECT_EQ (log.statuses.strings.getLast(), "tuned Vox: 2/3 notes - median 18c off - vocoder 21.5% - undo reverts");
    EXPECT_EQ (log.activities.strings.getLast(), "[ui] context-tune hard on Vox -> songs/_tuned_leadvoxtake2_hard.wav");

    // One undo step restores every parameter of the clip.
    ASSERT_EQ (undo.size(), 1u);
    undoOnce();
    EXPECT_EQ (clip().file, "songs/takes/Lead Vox (take 2).WAV");
    EXPECT_TRUE (clip().tuning.isVoid());
    EXPECT_EQ (clip().startBeat, 4.0);
    EXPECT_EQ (clip().gainDb, -3.0);
}

TEST_F (TunePass, SecondPassStartsFromTheUntunedTakeAndBadRegionsAreLeftOut)
{
    root.tool ("retune.py", writingTool (reportJson));
    job->runTune ("natural", 0.85f, false, {}, true);   // no loop region: no --region
    ASSERT_TRUE (sched.run());
    EXPECT_FALSE (root.argsOf ("retune.py").contains ("--region"));
    ASSERT_EQ (clip().file, "songs/_tuned_leadvoxtake2_natural.wav");

    loop = { 16.0, 8.0 };   // reversed: no --region either
    job->runTune ("klarvo", 1.0f, false, {}, true);
    ASSERT_TRUE (sched.run());
    const auto args = root.argsOf ("retune.py");
    EXPECT_FALSE (args.contains ("--region"));
    // The input is the last argument but one. It must be the original take and not the "natural"
    // result now in the clip, or corrections would pile up from pass to pass.
    EXPECT_TRUE (args[args.size() - 2].endsWith ("takes/Lead Vox (take 2).WAV")) << args[args.size() - 2];
    EXPECT_EQ (clip().file, "songs/_tuned_leadvoxtake2_klarvo.wav");
    EXPECT_EQ (clip().tuning["source"].toString(), "songs/takes/Lead Vox (take 2).WAV");
    EXPECT_EQ (undo.size(), 2u);
}

TEST_F (TunePass, FailuresLeaveTheSongAlone)
{
    const auto before = clip().file;
    struct Case { const char* name; juce::String body; juce::String activity; };
    // 1000 characters of output, 600 x then 400 y. The expected message begins with the y part
    // straight after its prefix, so only the last 400 characters of the tool's output are kept.
    const juce::String thousand = juce::String::repeatedString ("x", 600) + juce::String::repeatedString ("y", 400);
    const Case cases[] = {
        { "no output", "printf '" + thousand + "'\nexit 3\n", "[ui] tune failed: " + juce::String::repeatedString ("y", 400) },
        { "malformed report", writingTool ("{\"stats\": {"), "[ui] tune failed: the report _tuned_leadvoxtake2_natural.report.json "
                                                              "could not be read: not JSON" },
    };
    for (const auto& c : cases)
    {
        root.tool ("retune.py", c.body);
        // Cleared for each case, so the exact comparison below also proves that a failure is
        // reported once.
        log.activities.clear();
        log.reports.clear();
        job->runTune ("natural", 0.85f, false, {}, false);
        ASSERT_TRUE (sched.run()) << c.name;
        EXPECT_EQ (log.reports.joinIntoString ("|"), "2:tune lab: FAILED - see activity") << c.name;
        EXPECT_TRUE (log.activities.strings.getLast().startsWith (c.activity)) << c.name << ": " << log.activities.strings.getLast();
        EXPECT_EQ (clip().file, before);
        EXPECT_TRUE (undo.empty());
        EXPECT_FALSE (job->running());
    }

    // No clip, a missing source, a tool that never ends.
    selected = 0;
    job->runTune ("natural", 0.85f, false, {}, false);
    EXPECT_EQ (log.statuses.strings.getLast(), "tune lab: this track has no audio clip");
    selected = 1;
    song.tracks[1].audioClips[0].file = "songs/takes/gone.wav";
    job->runTune ("natural", 0.85f, false, {}, false);
    EXPECT_EQ (log.reports.strings.getLast(), "2:tune lab: clip source missing: songs/takes/gone.wav");
    EXPECT_FALSE (job->running());
    song.tracks[1].audioClips[0].file = before;
    // With exec the sleep replaces the shell, so stopping the tool's process stops the sleep
    // itself. The 300 ms deadline ends it long before its 30 seconds.
    root.tool ("retune.py", "exec sleep 30\n");
    job->deadlineMs = 300;
    job->runTune ("natural", 0.85f, false, {}, false);
    ASSERT_TRUE (sched.run());
    EXPECT_TRUE (log.activities.strings.getLast().contains ("the tool was stopped")) << log.activities.strings.getLast();
    EXPECT_EQ (clip().file, before);
}

TEST_F (TunePass, StaleResultsAreDropped)
{
    struct Case { const char* name; std::function<void()> meanwhile; const char* why; };
    const Case cases[] = {
        { "song switch", [this] { log.songFile = root.song ("other"); }, "the song changed while it ran" },
        { "clip moved", [this] { song.tracks[1].audioClips[0].startBeat = 8.0; }, "the track Vox was edited while it ran" },
        { "track renamed", [this] { song.tracks[1].name = "Lead"; }, "the track Vox was edited while it ran" },
        { "track removed", [this] { song.tracks.erase (song.tracks.begin()); }, "the track Vox was edited while it ran" },
    };
    for (const auto& c : cases)
    {
        // Each case needs an unedited song and a new job, because the previous case changed the
        // song.
        SetUp();
        // The delay keeps the tool busy while the case makes its change.
        root.tool ("retune.py", "sleep 0.3\n" + writingTool (reportJson));
        job->runTune ("natural", 0.85f, false, {}, false);
        ASSERT_TRUE (job->running()) << c.name;
        c.meanwhile();
        // Copied after the change, so the comparison below catches only what the job itself did to
        // the song.
        const auto expected = song;
        ASSERT_TRUE (sched.run()) << c.name;
        EXPECT_EQ (log.statuses.strings.getLast(), juce::String ("tune lab: result dropped - ") + c.why) << c.name;
        EXPECT_TRUE (log.activities.strings.getLast().contains ("dropped")) << c.name;
        EXPECT_TRUE (undo.empty()) << c.name;
        EXPECT_TRUE (job->report().isVoid()) << c.name;
        // Loops over what is there instead of using clip(), since the last case leaves no track at
        // index 1.
        for (size_t t = 0; t < song.tracks.size(); ++t)
            for (size_t i = 0; i < song.tracks[t].audioClips.size(); ++i)
            {
                EXPECT_EQ (song.tracks[t].audioClips[i].file, expected.tracks[t].audioClips[i].file) << c.name;
                EXPECT_TRUE (song.tracks[t].audioClips[i].tuning.isVoid()) << c.name;
            }
        TearDown();
        // SetUp does not empty the log or the undo list, so both are reset here before the next
        // case.
        log = HostLog();
        undo.clear();
    }
}

TEST_F (TunePass, LiveSwitchIsOneStepAndKeepsOneEntry)
{
    SongFx other;
    other.id = "fx_reverb";
    song.tracks[1].fx.push_back (other);
    EXPECT_TRUE (job->setLiveTune (true, 1.0f, 40.0f));
    // Switching on again updates the existing entry from 40 to 4 ms. The chain stays at two
    // effects, with the reverb still first, yet this call takes an undo step of its own.
    EXPECT_TRUE (job->setLiveTune (true, 1.0f, 4.0f));
    auto& fx = song.tracks[1].fx;
    ASSERT_EQ (fx.size(), 2u);
    EXPECT_EQ (fx[0].id, "fx_reverb");
    EXPECT_EQ (fx[1].id, "fx_retune");
    EXPECT_EQ (fx[1].params["retuneMs"], 4.0f);
    EXPECT_TRUE (log.statuses.strings.getLast().startsWith ("fx_retune LIVE on Vox - chord grid follows the arrangement"));
    EXPECT_EQ (undo.size(), 2u);
    undoOnce();
    // Read from the song again and not through fx, because undoOnce has assigned the whole song.
    ASSERT_EQ (song.tracks[1].fx.size(), 2u);
    EXPECT_EQ (song.tracks[1].fx[1].params["retuneMs"], 40.0f);

    EXPECT_TRUE (job->setLiveTune (false, 1.0f, 40.0f));
    EXPECT_EQ (song.tracks[1].fx.size(), 1u);
    EXPECT_EQ (log.statuses.strings.getLast(), "fx_retune off Vox");
    // off on a chain without the entry still takes its undo step
    EXPECT_TRUE (job->setLiveTune (false, 1.0f, 40.0f));
    // Two steps from switching on, one taken back by the undo, then one for each switch off: 2 - 1
    // + 2 = 3.
    EXPECT_EQ (undo.size(), 3u);

    // a take waiting for its verdict refuses the switch
    refuse = true;
    // The refusal comes back to the caller as false, and the chain still holds only the reverb.
    EXPECT_FALSE (job->setLiveTune (true, 1.0f, 40.0f));
    EXPECT_EQ (song.tracks[1].fx.size(), 1u);
}

} // namespace
