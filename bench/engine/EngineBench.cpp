// Engine benchmarks: offline render speed of a 16-track reference edit as a
// multiple of real time, the engine's overhead against the same plugins
// called bare in a loop, the render time on 1, 2, 4 and 8 workers, and a
// 10,000-note patch against a full plan rebuild.

#include "engine/playback/RenderPlan.h"
#include "engine/playback/Renderer.h"
#include "engine/tests/TestPlugins.h"

#include "BenchEngine.h"

#include <benchmark/benchmark.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#define CALLGRIND_DUMP_STATS_AT(what)
#endif

#include <array>
#include <chrono>
#include <ctime>
#include <cstring>

using namespace engine;
using namespace engine::testing;

namespace
{
using benchengine::rate;
using benchengine::block;
using benchengine::seconds;
using benchengine::sharedEngine;
constexpr int numTracks = 16;

/** 16 tracks: a sine instrument, a filter, a send, volume-and-pan and level meter;
    one return track; notes every eighth note for the whole range. */
std::unique_ptr<Edit> makeReferenceEdit (Engine& engine = sharedEngine())
{
    auto edit = std::make_unique<Edit> (engine);
    edit->ensureNumberOfAudioTracks (numTracks + 1);
    for (int i = 0; i < numTracks; ++i)
    {
        auto* t = edit->getTrack (i);
        t->getPluginList().insertPlugin (make<SinePlugin> (*edit), 0);
        t->getPluginList().insertPlugin (make<FilterPlugin> (*edit), 1);
        auto send = make<AuxSendPlugin> (*edit);
        send->setBusNumber (1);
        send->setGainDb (-12.0f);
        t->getPluginList().insertPlugin (send, 2);
        t->getVolumePlugin()->setVolumeDb (-20.0f);
        auto* c = t->insertMIDIClip ({ 0.0, seconds + 1.0 });
        for (int n = 0; n < (int) (seconds * 4); ++n)
            c->getSequence().addNote (40 + (i * 5 + n * 7) % 40, n * 0.5 + i * 0.013, 0.4, 100, 0);
    }
    auto ret = make<AuxReturnPlugin> (*edit);
    ret->setBusNumber (1);
    edit->getTrack (numTracks)->getPluginList().insertPlugin (ret, 0);
    edit->getTrack (numTracks)->getPluginList().insertPlugin (make<FilterPlugin> (*edit), 1);
    return edit;
}

/** A track's worth of real DSP for the worker figures: 32 cascaded biquads
    per channel (roughly a synth voice with a few effects). */
class CascadePlugin : public Plugin
{
public:
    static inline const char* xmlTypeName = "benchCascade";
    explicit CascadePlugin (PluginCreationInfo i) : Plugin (i) {}
    juce::String getName() const override { return "Cascade"; }
    juce::String getPluginType() override { return xmlTypeName; }
    void initialise (const PluginInitialisationInfo&) override { for (auto& s : z) s = {}; }
    void deinitialise() override {}
    void applyToBuffer (const PluginRenderContext& c) override
    {
        // a gentle low-pass biquad (b0 b1 b2 a1 a2), the same in every stage
        constexpr float b0 = 0.0675f, b1 = 0.135f, b2 = 0.0675f, a1 = -1.143f, a2 = 0.4128f;
        for (int ch = 0; ch < 2; ++ch)
        {
            auto* d = c.destBuffer->getWritePointer (ch, c.bufferStartSample);
            for (int i = 0; i < c.bufferNumSamples; ++i)
            {
                float x = d[i];
                for (int k = 0; k < stages; ++k)
                {
                    auto& s = z[(size_t) (ch * stages + k)];
                    const float y = b0 * x + s.z1;
                    s.z1 = b1 * x - a1 * y + s.z2;
                    s.z2 = b2 * x - a2 * y;
                    x = y;
                }
                d[i] = x;
            }
        }
    }

private:
    static constexpr int stages = 32;
    struct State { float z1 = 0.0f, z2 = 0.0f; };
    std::array<State, 2 * stages> z {};
};

/** CPU time of the calling thread in seconds: steady under a loaded machine. */
double threadSeconds()
{
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + (double) ts.tv_nsec * 1.0e-9;
}

double wallSeconds()
{
    timespec ts {};
    clock_gettime (CLOCK_MONOTONIC, &ts);
    return (double) ts.tv_sec + (double) ts.tv_nsec * 1.0e-9;
}

double renderOnce (Edit& edit, double (*clock)() = &threadSeconds)
{
    juce::AudioBuffer<float> out;
    RenderOptions o;
    o.range = { 0.0, seconds };
    o.sampleRate = rate;
    o.blockSize = block;
    const auto t0 = clock();
    renderToBuffer (edit, o, out);
    return clock() - t0;
}

/** The same plugins called directly: per block, per track, instrument with
    the block's MIDI in one call, filter, send copy, volume, meter; then the
    return track on the send sum; sum everything. */
double bareOnce (Edit& edit)
{
    const int numBlocks = (int) std::ceil (seconds * rate / block);
    // pre-collect every track's events per block (outside the timing)
    std::vector<std::vector<std::vector<MidiEvent>>> events ((size_t) numTracks, std::vector<std::vector<MidiEvent>> ((size_t) numBlocks));
    for (int i = 0; i < numTracks; ++i)
    {
        auto* c = dynamic_cast<MidiClip*> (edit.getTrack (i)->getClips()[0].get());
        for (auto& n : c->getSequence().getNotes())
        {
            const auto on = (juce::int64) std::ceil (edit.tempoSequence.toTime (n.startBeat) * rate);
            const auto off = (juce::int64) std::ceil (edit.tempoSequence.toTime (n.getEndBeat()) * rate);
            if (on / block < numBlocks)
                events[(size_t) i][(size_t) (on / block)].push_back ({ juce::MidiMessage::noteOn (1, n.noteNumber, (juce::uint8) 100), (int) (on % block) });
            if (off / block < numBlocks)
                events[(size_t) i][(size_t) (off / block)].push_back ({ juce::MidiMessage::noteOff (1, n.noteNumber), (int) (off % block) });
        }
    }
    std::vector<std::vector<Plugin*>> chains;
    for (int i = 0; i <= numTracks; ++i)
    {
        std::vector<Plugin*> chain;
        for (auto* p : edit.getTrack (i)->getPluginList())
        {
            p->initialise ({ rate, block });
            chain.push_back (p);
        }
        chains.push_back (chain);
    }
    juce::AudioBuffer<float> buf (2, block), mix (2, block), sendBuf (2, block);
    const auto t0 = threadSeconds();
    const std::vector<MidiEvent> noEvents;
    for (int b = 0; b < numBlocks; ++b)
    {
        mix.clear();
        sendBuf.clear();
        for (int i = 0; i <= numTracks; ++i)
        {
            buf.clear();
            auto& ev = i < numTracks ? events[(size_t) i][(size_t) b] : noEvents;
            for (auto* p : chains[(size_t) i])
            {
                if (auto* send = dynamic_cast<AuxSendPlugin*> (p))
                {
                    const float g = juce::Decibels::decibelsToGain (send->gainParam->getCurrentValue());
                    for (int ch = 0; ch < 2; ++ch)
                        sendBuf.addFrom (ch, 0, buf.getReadPointer (ch), block, g);
                    continue;
                }
                if (dynamic_cast<AuxReturnPlugin*> (p) != nullptr)
                {
                    for (int ch = 0; ch < 2; ++ch)
                        buf.addFrom (ch, 0, sendBuf, ch, 0, block);
                    continue;
                }
                PluginRenderContext rc;
                rc.destBuffer = &buf;
                rc.bufferNumSamples = block;
                rc.bufferForMidiMessages = { ev.data(), p->takesMidiInput() ? (int) ev.size() : 0 };
                rc.isPlaying = true;
                p->applyToBuffer (rc);
            }
            for (int ch = 0; ch < 2; ++ch)
                mix.addFrom (ch, 0, buf, ch, 0, block);
        }
        benchmark::DoNotOptimize (mix.getReadPointer (0)[0]);
    }
    return threadSeconds() - t0;
}
} // namespace

