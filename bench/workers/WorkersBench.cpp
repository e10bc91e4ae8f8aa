// Audio workers: the offline render of a light song (the demo song, a few
// Faust voices) and of the heavy song (40 Rhodes tracks, 10,000 notes) on 1,
// 2, 4 and 8 workers. Each figure is the median wall time of a few renders
// of the same range (the counts take turns, round by round; the best is
// given too); the CPU time of all threads (of the median round) is given
// against one worker's, as the cost of sharing; efficiency is the speed-up
// over one worker (medians) divided by the workers, printed with its ratio against the goal of 0.75, and a line says
// whether any count rendered slower than a smaller one. Next to it, the ideal
// efficiency: what every track, the return tracks and the mix and master
// cost per block on one worker (the cheapest of the rounds), laid out as the
// offline render hands them to the workers, with no hand-over and no
// waiting but for what an item reads: what the schedule itself allows,
// however loaded the machine. A plain program: it measures, it does not judge.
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
#include <functional>
#include <queue>
#include <cmath>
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

/** What a block of each piece of the plan cost on one thread on average so
    far: tracks in plan order, then the mix and master (the last entry). */
std::vector<double> costPerBlock (const engine::RenderPlan& plan)
{
    std::vector<double> nanos;
    auto add = [&] (const engine::plan::TrackPiece& piece)
    { nanos.push_back ((double) piece.timedNanos.load() / (double) std::max<juce::int64> (1, piece.timedBlocks.load())); };
    for (auto& piece : plan.tracks)
        add (*piece);
    add (plan.master);
    return nanos;
}

/** The ideal efficiency of an offline render of numBlocks blocks on
    `workers` threads, laid out as EditPlayback::renderSpans hands it out:
    per call, span groups of the rest of the split tracks' chains for a span,
    the middles of those in three parts for the next, the stage-A tracks (or
    split tracks' sources) of the next span, dearest first (a source in three
    parts a span earlier), the returns of the span before and the mix of the
    one before that; each thread takes the next item as soon as it is free,
    and an item starts once what it reads is done (its part's previous span
    and the part before it, the span's tracks for the returns, the span's
    returns for the mix, the store's last mix). sourceShare, midShare: per
    track, the part of its cost its source and its middle take when split
    (0: it cannot be split; no middle). */
