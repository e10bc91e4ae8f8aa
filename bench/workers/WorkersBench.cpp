// Audio workers: the offline render of a light song (the demo song, a few
// Faust voices) and of the heavy song (40 Rhodes tracks, 10,000 notes) on 1,
// 2, 4 and 8 workers. Each figure is the best wall time of a few renders of
// the same range (the counts take turns, round by round); the CPU time of
// all threads is given against one worker's, as the cost of sharing; efficiency is the speed-up over one worker divided by the
// workers, printed with its ratio against the goal of 0.75, and a line says
// whether any count rendered slower than a smaller one. A plain program: it
// measures, it does not judge.
//
//   veskdaw_bench_workers [rounds]      (default 7)

#include "../BenchSong.h"

#include <engine/bridge/EditBuilder.h>
#include <engine/plugins/EngineSetup.h>
#include <song/SongFile.h>

#include "engine/playback/RenderPlan.h"
#include "engine/playback/Renderer.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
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

/** One engine with `workers` audio threads and the song built on it. */
struct Rig
{
    std::unique_ptr<engine::Engine> eng;
    std::unique_ptr<engine::Edit> edit;

    Rig (const veskdaw::Song& song, int workers)
    {
        setenv ("VESKDAW_AUDIO_THREADS", juce::String (workers).toRawUTF8(), 1);
        eng = veskdaw::createVeskdawEngine();
        edit = veskdaw::buildEdit (*eng, song, engine::Edit::forRendering);
    }
    ~Rig()
    {
        edit.reset();
        eng.reset();
    }
};

/** Renders [0, seconds) once; keeps the run in `best` when its wall time is the best yet. */
void renderInto (Rig& rig, double seconds, Timing& best)
{
    engine::RenderOptions o;
    o.range = { 0.0, seconds };
    o.sampleRate = rate;
    o.blockSize = block;
    juce::AudioBuffer<float> out;
    const double w0 = wallSeconds(), c0 = processSeconds();
    engine::renderToBuffer (*rig.edit, o, out);
    const double w = wallSeconds() - w0, c = processSeconds() - c0;
    if (w < best.wall)
        best = { w, c };
}

void measure (const char* name, const veskdaw::Song& song, double seconds, int repeats)
{
    // the counts take turns round by round, so a change in the machine's
    // load falls on all of them alike; each keeps its best round
    const int counts[] = { 1, 2, 4, 8 };
    std::vector<std::unique_ptr<Rig>> rigs;
    for (int workers : counts)
        rigs.push_back (std::make_unique<Rig> (song, workers));
    std::vector<Timing> best (rigs.size());
    for (int r = 0; r < repeats; ++r)
        for (size_t i = 0; i < rigs.size(); ++i)
            if (rigs[i]->edit != nullptr)
                renderInto (*rigs[i], seconds, best[i]);

    std::printf ("%s, %.0f s rendered, best of %d (load average now %s):\n", name, seconds, repeats,
                 juce::File ("/proc/loadavg").loadFileAsString().upToFirstOccurrenceOf (" ", false, false).toRawUTF8());
    bool slower = false;
    for (size_t i = 0; i < rigs.size(); ++i)
    {
        const int workers = counts[i];
        const auto& t = best[i];
        const double efficiency = best[0].wall / (workers * t.wall);
        std::printf ("  %d worker(s): %8.1f ms wall (%5.1fx real time), CPU %.2fx one worker's, efficiency %.2f = %.2fx the %.2f goal\n",
                     workers, t.wall * 1000.0, seconds / t.wall, t.cpu / best[0].cpu, efficiency, efficiency / goal, goal);
        if (i > 0 && t.wall > best[i - 1].wall)
        {
            std::printf ("  %d workers render slower than %d (%.2fx the time)\n", workers, counts[i - 1], t.wall / best[i - 1].wall);
            slower = true;
        }
    }
    if (! slower)
        std::printf ("  never slower with more workers\n");

    // what bounds the speed-up: the dearest single item of a step against all of a block's work
    if (rigs.size() > 1 && rigs[1]->edit != nullptr)
        if (auto* plan = rigs[1]->edit->getPlayback().getCurrentPlanForMessageThread())
        {
            double all = 0.0, dearest = 0.0, returns = 0.0;
            for (auto& piece : plan->tracks)
            {
                const double c = (double) piece->costNanos.load();
                all += c;
                if (piece->isReturn)
                    returns += c;
                else
                    dearest = std::max (dearest, c);
            }
            const double master = (double) plan->master.costNanos.load();
            all += master;
            const double bound = std::max ({ dearest, returns, master });
            std::printf ("  per block: all %.0f us; dearest track %.0f us, returns %.0f us, mix and master %.0f us:"
                         " at most %.2fx faster however many workers\n",
                         all / 1000.0, dearest / 1000.0, returns / 1000.0, master / 1000.0, all / std::max (bound, 1.0));
        }
}
} // namespace

int main (int argc, char** argv)
{
    const int repeats = argc > 1 ? juce::jmax (1, std::atoi (argv[1])) : 7;
    juce::ScopedJuceInitialiser_GUI gui;
    std::printf ("%d CPUs, load average %s; workers include the rendering thread\n", juce::SystemStats::getNumCpus(),
                 juce::File ("/proc/loadavg").loadFileAsString().upToFirstOccurrenceOf (" ", false, false).toRawUTF8());

    veskdaw::Song demo;
    if (veskdaw::parseSong (juce::File (VESKDAW_BENCH_SONGS "/demo_track.json"), demo))
        measure ("light song (the demo)", demo, 20.0, repeats);
    else
        std::printf ("the demo song did not read\n");

    measure ("heavy song (40 tracks, 10,000 notes)", benchSong (40, 250, 7), 20.0, repeats);
    return 0;
}
