// The song analysis started by the store: the song's own chords on the ruler
// at once, the listening strip told, and which tools run after (none in a
// snapshot run, no vote for a song that declares its chords).

#include "ToolStandIn.h"

#include "live/SongAnalysis.h"

#include <song/SongStore.h>

using namespace veskdaw;
using namespace veskdaw::testing;

namespace
{
// The hooks made in make() capture this window, so it has to outlive the analysis. The tests
// declare the window first, which makes the analysis go first at scope end.
struct Window
{
    StandInRoot root;
    Scheduler sched;
    HostLog log;
    SongStore store;
    std::vector<float> energy;
    std::vector<ChordRun> runs;
    int repaints = 0, shown = 0;

    std::unique_ptr<SongAnalysis> make()
    {
        root.tool ("energy_curve.py", "echo 'ENERGY_JSON {\"curve\": [0.5, 1]}'\n");
        root.tool ("chordvote.py", "echo 'CHORDS_JSON {\"chords\": [{\"chord\": \"Am\", \"bar\": 1}]}'\n");
        store.songName = "stored";
        store.songFile = root.song ("stored");
        store.songFile.replaceWithText ("{}");
        SongAnalysis::Hooks h;
        h.ruler.setEnergy = [this] (std::vector<float> e) { energy = std::move (e); };
        h.ruler.hasChordRuns = [this] { return ! runs.empty(); };
        h.ruler.setChordRuns = [this] (std::vector<ChordRun> r) { runs = std::move (r); };
        h.ruler.repaintRuler = [this] { ++repaints; };
        h.songShown = [this] { ++shown; };
        // The song's name and file are read from the store, not the log.
        return std::make_unique<SongAnalysis> (store, log.make (sched, root), std::move (h));
    }
};
} // namespace

TEST (SongAnalysis, WhatASongLoadShowsAndWhichToolsRun)
{
    struct Case
    {
        bool declaresChords, runTools;
        const char* runsAtOnce;
        bool energyRuns, voteRuns;
        const char* runsAfter;
    };
    const Case cases[] {
        { true, true, "0:C", true, false, "0:C" },
        { false, true, "", true, true, "0:Am" },
        // Snapshot runs start no tools at all.
        { true, false, "0:C", false, false, "0:C" },
        { false, false, "", false, false, "" },
    };
    for (const auto& c : cases)
    {
        Window w;
        if (c.declaresChords)
            w.store.song.extras = juce::JSON::parse (R"({"chords": [{"bar": 1, "chord": "C"}]})");
        // A leftover run from a previous song. In the rows that declare no chords the ruler has to
        // be empty right after the start, so a run that was merely left alone would show up as
        // "12" and "old".
        w.runs = { { 12.0, "old" } };
        auto analysis = w.make();
        // Has to be set before the hook is called, because that call already decides which tools
        // start.
        analysis->runTools = c.runTools;
        ASSERT_TRUE (w.store.hooks.startSongAnalysis) << "the store starts the analysis";
        w.store.hooks.startSongAnalysis();

        juce::StringArray at;
        for (auto& r : w.runs)
            at.add (juce::String (r.beat) + ":" + r.symbol);
        EXPECT_EQ (at.joinIntoString (" "), c.runsAtOnce) << "the song's own chords replace the last song's";
        EXPECT_EQ (w.shown, 1);
        EXPECT_GE (w.repaints, 1);
        // Checked before the scheduler runs: the jobs count as running from the start call on, and
        // their answers are only picked up by the delayed calls below.
        EXPECT_EQ (analysis->rulerJobs().energyRunning(), c.energyRuns);
        EXPECT_EQ (analysis->rulerJobs().chordsRunning(), c.voteRuns);

        // Plays the delayed calls until none is left. False means that 3000 calls were not enough,
        // so a job that keeps polling fails here instead of hanging.
        ASSERT_TRUE (w.sched.run());
        juce::StringArray after;
        for (auto& r : w.runs)
            after.add (juce::String (r.beat) + ":" + r.symbol);
        EXPECT_EQ (after.joinIntoString (" "), c.runsAfter);
        EXPECT_EQ (w.energy, c.energyRuns ? std::vector<float> ({ 0.5f, 1.0f }) : std::vector<float>());
        if (c.energyRuns)
            EXPECT_TRUE (w.root.argsOf ("energy_curve.py").contains ("stored"))
                << "the tool measures the store's song: " << w.root.argsOf ("energy_curve.py").joinIntoString (" ");
    }
}

TEST (SongAnalysis, TheStoreForgetsItWhenItGoes)
{
    Window w;
    // The temporary pointer is reset at once, so the analysis is already destroyed when the store
    // is looked at. A hook left behind would call into a dead object.
    w.make().reset();
    EXPECT_FALSE (w.store.hooks.startSongAnalysis);
}
