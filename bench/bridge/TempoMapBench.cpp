// Tempo maps of 50,000, 100,000 and 400,000 points: the engine's tempo
// sequence set at once, and buildEdit of a one-track song with that map
// (which converts every point through the meter and sets them at once).
// Both grow as n log n; the old point-by-point insert grew as n^2.
#include <engine/bridge/EditBuilder.h>
#include <engine/plugins/EngineSetup.h>

#include <engine/model/Tempo.h>

#include <benchmark/benchmark.h>

namespace
{
std::vector<veskdaw::SongTempoPoint> tempoPoints (int n)
{
    // out of order, so the sort has work to do
    std::vector<veskdaw::SongTempoPoint> points ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const int k = (int) (((juce::int64) i * 7919) % n);
        points[(size_t) i] = { 1.0 + k * 0.01, 60.0 + (k % 120), (k % 3) * 0.5 - 0.5 };
    }
    return points;
}

void BM_TempoSequenceSetAll (benchmark::State& state)
{
    const auto song = tempoPoints ((int) state.range (0));
    std::vector<engine::TempoSequence::Tempo> points;
    for (auto& p : song)
        points.push_back ({ p.bar * 4.0, p.bpm, (float) p.curve });
    for (auto _ : state)
    {
        engine::TempoSequence t;
        t.setTempos (points);
        benchmark::DoNotOptimize (t.toTime (1000.0));
    }
    state.counters["points"] = (double) state.range (0);
}
BENCHMARK (BM_TempoSequenceSetAll)->Arg (50000)->Arg (100000)->Arg (400000)->Unit (benchmark::kMillisecond);

void BM_BuildEditTempoMap (benchmark::State& state)
{
    setenv ("VESKDAW_AUDIO_THREADS", "1", 0);
    auto engine = veskdaw::createVeskdawEngine();
    veskdaw::Song song;
    song.lengthBars = 8.0;
    song.tempoMap = tempoPoints ((int) state.range (0));
    veskdaw::SongTrack t;
    t.name = "a";
    t.source.id = "kick_808";
    song.tracks = { t };
    for (auto _ : state)
    {
        auto edit = veskdaw::buildEdit (*engine, song);
        benchmark::DoNotOptimize (edit.get());
    }
    state.counters["points"] = (double) state.range (0);
}
BENCHMARK (BM_BuildEditTempoMap)->Arg (50000)->Arg (100000)->Arg (400000)->Unit (benchmark::kMillisecond)->Iterations (3);
} // namespace
