// The hub on a heavy song (40 tracks, 10,000 notes) in a scratch payload and
// home, window-less as in the snapshot mode, on the engine's null device.
//   StartupToFirstFrame: construction, sizing and one full paint.
//   Teardown: destroying the hub (the Edit, the engine, the drains).
//   Tick/Tick playing: one UI tick with the live Edit stopped and playing.
//   GhostArrives: the window's side of one streamed ghost snapshot (the take
//   review's view change: lanes, glass, groups, cards, deck), alternating
//   between two ghosts that change five tracks and add one; the retired
//   components are deleted inside the timing. GhostDiffReference: the
//   difference of the same two songs alone, the reference the ghost's cost
//   is read against (ratio GhostArrives / GhostDiffReference).
// Run under a display (xvfb-run) like the program.

#include <shell/MainComponent.h>

#include "HeavyHub.h"

#include <engine/model/Edit.h>
#include <song/SongDiff.h>
#include <song/SongJson.h>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
struct Scratch : benchhub::Scratch
{
    Scratch() : benchhub::Scratch ("hubbench", false) {}
};

Scratch& scratch()
{
    static Scratch s;
    return s;
}

std::unique_ptr<MainComponent> startHub()
{
    auto hub = std::make_unique<MainComponent>();
    hub->setBounds (0, 0, 1680, 1020);
    auto frame = hub->createComponentSnapshot (hub->getLocalBounds());
    benchmark::DoNotOptimize (frame);
    return hub;
}

void StartupToFirstFrame (benchmark::State& state)
{
    scratch();
    for (auto _ : state)
    {
        auto hub = startHub();
        state.PauseTiming();
        hub.reset();
        state.ResumeTiming();
    }
}
BENCHMARK (StartupToFirstFrame)->Unit (benchmark::kMillisecond)->Iterations (5);

void Teardown (benchmark::State& state)
{
    scratch();
    for (auto _ : state)
    {
        state.PauseTiming();
        auto hub = startHub();
        state.ResumeTiming();
        hub.reset();
    }
}
BENCHMARK (Teardown)->Unit (benchmark::kMillisecond)->Iterations (5);

void Tick (benchmark::State& state)
{
    scratch();
    auto hub = startHub();
    if (state.range (0) != 0)
        hub->togglePlay();
    double worst = 0.0;
    for (auto _ : state)
    {
        const auto t0 = juce::Time::getMillisecondCounterHiRes();
        hub->tick();
        worst = juce::jmax (worst, juce::Time::getMillisecondCounterHiRes() - t0);
    }
    state.counters["max_ms"] = worst;
    hub->stopPlayback();
}
BENCHMARK (Tick)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond)->Iterations (600);

// A ghost of the hub's song: five tracks with notes moved and one new track;
// `variant` changes which notes move, so two ghosts differ from each other.
veskdaw::Song ghostOf (const veskdaw::Song& song, int variant)
{
    auto ghost = song;
    for (int t = 0; t < 5 && t < (int) ghost.tracks.size(); ++t)
        for (size_t n = (size_t) variant; n < ghost.tracks[(size_t) t].notes.size(); n += 7)
            ghost.tracks[(size_t) t].notes[n].pitch += 2;
    veskdaw::SongTrack extra;
    extra.name = "ghost_lead";
    extra.source.id = "pluck";
    for (int n = 0; n < 64; ++n)
    {
        veskdaw::SongNote note;
        note.start = n * 0.5 + variant * 0.25;
        note.len = 0.25;
        note.pitch = 60 + n % 12;
        note.vel = 0.8;
        extra.notes.push_back (note);
    }
    ghost.tracks.push_back (std::move (extra));
    return ghost;
}

void pumpMessages()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}

void GhostArrives (benchmark::State& state)
{
    scratch();
    auto hub = startHub();
    const veskdaw::Song ghosts[2] = { ghostOf (hub->getStore().song, 0), ghostOf (hub->getStore().song, 1) };
    hub->getReview().onGhost (ghosts[1]);
    pumpMessages();
    int k = 0;
    double worst = 0.0;
    for (auto _ : state)
    {
        const auto t0 = juce::Time::getMillisecondCounterHiRes();
        hub->getReview().onGhost (ghosts[k++ % 2]);
        pumpMessages();
        worst = juce::jmax (worst, juce::Time::getMillisecondCounterHiRes() - t0);
    }
    state.counters["max_ms"] = worst;
    state.counters["lanes"] = hub->getNumLanes();
}
BENCHMARK (GhostArrives)->Unit (benchmark::kMicrosecond)->Iterations (60);

void GhostDiffReference (benchmark::State& state)
{
    scratch();
    auto hub = startHub();
    const veskdaw::Song ghosts[2] = { ghostOf (hub->getStore().song, 0), ghostOf (hub->getStore().song, 1) };
    int k = 0;
    for (auto _ : state)
    {
        auto d = diffSongs (hub->getStore().song, ghosts[k++ % 2]);
        benchmark::DoNotOptimize (d);
    }
}
BENCHMARK (GhostDiffReference)->Unit (benchmark::kMicrosecond)->Iterations (60);
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI gui;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
