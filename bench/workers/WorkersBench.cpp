// Audio workers: the offline render of a light song (the demo song, a few
// Faust voices) and of the heavy song (40 Rhodes tracks, 10,000 notes) on 1,
// 2, 4 and 8 workers. Each figure is the best wall time of a few renders of
// the same range; efficiency is the speed-up over one worker divided by the
// workers, printed with its ratio against the goal of 0.75, and a line says
// whether any count rendered slower than a smaller one. A plain program: it
// measures, it does not judge.
//
//   veskdaw_bench_workers [repeats]      (default 3)

#include "../BenchSong.h"

#include <engine/bridge/EditBuilder.h>
#include <engine/plugins/EngineSetup.h>
#include <song/SongFile.h>

#include "engine/playback/Renderer.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace
{
constexpr double goal = 0.75;
constexpr double rate = 44100.0;
constexpr int block = 512;

double wallSeconds()
{
    timespec ts {};
    clock_gettime (CLOCK_MONOTONIC, &ts);
    return (double) ts.tv_sec + (double) ts.tv_nsec * 1.0e-9;
}

double processSeconds()
{
    timespec ts {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + (double) ts.tv_nsec * 1.0e-9;
}

struct Timing
{
    double wall = 1e9, cpu = 0.0;
};

/** The best wall time of `repeats` renders of [0, seconds) on an engine with
    `workers` audio threads (the CPU time is the one of that best run). */
Timing renderTimes (const veskdaw::Song& song, int workers, double seconds, int repeats)
{
    setenv ("VESKDAW_AUDIO_THREADS", juce::String (workers).toRawUTF8(), 1);
    auto eng = veskdaw::createVeskdawEngine();
    Timing best;
    {
        auto edit = veskdaw::buildEdit (*eng, song, engine::Edit::forRendering);
        if (edit == nullptr)
            return best;
        engine::RenderOptions o;
        o.range = { 0.0, seconds };
        o.sampleRate = rate;
        o.blockSize = block;
        for (int r = 0; r < repeats; ++r)
        {
            juce::AudioBuffer<float> out;
            const double w0 = wallSeconds(), c0 = processSeconds();
            engine::renderToBuffer (*edit, o, out);
            const double w = wallSeconds() - w0, c = processSeconds() - c0;
            if (w < best.wall)
                best = { w, c };
        }
    }
    eng.reset();
    return best;
}

void measure (const char* name, const veskdaw::Song& song, double seconds, int repeats)
{
    std::printf ("%s, %.0f s rendered, best of %d:\n", name, seconds, repeats);
    double one = 0.0, previous = 1e9;
    int previousWorkers = 0;
    bool slower = false;
    for (int workers : { 1, 2, 4, 8 })
    {
        const auto t = renderTimes (song, workers, seconds, repeats);
        if (workers == 1)
            one = t.wall;
        const double efficiency = one / (workers * t.wall);
        std::printf ("  %d worker(s): %8.1f ms wall (%5.1fx real time), %8.1f ms CPU, efficiency %.2f = %.2fx the %.2f goal\n",
                     workers, t.wall * 1000.0, seconds / t.wall, t.cpu * 1000.0, efficiency, efficiency / goal, goal);
        if (t.wall > previous)
        {
            std::printf ("  %d workers render slower than %d (%.2fx the time)\n", workers, previousWorkers, t.wall / previous);
            slower = true;
        }
        previous = t.wall;
        previousWorkers = workers;
    }
    if (! slower)
        std::printf ("  never slower with more workers\n");
}
} // namespace

int main (int argc, char** argv)
{
    const int repeats = argc > 1 ? juce::jmax (1, std::atoi (argv[1])) : 3;
    juce::ScopedJuceInitialiser_GUI gui;
    std::printf ("%d CPUs; workers include the rendering thread\n", juce::SystemStats::getNumCpus());

    veskdaw::Song demo;
    if (veskdaw::parseSong (juce::File (VESKDAW_BENCH_SONGS "/demo_track.json"), demo))
        measure ("light song (the demo)", demo, 20.0, repeats);
    else
        std::printf ("the demo song did not read\n");

    measure ("heavy song (40 tracks, 10,000 notes)", benchSong (40, 250, 7), 20.0, repeats);
    return 0;
}