double idealEfficiency (const engine::RenderPlan& plan, const std::vector<double>& cost, const std::vector<double>& sourceShare,
                        const std::vector<double>& midShare, int numBlocks, int workers)
{
    const int spanBlocks = engine::EditPlayback::offlineSpanBlocks (block), perCall = engine::EditPlayback::offlineCallSpans * spanBlocks;
    constexpr int stores = engine::RenderPlan::spanStores;
    double returns = 0.0, all = 0.0;
    struct Track { double source, mid, rest; bool split; };   // per block; an unsplit track is all source
    std::vector<Track> tracks;
    for (double c : cost)
        all += c;
    // a track splits when it costs more than a thread's share and than
    // anything that cannot split (the returns, the mix, either half of a track)
    double unsplittable = all / workers;
    for (size_t i = 0; i < plan.tracks.size(); ++i)
        unsplittable = plan.tracks[i]->isReturn ? unsplittable
                     : std::max (unsplittable, sourceShare[i] > 0.0 ? cost[i] * std::max (sourceShare[i], 1.0 - sourceShare[i]) : cost[i]);
    {
        double returnCost = 0.0;
        for (size_t i = 0; i < plan.tracks.size(); ++i)
            returnCost += plan.tracks[i]->isReturn ? cost[i] : 0.0;
        unsplittable = std::max ({ unsplittable, returnCost, cost.back() });
    }
    for (size_t i = 0; i < plan.tracks.size(); ++i)
    {
        if (plan.tracks[i]->isReturn)
            returns += cost[i];
        else if (sourceShare[i] > 0.0 && cost[i] > unsplittable)
        {
            // in three parts while the rest of its chain takes most of a thread's share
            const double rest = cost[i] * (1.0 - sourceShare[i]);
            const double mid = midShare[i] > 0.0 && rest * workers * 4 > all * 3 ? cost[i] * midShare[i] : 0.0;
            tracks.push_back ({ cost[i] * sourceShare[i], mid, std::max (0.0, rest - mid), true });
        }
        else
            tracks.push_back ({ cost[i], 0.0, 0.0, false });
    }
    const double master = cost.back();
    double dearest = std::max ({ 1.0, returns, master });
    for (auto& t : tracks)
        dearest = std::max ({ dearest, t.source, t.mid, t.rest });
    std::vector<size_t> order (tracks.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    auto rank = [&] (size_t t) { return (long long) (std::max ({ tracks[t].source, tracks[t].mid, tracks[t].rest }) * 8 / dearest); };
    std::stable_sort (order.begin(), order.end(), [&] (size_t a, size_t b) { return rank (a) > rank (b); });
    // no more threads than the dearest item leaves work for
    const int asked = workers;
    workers = std::min (workers, (int) std::ceil (all / dearest));

    double work = 0.0, time = 0.0;
    for (int done = 0; done < numBlocks; done += perCall)
    {
        const int blocks = std::min (perCall, numBlocks - done), spans = (blocks + spanBlocks - 1) / spanBlocks;
        auto countOf = [&] (int span) { return span >= 0 && span < spans ? std::min (spanBlocks, blocks - span * spanBlocks) : 0; };
        std::vector<std::vector<double>> sourceEnd (tracks.size(), std::vector<double> (spans, 0.0)), midEnd = sourceEnd, trackEnd = sourceEnd;
        std::vector<double> returnsEnd (spans, 0.0), masterEnd (spans, 0.0);
        std::priority_queue<double, std::vector<double>, std::greater<double>> free;
        for (int w = 0; w < workers; ++w)
            free.push (0.0);
        auto run = [&] (double ready, double c)
        {
            const double start = std::max (free.top(), ready);
            free.pop();
            free.push (start + c);
            work += c;
            return start + c;
        };
        auto before = [] (const std::vector<double>& ends, int span) { return span >= 0 ? ends[(size_t) span] : 0.0; };
        for (int g = -1; g < spans + 2; ++g)
        {
            if (const int c = countOf (g - 1))
                for (size_t t : order)
                    if (tracks[t].split)
                    {
                        const auto& feed = tracks[t].mid > 0.0 ? midEnd[t] : sourceEnd[t];
                        trackEnd[t][(size_t) g - 1] = run (std::max (feed[(size_t) g - 1], before (trackEnd[t], g - 2)), tracks[t].rest * c);
                    }
            if (const int c = countOf (g))
                for (size_t t : order)
                    if (tracks[t].mid > 0.0)
                        midEnd[t][(size_t) g] = run (std::max (sourceEnd[t][(size_t) g], before (midEnd[t], g - 1)), tracks[t].mid * c);
            for (size_t t : order)
            {
                const int span = tracks[t].mid > 0.0 ? g + 1 : g;
                if (const int c = countOf (span))
                {
                    auto& ends = tracks[t].split ? sourceEnd[t] : trackEnd[t];
                    ends[(size_t) span] = run (std::max (before (ends, span - 1), before (masterEnd, span - stores)), tracks[t].source * c);
                }
            }
            if (const int c = countOf (g - 1))
            {
                double ready = before (returnsEnd, g - 2);
                for (auto& t : trackEnd)
                    ready = std::max (ready, t[(size_t) g - 1]);
                returnsEnd[(size_t) g - 1] = run (ready, returns * c);
            }
            if (const int c = countOf (g - 2))
                masterEnd[(size_t) g - 2] = run (std::max (returnsEnd[(size_t) g - 2], before (masterEnd, g - 3)), master * c);
        }
        double end = 0.0;
        while (! free.empty())
        {
            end = std::max (end, free.top());
            free.pop();
        }
        time += end;
    }
    return work / (asked * std::max (time, 1.0));
}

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

/** Renders [0, seconds) once and keeps its times. */
void renderInto (Rig& rig, double seconds, std::vector<Timing>& runs)
{
    engine::RenderOptions o;
    o.range = { 0.0, seconds };
    o.sampleRate = rate;
    o.blockSize = block;
    juce::AudioBuffer<float> out;
    const double w0 = wallSeconds(), c0 = processSeconds();
    engine::renderToBuffer (*rig.edit, o, out);
    const double w = wallSeconds() - w0, c = processSeconds() - c0;
    runs.push_back ({ w, c });
}

void measure (const char* name, const veskdaw::Song& song, double seconds, int repeats)
{
    // the counts take turns round by round, so a change in the machine's
    // load falls on all of them alike
    const int counts[] = { 1, 2, 4, 8 };
    std::vector<std::unique_ptr<Rig>> rigs;
    for (int workers : counts)
        rigs.push_back (std::make_unique<Rig> (song, workers));
    std::vector<std::vector<Timing>> runs (rigs.size());
    std::vector<double> cost;   // per block on one worker, the cheapest round
    const engine::RenderPlan* plan = nullptr;
    for (int r = 0; r < repeats; ++r)
        for (size_t i = 0; i < rigs.size(); ++i)
            if (rigs[i]->edit != nullptr)
            {
                renderInto (*rigs[i], seconds, runs[i]);
                if (i != 0 || (plan = rigs[i]->edit->getPlayback().getCurrentPlanForMessageThread()) == nullptr)
                    continue;
                const auto now = costPerBlock (*plan);
                cost.resize (now.size(), 1e18);
                for (size_t j = 0; j < now.size(); ++j)
                    cost[j] = std::min (cost[j], now[j]);
            }

    std::vector<Timing> best (rigs.size()), median (rigs.size());
    for (size_t i = 0; i < rigs.size(); ++i)
        if (! runs[i].empty())
        {
            std::sort (runs[i].begin(), runs[i].end(), [] (const Timing& a, const Timing& b) { return a.wall < b.wall; });
            best[i] = runs[i].front();
            median[i] = runs[i][runs[i].size() / 2];
        }
    std::printf ("%s, %.0f s rendered, median of %d (load average now %s):\n", name, seconds, repeats,
                 juce::File ("/proc/loadavg").loadFileAsString().upToFirstOccurrenceOf (" ", false, false).toRawUTF8());
    // what a split track's source takes of its cost, as the renders on
    // several workers measured it (they split the tracks that pay)
    std::vector<double> sourceShare (cost.size(), 0.0), midShare (cost.size(), 0.0);
    for (size_t i = 1; i < rigs.size(); ++i)
        if (auto* p = rigs[i]->edit != nullptr ? rigs[i]->edit->getPlayback().getCurrentPlanForMessageThread() : nullptr)
            for (size_t t = 0; t < p->tracks.size() && t < sourceShare.size(); ++t)
            {
                const double whole = (double) std::max<juce::int64> (1, p->tracks[t]->costNanos.load());
                if (const auto source = p->tracks[t]->sourceCostNanos.load(); source > 0)
                    sourceShare[t] = std::min (1.0, (double) source / whole);
                if (const auto mid = p->tracks[t]->midCostNanos.load(); mid > 0)
                    midShare[t] = std::min (1.0 - sourceShare[t], (double) mid / whole);
            }

    bool slower = false;
    for (size_t i = 0; i < rigs.size(); ++i)
    {
        const int workers = counts[i];
        const auto& t = median[i];
        const double efficiency = median[0].wall / (workers * t.wall);
        std::printf ("  %d worker(s): %8.1f ms wall (best %.1f, %5.1fx real time), CPU %.2fx one worker's, efficiency %.2f = %.2fx the %.2f goal",
                     workers, t.wall * 1000.0, best[i].wall * 1000.0, seconds / t.wall, t.cpu / median[0].cpu, efficiency,
                     efficiency / goal, goal);
        if (plan != nullptr && ! cost.empty() && workers > 1)
            std::printf ("; ideal %.2f", idealEfficiency (*plan, cost, sourceShare, midShare, (int) std::ceil (seconds * rate / block), workers));
        std::printf ("\n");
        if (i > 0 && t.wall > median[i - 1].wall)
        {
            std::printf ("  %d workers render slower than %d (%.2fx the time)\n", workers, counts[i - 1], t.wall / median[i - 1].wall);
            slower = true;
        }
    }
    if (! slower)
        std::printf ("  never slower with more workers\n");

    // what bounds the speed-up: the dearest chain of items (a track, or a
    // split track's source, middle or the rest of its chain, the returns, the mix)
    // against all of a block's work
    if (plan != nullptr && ! cost.empty())
    {
        double all = 0.0, dearest = 0.0, returns = 0.0;
        std::printf ("  per block on one worker:");
        for (size_t i = 0; i < plan->tracks.size(); ++i)
        {
            const double c = cost[i];
            std::printf (" %s %.0f us", plan->tracks[i]->track->getName().toRawUTF8(), c / 1000.0);
            if (sourceShare[i] > 0.0 && midShare[i] > 0.0)
                std::printf (" (source %.0f, middle %.0f)", c * sourceShare[i] / 1000.0, c * midShare[i] / 1000.0);
            else if (sourceShare[i] > 0.0)
                std::printf (" (source %.0f)", c * sourceShare[i] / 1000.0);
            std::printf (",");
            all += c;
            if (plan->tracks[i]->isReturn)
                returns += c;
            else
                dearest = std::max (dearest, sourceShare[i] > 0.0 ? c * std::max ({ sourceShare[i], midShare[i], 1.0 - sourceShare[i] - midShare[i] }) : c);
        }
        std::printf ("\n");
        const double master = cost.back();
        all += master;
        const double bound = std::max ({ dearest, returns, master });
        std::printf ("  per block: all %.0f us; dearest track item %.0f us, returns %.0f us, mix and master %.0f us:"
                     " at most %.2fx faster however many workers (split tracks as measured on several)\n",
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
