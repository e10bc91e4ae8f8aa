/*
 * Tests loading a preset onto a track and previewing one by ear, both of which run a Python tool
 * in the background. PresetJobs reaches the application through hooks; the Rig records what they
 * are told and keeps the polls that the jobs schedule in a queue. A test starts a job, then runs
 * the queue until it is empty and looks at what was applied, played or reported. Generation
 * numbers tie a poll to the job that scheduled it, so a late poll for an earlier job has no
 * effect. The parsing functions are checked on fixed text without any process.
 */
#include "media/PresetJobs.h"

#include <gtest/gtest.h>

#include <deque>

using namespace veskdaw;

namespace
{
// A payload with stand-in tools, the hooks recorded, and the scheduled polls
// run by hand.
struct Rig
{
    juce::TemporaryFile dir;
    // Pairs of a delay in milliseconds and the call to make after it. Nothing here runs by itself,
    // so a test can look at the queue or clear it between two steps.
    std::deque<std::pair<int, std::function<void()>>> queue;
    juce::StringArray statuses, errors, played, applied;
    bool playerPresent = true;
    std::unique_ptr<PresetJobs> jobs;

    Rig()
    {
        dir.getFile().getChildFile ("tools").createDirectory();
        // The hooks capture this, so the Rig has to stay where it was built for as long as jobs
        // exists.
        PresetJobs::Hooks h;
        h.later = [this] (int ms, std::function<void()> fn) { queue.emplace_back (ms, std::move (fn)); };
        h.status = [this] (const juce::String& s) { statuses.add (s); };
        h.error = [this] (const juce::String& s) { errors.add (s); };
        h.apply = [this] (int track, const juce::String& plugin, const juce::String& name, const PresetAnswer& a) {
            applied.add (juce::String (track) + " " + plugin + " " + name + " " + a.preset);
            return true;
        };
        h.play = [this] (const juce::File& f) {
            played.add (f.getFileName());
            return playerPresent;
        };
        h.root = [this] { return dir.getFile(); };
        h.python = [] { return juce::String ("python3"); };
        jobs = std::make_unique<PresetJobs> (h);
    }
    ~Rig()
    {
        // The jobs go first. Members are destroyed after this body has run, so without the reset a
        // tool could still be using the folder while it is deleted.
        jobs.reset();
        dir.getFile().deleteRecursively();
    }
    void tool (const juce::String& name, const juce::String& body) const
    {
        dir.getFile().getChildFile ("tools").getChildFile (name).replaceWithText ("import sys, time\n" + body);
    }
    // Runs the scheduled polls, each after its own delay (the job's attempt
    // limit is counted in polls: shorter waits would time a slow-starting
    // tool out early on a loaded machine), until none is left.
    void runPolls (int limit = 400)
    {
        while (! queue.empty() && limit-- > 0)
        {
            // The entry is moved out before pop_front destroys it. It is also removed before the
            // call, because fn may add the next poll to the same queue.
            auto [ms, fn] = std::move (queue.front());
            queue.pop_front();
            juce::Thread::sleep (ms);
            fn();
        }
    }
};
} // namespace

TEST (PresetJobs, ToolScriptsAndCommandLines)
{
    // "TAL Effects" goes to the TAL script, so that prefix counts before the word Effects. "Surge
    // XT Effects" has to be told apart from "Surge XT". The match respects letter case: "tal
    // lower" isn't taken for TAL and ends at the Surge script.
    const std::pair<const char*, const char*> cases[] = {
        { "TAL-U-NO-LX", "tal_presets.py" },          { "TAL Effects", "tal_presets.py" },
        { "Odin2", "odin_presets.py" },               { "Surge XT Effects", "surgefx_presets.py" },
        { "Surge XT", "surge_presets.py" },           { "tal lower", "surge_presets.py" },
    };
    for (const auto& [plugin, script] : cases)
        EXPECT_EQ (presetToolScript (plugin), script) << plugin;
    const juce::File root ("/opt/p");
    // A preset may be called "-rf"; the "--" in front of it keeps the tool from reading it as
    // options.
    EXPECT_EQ (presetToolArgv (root, "py", "Odin2", "-rf"),
               juce::StringArray ({ "py", "/opt/p/tools/odin_presets.py", "get", "--", "-rf" }));
    EXPECT_EQ (probeToolArgv (root, "py", "__faust__", "kick_punch"),
               juce::StringArray ({ "py", "/opt/p/tools/preset_probe.py", "--", "__faust__", "kick_punch" }));
}

