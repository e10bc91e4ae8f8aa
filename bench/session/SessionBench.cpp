// A fader move on the heavy song (40 tracks of 250 notes, Faust voices, an
// offline Edit), on the message thread:
//   BM_FaderDelta   the old road: the song's gain written, the autosave armed,
//                   then the Edit delta compares the whole song with the
//                   engine's record of it to find the one change
//   BM_FaderMixPath the mix path: SongSession::mix writes the field, arms the
//                   autosave and moves the volume parameter directly
//   BM_MasterFaderDelta   the master fader's old road: the song's master gain
//                         written, the autosave armed, the whole-song delta
//   BM_MasterFaderMixPath SongSession::mixMaster: the field, the autosave and
//                         the master volume directly
// Each iteration moves one track's fader (the tracks in turn), or the master
// fader, to a new value. After the runs, one line per fader gives the ratio
// of the two mean times.

#include <session/SongSession.h>

#include <engine/plugins/EngineSetup.h>

#include "../BenchSong.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

using namespace veskdaw;

namespace
{
struct HeavySession
{
    // The session's lines go nowhere: the bench measures the edits.
    struct Quiet final : SongSession::Lines
    {
        void status (const juce::String&) override {}
        void activity (const juce::String&) override {}
    } quiet;
    std::unique_ptr<engine::Engine> eng;
    SongSession session { quiet };

    HeavySession()
    {
        setenv ("VESKDAW_AUDIO_THREADS", "1", 0);
        eng = createVeskdawEngine();
        session.attachEngine (*eng, {});
        session.updater->attachPlayback = false;
        session.store.song = benchSong (40, 250, 7);
        session.rebuildEngine (session.store.song);
    }
    ~HeavySession() { session.releaseEngine(); }
};

std::unique_ptr<HeavySession> heavySession; // released before the JUCE shutdown

HeavySession& heavy()
{
    if (heavySession == nullptr)
        heavySession = std::make_unique<HeavySession>();
    return *heavySession;
}

double moveValue (int i) { return -1.0 - (double) (i % 17); }

void BM_FaderDelta (benchmark::State& state)
{
    auto& s = heavy().session;
    int i = 0;
    for (auto _ : state)
    {
        const int track = i % 40;
        s.store.song.tracks[(size_t) track].gainDb = moveValue (i++);
        s.store.armAutosave();
        if (! s.updater->applyEngineDelta (s.store.song, false))
            s.engineStale = true;
    }
    if (s.engineStale)
        state.SkipWithError ("the delta declined a fader move");
}
BENCHMARK (BM_FaderDelta)->Unit (benchmark::kMicrosecond);

void BM_FaderMixPath (benchmark::State& state)
{
    auto& s = heavy().session;
    int i = 0;
    for (auto _ : state)
    {
        const int track = i % 40;
        benchmark::DoNotOptimize (s.mix ({ MixMove::What::gain, track, -1, moveValue (i++) }));
    }
    if (s.engineStale)
        state.SkipWithError ("the mix path fell back to a stale engine");
}
BENCHMARK (BM_FaderMixPath)->Unit (benchmark::kMicrosecond);

void BM_MasterFaderDelta (benchmark::State& state)
{
    auto& s = heavy().session;
    int i = 0;
    for (auto _ : state)
    {
        s.store.song.masterGainDb = moveValue (i++);
        s.store.armAutosave();
        if (! s.updater->applyEngineDelta (s.store.song, false))
            s.engineStale = true;
    }
    if (s.engineStale)
        state.SkipWithError ("the delta declined a master fader move");
}
BENCHMARK (BM_MasterFaderDelta)->Unit (benchmark::kMicrosecond);

void BM_MasterFaderMixPath (benchmark::State& state)
{
    auto& s = heavy().session;
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize (s.mixMaster (moveValue (i++)));
    if (s.engineStale)
        state.SkipWithError ("the mix path fell back to a stale engine");
}
BENCHMARK (BM_MasterFaderMixPath)->Unit (benchmark::kMicrosecond);

// Keeps each benchmark's mean time per iteration for the ratio line.
struct RatioReporter : benchmark::ConsoleReporter
{
    std::map<std::string, double> meanUs;
    void ReportRuns (const std::vector<Run>& runs) override
    {
        for (const auto& r : runs)
            if (r.iterations > 0 && r.run_type == Run::RT_Iteration)
                meanUs[r.benchmark_name()] = r.real_accumulated_time * 1e6 / (double) r.iterations;
        ConsoleReporter::ReportRuns (runs);
    }
};
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI gui;
    benchmark::Initialize (&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    const std::pair<const char*, const char*> pairs[] = { { "BM_FaderDelta", "BM_FaderMixPath" },
                                                          { "BM_MasterFaderDelta", "BM_MasterFaderMixPath" } };
    for (const auto& [old, now] : pairs)
    {
        const auto before = reporter.meanUs[old], after = reporter.meanUs[now];
        if (before > 0.0 && after > 0.0)
            std::printf ("%s on 40 tracks / 10000 notes: delta %.2f us, mix path %.3f us, ratio %.0fx\n",
                         juce::String (old).contains ("Master") ? "master fader move" : "fader move", before, after,
                         before / after);
    }
    heavySession.reset();
    benchmark::Shutdown();
    return 0;
}
