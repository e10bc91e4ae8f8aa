// Paints of the hub on a heavy song (40 tracks, 10,000 notes), window-less
// as in the snapshot mode, into an image the window's size:
//   Warm/<view>:   a full frame of a view already shown (caches built).
//   Switch/<view>: showing the view from another one plus its first frame.
// Each prints its median as a ratio of the frame budget: 16 ms warm, 33 ms on
// a switch (budget_x <= 1 is within budget), in the message thread's CPU time
// (a paint runs on it alone; wall time on a loaded machine is also printed). Frames are painted into an
// opaque image as the window's peer does (PAINTBENCH_TARGET=argb: into a
// transparent one, as the snapshot mode does). Run under a display (xvfb-run).

#include <shell/MainComponent.h>

#include "../hub/HeavyHub.h"

#include <song/SongJson.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace
{
const char* const views[] = { "arrange", "roll", "score", "mix", "live", "rack", "rack_master", "agent", "tune", "history", "sounds", "songpick" };
constexpr int numViews = (int) (sizeof (views) / sizeof (views[0]));

struct Scratch : benchhub::Scratch
{
    Scratch() : benchhub::Scratch ("paintbench", true) {}
};

struct Hub
{
    Scratch scratch;
    std::unique_ptr<MainComponent> hub;
    ~Hub() { hub.reset(); }
    Hub()
    {
        hub = std::make_unique<MainComponent>();
        hub->setBounds (0, 0, 1680, 1020);
        frame();
    }
    // A frame as the window's peer paints it: into an opaque image (RGB), or
    // with PAINTBENCH_TARGET=argb into a transparent one as a snapshot does.
    void frame()
    {
        static const bool argb = juce::String (std::getenv ("PAINTBENCH_TARGET")) == "argb";
        juce::Image image (argb ? juce::Image::ARGB : juce::Image::RGB, hub->getWidth(), hub->getHeight(), argb);
        {
            juce::Graphics g (image);
            hub->paintEntireComponent (g, true);
        }
        benchmark::DoNotOptimize (image);
    }
    void show (const char* view)
    {
        hub->snapSetView (view);
        // what the message loop would deliver between a click and its frame
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
};

std::unique_ptr<Hub> theHub;

Hub& hub()
{
    if (theHub == nullptr)
        theHub = std::make_unique<Hub>();
    return *theHub;
}

// The calling thread's CPU time in milliseconds, and the wall clock's.
struct Clock
{
    static double cpuMs()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec * 1e3 + (double) t.tv_nsec * 1e-6;
    }
    double cpu0 = cpuMs(), wall0 = juce::Time::getMillisecondCounterHiRes();
    void stop (std::vector<double>& cpu, std::vector<double>& wall) const
    {
        cpu.push_back (cpuMs() - cpu0);
        wall.push_back (juce::Time::getMillisecondCounterHiRes() - wall0);
    }
};

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void report (benchmark::State& state, const std::vector<double>& cpu, const std::vector<double>& wall, double budget)
{
    const double m = median (cpu);
    state.counters["cpu_ms"] = m;
    state.counters["wall_ms"] = median (wall);
    state.counters["budget_x"] = m / budget;
}

void Warm (benchmark::State& state)
{
    auto& h = hub();
    const char* view = views[state.range (0)];
    state.SetLabel (view);
    h.show (view);
    h.frame();
    std::vector<double> cpu, wall;
    for (auto _ : state)
    {
        const Clock clock;
        h.frame();
        clock.stop (cpu, wall);
    }
    report (state, cpu, wall, 16.0);
}

// From the view before it in the list (the roll from the arrangement).
void Switch (benchmark::State& state)
{
    auto& h = hub();
    const int i = (int) state.range (0);
    const char* view = views[i];
    const char* from = views[i == 0 ? numViews - 1 : i - 1];
    state.SetLabel (view);
    std::vector<double> cpu, wall;
    for (auto _ : state)
    {
        state.PauseTiming();
        h.show (from);
        h.frame();
        state.ResumeTiming();
        const Clock clock;
        h.show (view);
        h.frame();
        clock.stop (cpu, wall);
    }
    report (state, cpu, wall, 33.0);
}

void allViews (benchmark::internal::Benchmark* b)
{
    for (int i = 0; i < numViews; ++i)
        b->Arg (i);
    b->Unit (benchmark::kMillisecond)->Iterations (7);
}
BENCHMARK (Warm)->Apply (allViews);
BENCHMARK (Switch)->Apply (allViews);
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI gui;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    theHub.reset();
    benchmark::Shutdown();
    return 0;
}