TEST (PresetJobs, AnswersAndWhatTheyDoToATrack)
{
    // The tools print other lines around their answer, so the object has to be found between a
    // warning before it and text after it.
    const auto a = parsePresetAnswer ("loading bank...\nwarn: x\n{\"preset\": \"Deep\", \"params\": {\"cutoff\": 0.25, \"bad\": \"x\"}}\ntrailing");
    ASSERT_TRUE (a.ok);
    EXPECT_EQ (a.preset, "Deep");
    EXPECT_FLOAT_EQ (a.params.at ("cutoff"), 0.25f);
    EXPECT_FALSE (parsePresetAnswer ("no json here").ok);
    EXPECT_FALSE (parsePresetAnswer ("{broken").ok);
    // Nesting this deep has to end in a plain refusal, not in a parser that recurses 5,000 levels.
    EXPECT_FALSE (parsePresetAnswer (juce::String::repeatedString ("[", 5000) + "{").ok);

    Song song;
    song.tracks.resize (2);
    song.tracks[0].source.params["old"] = 1.0f;
    song.tracks[0].source.kind = "faust";
    song.tracks[0].source.id = "pad_warm";
    ASSERT_TRUE (applyPresetAnswer (song, 0, "Odin2", a));
    EXPECT_EQ (song.tracks[0].source.kind, "vst3");
    EXPECT_EQ (song.tracks[0].source.id, "Odin2");
    EXPECT_EQ (song.tracks[0].source.preset, "Deep");
    EXPECT_EQ (song.tracks[0].source.params.count ("old"), 0u); // replaced entirely

    // an Effects preset adds one insert each time; the instrument stays
    const auto fx = parsePresetAnswer (R"({"preset": "x", "use_as_fx": {"preset": "Plate"}})");
    ASSERT_TRUE (applyPresetAnswer (song, 1, "Surge XT Effects", fx));
    ASSERT_TRUE (applyPresetAnswer (song, 1, "Surge XT Effects", fx));
    ASSERT_EQ (song.tracks[1].fx.size(), 2u);
    EXPECT_EQ (song.tracks[1].fx[1].id, "vst3:Surge XT Effects");
    EXPECT_EQ (song.tracks[1].fx[1].preset, "Plate");
    // Nothing above set this track's source, so "faust" is the value a new track starts with.
    EXPECT_EQ (song.tracks[1].source.kind, "faust");
    EXPECT_FALSE (applyPresetAnswer (song, 2, "Odin2", a));
}

TEST (PresetJobs, ProbeOutputNamesTheFile)
{
    juce::TemporaryFile wav (".wav");
    // The file must exist, since a path that leads nowhere is refused as a result, as the third
    // call shows.
    wav.getFile().replaceWithText ("x");
    const auto path = wav.getFile().getFullPathName();
    EXPECT_EQ (probeResultFile ("rendering...\n50%\n" + path + "\n"), wav.getFile());
    EXPECT_EQ (probeResultFile ("  " + path + "  "), wav.getFile());
    EXPECT_EQ (probeResultFile ("done\n/no/such.wav"), juce::File());
    EXPECT_EQ (probeResultFile (""), juce::File());
}

TEST (PresetJobs, LoadRunsTheToolAndAppliesItsAnswer)
{
    Rig r;
    // The script is called with "get", "--" and the name, so sys.argv[3] is the preset and the
    // answer echoes it back.
    r.tool ("odin_presets.py", "print('reading bank'); print('{\"preset\": \"' + sys.argv[3] + '\", \"params\": {}}')");
    // The arguments are the track index and the number of tracks: index 1 of 2 is valid, while
    // index 2 of 2 further down is one past the end.
    ASSERT_TRUE (r.jobs->applyPresetToTrack (1, 2, "Odin2", "Deep Sub"));
    EXPECT_EQ (r.statuses.strings.getLast(), "loading 'Deep Sub'...");
    ASSERT_EQ (r.queue.front().first, 120);
    r.runPolls();
    EXPECT_EQ (r.applied, juce::StringArray ({ "1 Odin2 Deep Sub Deep Sub" }));
    EXPECT_TRUE (r.errors.isEmpty());

    EXPECT_FALSE (r.jobs->applyPresetToTrack (2, 2, "Odin2", "x")); // no such track: nothing
    EXPECT_TRUE (r.queue.empty());
}

