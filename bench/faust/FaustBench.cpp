// Faust hosts: a 512-sample block through FaustInstrumentPlugin and
// FaustFxPlugin beside the bare compute of the same DSP (the host's overhead
// is the difference), a rebuild on the message thread, and the run-time compile.

#include "engine/plugins/FaustCompiler.h"
#include "engine/plugins/FaustEffectPlugin.h"
#include "engine/plugins/FaustInstrumentPlugin.h"

#include "dsp/FaustDsp.h"
#include "engine/model/Edit.h"
#include "engine/model/Engine.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace
{
// Shared by makeHost, both run loops and the item counts, so host and bare figures cover the same
// number of samples per iteration.
constexpr int block = 512;

struct World
{
    engine::Engine eng { "faust-bench" };
    std::unique_ptr<engine::Edit> edit = std::make_unique<engine::Edit>(eng);
    // The edit is built on a reference to eng, so it has to go first.
    ~World() { edit.reset(); }
};

World& world()
{
    static World w;
    return w;
}

// Gives the host its DSP name before initialise prepares it, at the same 48 kHz and block size as
// runBare. The returned pointer owns the plugin, which must not outlive the edit in world().
template <typename P>
juce::ReferenceCountedObjectPtr<P> makeHost(const char* dsp)
{
    juce::ReferenceCountedObjectPtr<P> p = new P({ *world().edit, juce::ValueTree("PLUGIN"), true });
    p->dspName = juce::String(dsp);
    p->initialise({ 48000.0, block });
    return p;
}

void runHost(benchmark::State& state, engine::Plugin& p, bool notes)
{
    juce::AudioBuffer<float> buf(2, block);
    // One note-on at sample 0 and no note-off; runHost decides per block whether the plugin sees
    // it.
    std::vector<engine::MidiEvent> ev { { juce::MidiMessage::noteOn(1, 48, (juce::uint8) 100), 0 } };
    engine::PluginRenderContext c;
    c.destBuffer = &buf;
    c.bufferNumSamples = block;
    c.isPlaying = true;
    int n = 0;
    for (auto _ : state)
    {
        // The plugin works in place, so without this an effect would be fed its own output from
        // the previous iteration. It also matches the silent input of runBare.
        buf.clear();
        // With notes on, blocks 0, 8, 16 and so on carry the event: one hit every 8 * 512 = 4096
        // samples, about 85 ms at 48 kHz. With notes off the count stays 0.
        c.bufferForMidiMessages = { ev.data(), notes && (n++ % 8) == 0 ? 1 : 0 };
        p.applyToBuffer(c);
        benchmark::DoNotOptimize(buf.getReadPointer(0));
    }
    // An item is one sample frame, so items per second divided by 48000 gives multiples of real
    // time.
    state.SetItemsProcessed(state.iterations() * block);
}

// Runs the DSP with its initial control values and sends no notes, so for the kick the matching
// host case is Arg(0). The pointer arrays allow for at most two inputs and two outputs.
void runBare(benchmark::State& state, const char* name)
{
    std::unique_ptr<::dsp> d(veskdaw::createFaustDsp(name));
    if (d == nullptr)
    {
        state.SkipWithError("not built");
        return;
    }
    d->init(48000);
    juce::AudioBuffer<float> in(2, block), out(2, block);
    in.clear();
    float* ins[2] = { in.getWritePointer(0), in.getWritePointer(1) };
    float* outs[2] = { out.getWritePointer(0), out.getWritePointer(1) };
    for (auto _ : state)
    {
        d->compute(block, ins, outs);
        benchmark::DoNotOptimize(outs[0]);
    }
    state.SetItemsProcessed(state.iterations() * block);
}

void BM_InstrumentHost_kick808(benchmark::State& s)
{
    auto p = makeHost<veskdaw::FaustInstrumentPlugin>("kick_808");
    runHost(s, *p, s.range(0) != 0);
}
void BM_Bare_kick808(benchmark::State& s) { runBare(s, "kick_808"); }

void BM_EffectHost_fxReverb(benchmark::State& s)
{
    auto p = makeHost<veskdaw::FaustFxPlugin>("fx_reverb");
    runHost(s, *p, false);
}
void BM_Bare_fxReverb(benchmark::State& s) { runBare(s, "fx_reverb"); }

// Message thread: a new instance, init, controls and parameter binding.
void BM_Rebuild_fxReverb(benchmark::State& s)
{
    auto p = makeHost<veskdaw::FaustFxPlugin>("fx_reverb");
    for (auto _ : s)
        p->rebuildDsp();
}

struct TempSource
{
    TempSource()
    {
        // createTempFile only picks an unused name; createDirectory on the next line makes this
        // folder along with its subfolder.
        root = juce::File::createTempFile("veskdaw-faust-bench");
        root.getChildFile("instruments").createDirectory();
        setenv("VESKDAW_ROOT", root.getFullPathName().toRawUTF8(), 1);
    }
    ~TempSource() { root.deleteRecursively(); }
    void write(const juce::String& name, const juce::String& text, int stamp)
    {
        auto f = root.getChildFile("instruments").getChildFile(name + ".dsp");
        f.replaceWithText(text);
        // Sets the time explicitly, a whole second later per stamp (stamp 2 is 1000 ms after stamp
        // 1), so quick rewrites of identical text still differ in modification time.
        f.setLastModificationTime(juce::Time(1700000000000LL + stamp * 1000LL));
    }
    juce::File root;
};

const char* smallSource = "level = hslider(\"level\", 0.5, 0, 1, 0.01);\n"
                          "process(l, r) = l * level, r * level;\n";

// A changed source: compile, instance, release of the old factory.
void BM_JitCompile(benchmark::State& s)
{
    TempSource t;
    int stamp = 0;
    for (auto _ : s)
    {
        // The text stays the same and only the stamp moves on; this write is inside the timing.
        t.write("bench_gain", smallSource, ++stamp);
        std::string error;
        std::unique_ptr<::dsp> d(veskdaw::createJitFaustDsp("bench_gain", error));
        if (d == nullptr)
            s.SkipWithError(error.c_str());
    }
}

// An unchanged source: file check, cache lookup and a new instance.
void BM_JitCachedInstance(benchmark::State& s)
{
    TempSource t;
    t.write("bench_gain_cached", smallSource, 1);
    std::string error;
    // Takes the first compile outside the timed loop, and stays alive while the loop makes further
    // instances.
    std::unique_ptr<::dsp> first(veskdaw::createJitFaustDsp("bench_gain_cached", error));
    for (auto _ : s)
    {
        std::unique_ptr<::dsp> d(veskdaw::createJitFaustDsp("bench_gain_cached", error));
        benchmark::DoNotOptimize(d.get());
    }
}
} // namespace

BENCHMARK(BM_InstrumentHost_kick808)->Arg(0)->Arg(1);
BENCHMARK(BM_Bare_kick808);
BENCHMARK(BM_EffectHost_fxReverb);
BENCHMARK(BM_Bare_fxReverb);
BENCHMARK(BM_Rebuild_fxReverb)->Unit(benchmark::kMicrosecond);
// A fixed count, so the stamps run from 1 to 20.
BENCHMARK(BM_JitCompile)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_JitCachedInstance)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
