// The engraving model of a 200-bar, 16-track song: twelve pitched tracks of
// eighths, sixteenths, triplets and chords, and four drum tracks.

#include "BusySong.h"

#include <score/Model.h>

#include <benchmark/benchmark.h>

namespace
{
void BM_BuildModel (benchmark::State& state)
{
    const auto song = busySong();
    score::Options o;
    o.grid = state.range (0) == 0 ? 0.0 : 0.25;
    o.mergeDrums = true;
    size_t notes = 0;
    for (const auto& t : song.tracks)
        notes += t.notes.size();

    for (auto _ : state)
    {
        auto model = score::buildModel (song, o);
        benchmark::DoNotOptimize (model);
    }
    state.counters["notes"] = (double) notes;
}
BENCHMARK (BM_BuildModel)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
