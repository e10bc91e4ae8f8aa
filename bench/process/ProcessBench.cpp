// Child processes: start and reap, output capture through the pipes, and the
// kill-and-reap of a running child.

#include "song/Subprocess.h"

#include <benchmark/benchmark.h>

using veskdaw::Subprocess;

static void StartAndReap (benchmark::State& state)
{
    for (auto _ : state)
    {
        Subprocess p;
        if (! p.start ({ "/bin/true" }))
            state.SkipWithError ("start failed");
        benchmark::DoNotOptimize (p.readAllUntilExit (10000).exitCode);
    }
}
BENCHMARK (StartAndReap)->Unit (benchmark::kMillisecond);

static void CaptureOutput (benchmark::State& state)
{
    const auto bytes = juce::String (state.range (0));
    size_t total = 0;
    for (auto _ : state)
    {
        Subprocess p;
        p.start ({ "head", "-c", bytes, "/dev/zero" });
        total += p.readAllUntilExit (30000).out.size();
    }
    state.SetBytesProcessed ((int64_t) total);
}
BENCHMARK (CaptureOutput)->Arg (8 << 20)->Unit (benchmark::kMillisecond);

static void KillRunningChild (benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        auto p = std::make_unique<Subprocess>();
        p->start ({ "sleep", "30" });
        state.ResumeTiming();
        p.reset(); // the destructor kills the group and reaps
    }
}
BENCHMARK (KillRunningChild)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