static void BM_OfflineRender16Tracks (benchmark::State& state)
{
    auto edit = makeReferenceEdit();
    double total = 0.0;
    for (auto _ : state)
        total += renderOnce (*edit);
    state.counters["xRealtime"] = seconds * (double) state.iterations() / total;
}
BENCHMARK (BM_OfflineRender16Tracks)->Unit (benchmark::kMillisecond)->Iterations (5);

static void BM_BarePluginLoop16Tracks (benchmark::State& state)
{
    auto edit = makeReferenceEdit();
    double total = 0.0;
    for (auto _ : state)
        total += bareOnce (*edit);
    state.counters["xRealtime"] = seconds * (double) state.iterations() / total;
}
BENCHMARK (BM_BarePluginLoop16Tracks)->Unit (benchmark::kMillisecond)->Iterations (5);

/** A big song: the reference edit with 10,000 notes on every track. */
std::unique_ptr<Edit> makeBigEdit (std::vector<MidiList::Note>& notes)
{
    auto edit = makeReferenceEdit();
    for (int n = 0; n < 10000; ++n)
        notes.push_back ({ 30 + n % 60, n * 0.125, 0.1, 90, 0 });
    for (int i = 0; i < numTracks; ++i)
        dynamic_cast<MidiClip*> (edit->getTrack (i)->getClips()[0].get())->getSequence().setNotes (notes);
    edit->flushPlan();
    return edit;
}

