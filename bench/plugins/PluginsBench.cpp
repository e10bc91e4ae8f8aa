// Costs of the program's own engine plugins on the audio thread and of the
// analysis tap's writer: the pitch-correction effect per block (detector and
// shifter together, and the detector alone), the tap's audio-thread copy per
// block, and the writer's measurement of 100 ms of audio.

#include <engine/plugins/EarsTap.h>
#include <engine/plugins/RetunePlugin.h>

#include <engine/model/Edit.h>
#include <engine/model/Engine.h>

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr double rate = 44100.0;

engine::Engine& sharedEngine()
{
    static engine::Engine e ("bench-plugins");
    return e;
}

void fillSine (juce::AudioBuffer<float>& b, double hz, juce::int64 start)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (ch, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) (start + i) / rate));
}

// One block of the retune effect on a voiced, detuned tone (range(0) = block size).
void BM_RetuneBlock (benchmark::State& state)
{
    const int block = (int) state.range (0);
    engine::Edit edit (sharedEngine());
    juce::ReferenceCountedObjectPtr<veskdaw::RetunePlugin> p (new veskdaw::RetunePlugin ({ edit, juce::ValueTree ("PLUGIN"), true }));
    p->setContext ({}, 0, false);
    p->initialise ({ rate, block });
    juce::AudioBuffer<float> buf (2, block);
    juce::int64 pos = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        fillSine (buf, 446.0, pos);
        state.ResumeTiming();
        engine::PluginRenderContext c;
        c.destBuffer = &buf;
        c.bufferNumSamples = block;
        c.editTime = { pos / rate, (pos + block) / rate };
        c.isPlaying = true;
        p->applyToBuffer (c);
        pos += block;
        benchmark::DoNotOptimize (buf.getReadPointer (0));
    }
    state.counters["cpu_per_realtime"] = benchmark::Counter ((double) block / rate, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["latency_ms"] = p->getLatencySeconds() * 1000.0;
}
BENCHMARK (BM_RetuneBlock)->Arg (64)->Arg (256)->Arg (512)->Arg (2048)->Unit (benchmark::kMicrosecond);

// The detector alone, on a full history.
void BM_RetuneDetector (benchmark::State& state)
{
    engine::Edit edit (sharedEngine());
    juce::ReferenceCountedObjectPtr<veskdaw::RetunePlugin> p (new veskdaw::RetunePlugin ({ edit, juce::ValueTree ("PLUGIN"), true }));
    p->initialise ({ rate, 512 });
    juce::AudioBuffer<float> buf (2, 4096);
    fillSine (buf, 446.0, 0);
    engine::PluginRenderContext c;
    c.destBuffer = &buf;
    c.bufferNumSamples = 4096;
    p->applyToBuffer (c);
    for (auto _ : state)
    {
        float confidence = 0.0f;
        benchmark::DoNotOptimize (p->yin (confidence));
    }
}
BENCHMARK (BM_RetuneDetector)->Unit (benchmark::kMicrosecond);

// The tap's audio-thread work per 512-sample block (the writer drains between batches).
void BM_EarsTapBlock (benchmark::State& state)
{
    engine::Edit edit (sharedEngine());
    juce::ReferenceCountedObjectPtr<veskdaw::EarsTapPlugin> tap (new veskdaw::EarsTapPlugin ({ edit, juce::ValueTree ("PLUGIN"), true }));
    juce::AudioBuffer<float> buf (2, 512);
    fillSine (buf, 997.0, 0);
    int blocks = 0;
    for (auto _ : state)
    {
        engine::PluginRenderContext c;
        c.destBuffer = &buf;
        c.bufferNumSamples = 512;
        c.editTime = { 0.0, 512 / rate };
        c.isPlaying = true;
        tap->applyToBuffer (c);
        if (++blocks == 60)   // drain as the writer would, outside the timing
        {
            state.PauseTiming();
            tap->tapFifo.reset();
            blocks = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK (BM_EarsTapBlock)->Unit (benchmark::kNanosecond);

// The writer's measurement of one 100 ms drain (4,410 stereo frames).
void BM_EarsMeasure (benchmark::State& state)
{
    veskdaw::EarsMeter m;
    m.setSampleRate (rate);
    std::vector<float> x (2 * 4410);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.5f * (float) std::sin ((double) i * 0.07);
    veskdaw::EarsFrame f;
    for (auto _ : state)
    {
        m.measure (x.data(), 4410, f);
        benchmark::DoNotOptimize (f);
        benchmark::DoNotOptimize (veskdaw::formatEarsLine (f));
    }
}
BENCHMARK (BM_EarsMeasure)->Unit (benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