TEST (PresetJobs, BusyRefusalTimeoutAndFailures)
{
    Rig r;
    r.tool ("surge_presets.py", "time.sleep(30)");
    ASSERT_TRUE (r.jobs->applyPresetToTrack (0, 1, "Surge XT", "Slow"));
    EXPECT_FALSE (r.jobs->applyPresetToTrack (0, 1, "Surge XT", "Other"));
    EXPECT_EQ (r.statuses.strings.getLast(), "still loading the previous preset...");
    const int gen = r.jobs->presetGeneration();
    // Drops the poll that was scheduled, so the call below is the one that decides. Jumping
    // straight to the last attempt tests the time limit without waiting for it.
    r.queue.clear();
    // the last attempt: the tool is killed
    r.jobs->pollPreset (gen, PresetJobs::kMaxPresetAttempts);
    EXPECT_EQ (r.statuses.strings.getLast(), "preset load timed out: Slow");
    EXPECT_FALSE (r.jobs->presetRunning());
    EXPECT_TRUE (r.queue.empty());
    EXPECT_TRUE (r.applied.isEmpty());

    r.tool ("surge_presets.py", "print('no answer')");
    // Accepted right after the timeout, which shows that the killed job no longer holds the slot.
    ASSERT_TRUE (r.jobs->applyPresetToTrack (0, 1, "Surge XT", "Mute"));
    r.runPolls();
    EXPECT_EQ (r.errors, juce::StringArray ({ "preset load failed: Mute" }));

    // a tool that cannot start
    PresetJobs::Hooks h;
    juce::StringArray errs;
    h.status = [] (const juce::String&) {};
    h.error = [&] (const juce::String& s) { errs.add (s); };
    h.later = [] (int, std::function<void()>) {};
    // With neither folder nor interpreter the launch itself fails. The apply hook is left empty
    // because no answer can arrive, and later may drop its call because there is nothing to poll.
    h.root = [] { return juce::File ("/nonexistent"); };
    h.python = [] { return juce::String ("/nonexistent/python"); };
    PresetJobs broken (h);
    EXPECT_FALSE (broken.applyPresetToTrack (0, 1, "Surge XT", "x"));
    EXPECT_EQ (errs, juce::StringArray ({ "preset tool failed to start" }));
}

TEST (PresetJobs, AStaleAuditionIsDropped)
{
    Rig r;
    const auto out = r.dir.getFile().getFullPathName();
    // the preview tool renders "<preset>.wav" after a pause and prints its path last
    r.tool ("preset_probe.py", "time.sleep(0.3 if sys.argv[3] == 'first' else 0.05)\n"
                               "p = '" + out + "/' + sys.argv[3] + '.wav'\nopen(p, 'w').write('x')\n"
                               "print('rendering'); print(p)");
    r.jobs->auditionPreset ("__faust__", "first");
    // Read before the second audition starts, because that one moves the generation on. It is
    // needed below to imitate a poll that comes too late.
    const int firstGen = r.jobs->probeGeneration();
    r.jobs->auditionPreset ("__faust__", "second");
    EXPECT_EQ (r.jobs->probeKey(), "__faust__|second");
    // Starting the second audition doesn't take the first one's poll out of the queue. That poll
    // still runs and has to notice by its generation that it is out of date.
    EXPECT_EQ (r.queue.size(), 2u);
    r.runPolls();
    EXPECT_EQ (r.played, juce::StringArray ({ "second.wav" }));
    EXPECT_EQ (r.statuses.strings.getLast(), "hearing 'second' - double-click to keep it");
    // the first one's poll, run late, does nothing
    r.jobs->pollProbe (firstGen);
    EXPECT_EQ (r.played.size(), 1);
    EXPECT_FALSE (out.isEmpty());
    EXPECT_FALSE (r.dir.getFile().getChildFile ("first.wav").existsAsFile()); // killed before it rendered

    r.tool ("preset_probe.py", "print('nothing rendered')");
    r.jobs->auditionPreset ("Odin2", "x");
    r.runPolls();
    EXPECT_EQ (r.errors, juce::StringArray ({ "audition failed" }));
}