// A note-list patch: one track's 10,000 notes rewritten, the plan updated.
static void BM_NoteListPatch10k (benchmark::State& state)
{
    std::vector<MidiList::Note> notes;
    auto edit = makeBigEdit (notes);
    auto* clip = dynamic_cast<MidiClip*> (edit->getTrack (0)->getClips()[0].get());
    int k = 0;
    for (auto _ : state)
    {
        const int i = k++;
        notes[(size_t) (i % 10000)].velocity = 1 + i % 127;   // a real change each time
        clip->getSequence().setNotes (notes);
        edit->flushPlan();
    }
}
BENCHMARK (BM_NoteListPatch10k)->Unit (benchmark::kMicrosecond);

// The same change followed by a full plan rebuild (every track recompiled).
static void BM_FullPlanRebuild (benchmark::State& state)
{
    std::vector<MidiList::Note> notes;
    auto edit = makeBigEdit (notes);
    auto* clip = dynamic_cast<MidiClip*> (edit->getTrack (0)->getClips()[0].get());
    int k = 0;
    for (auto _ : state)
    {
        const int i = k++;
        notes[(size_t) (i % 10000)].velocity = 1 + i % 127;
        clip->getSequence().setNotes (notes);
        edit->markPlanDirty (true);
        edit->flushPlan();
    }
}
BENCHMARK (BM_FullPlanRebuild)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    // One engine render and one bare loop of the reference edit and nothing
    // else: run under valgrind --tool=callgrind, the inclusive instruction
    // counts of renderOnce and bareOnce are the overhead in instructions,
    // which a busy machine does not disturb.
    // (valgrind --tool=callgrind --collect-atstart=no bench_engine --overhead-once:
    // the dumps "engine" and "bare" hold each one's instructions)
    if (argc > 1 && std::strcmp (argv[1], "--overhead-once") == 0)
    {
        auto edit = makeReferenceEdit();
        renderOnce (*edit);   // warm, as the best of nine below is
        CALLGRIND_TOGGLE_COLLECT;
        const double engine = renderOnce (*edit);
        CALLGRIND_TOGGLE_COLLECT;
        CALLGRIND_DUMP_STATS_AT ("engine");
        bareOnce (*edit);
        CALLGRIND_TOGGLE_COLLECT;
        const double bare = bareOnce (*edit);
        CALLGRIND_TOGGLE_COLLECT;
        CALLGRIND_DUMP_STATS_AT ("bare");
        std::printf ("engine render %.3f s, bare plugin loop %.3f s\n", engine, bare);
        return 0;
    }
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    // The overhead figure: best of nine of each (thread CPU time), same edit.
    auto edit = makeReferenceEdit();
    double engineBest = 1e9, bareBest = 1e9;
    for (int i = 0; i < 9; ++i)
    {
        engineBest = std::min (engineBest, renderOnce (*edit));
        bareBest = std::min (bareBest, bareOnce (*edit));
    }
    std::printf ("engine render: %.1fx real time; bare plugin loop: %.1fx; engine overhead: %.1f %% (%.3fx)\n",
                 seconds / engineBest, seconds / bareBest, 100.0 * (engineBest / bareBest - 1.0), engineBest / bareBest);

    // Workers: wall time of a 16-track render on 1, 2, 4 and 8 workers (best
    // of seven each); efficiency = time on 1 / (workers x time on N). Two
    // songs: the reference edit (a few microseconds of DSP a track and block,
    // so hand-over costs dominate) and the same edit with a filter cascade on
    // every track (about a synth voice and its effects).
    for (bool heavy : { false, true })
    {
        std::printf ("%s\n", heavy ? "16 tracks with a 32-biquad cascade each:" : "16-track reference edit:");
        double one = 0.0;
        for (int workers : { 1, 2, 4, 8 })
        {
            Engine engine ("bench-workers", std::make_unique<benchengine::BenchBehaviour> (workers));
            registerTestPlugins (engine);
            engine.getPluginManager().createBuiltInType<CascadePlugin>();
            auto e = makeReferenceEdit (engine);
            if (heavy)
                for (int i = 0; i < numTracks; ++i)
                    e->getTrack (i)->getPluginList().insertPlugin (make<CascadePlugin> (*e), 1);
            double best = 1e9;
            for (int i = 0; i < 7; ++i)
                best = std::min (best, renderOnce (*e, &wallSeconds));
            if (workers == 1)
                one = best;
            std::printf ("  %d worker(s): %.1f ms for %.0f s (%.1fx real time), efficiency %.2f\n", workers, best * 1000.0,
                         seconds, seconds / best, one / (workers * best));
            e.reset();
        }
    }
    benchmark::Shutdown();
    return 0;
}
