// Silent voices and effects that sleep: a sparse 16-track drum song (one hit
// per track per bar at 120 bpm, each voice followed by a reverb or a filter)
// through the Faust hosts for 60 seconds, with sleeping allowed and with every
// DSP kept running, beside the bare-DSP floor (the same DSPs' compute called
// in a loop for the same samples, no host). Two runs: stopped (one bar of hits
// from live keys, then a minute at rest: what an idle window costs) and
// playing (the song as it renders). Prints CPU time as ratios against the
// floor, the share of compute calls skipped, and how far the sleeping output
// lies from the one without sleep.

#include "engine/plugins/FaustEffectPlugin.h"
#include "engine/plugins/FaustInstrumentPlugin.h"

#include "dsp/FaustDsp.h"
#include "engine/model/Edit.h"
#include "engine/model/Engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace
{
constexpr int block = 512;
constexpr double rate = 48000.0;
constexpr double seconds = 60.0;
constexpr int tracks = 16;
const char* const voices[] = { "kick_808", "snare", "hat", "clap_909", "kick_punch", "brush_snare", "hat_metal", "cowbell",
                               "conga", "shaker", "clave", "log_drum", "darbuka", "ride_cymbal", "crash_noise", "guira" };
const char* const effects[] = { "fx_reverb", "fx_filter" };

double cpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

struct Song
{
    engine::Engine eng { "sleep-bench" };
    std::unique_ptr<engine::Edit> edit = std::make_unique<engine::Edit>(eng);
    std::vector<juce::ReferenceCountedObjectPtr<veskdaw::FaustInstrumentPlugin>> voice;
    std::vector<juce::ReferenceCountedObjectPtr<veskdaw::FaustFxPlugin>> fx;

    explicit Song(bool sleep)
    {
        for (int t = 0; t < tracks; ++t)
        {
            voice.push_back(new veskdaw::FaustInstrumentPlugin({ *edit, juce::ValueTree("PLUGIN"), true }));
            voice.back()->dspName = juce::String(voices[t]);
            voice.back()->initialise({ rate, block });
            voice.back()->allowSleep(sleep);
            fx.push_back(new veskdaw::FaustFxPlugin({ *edit, juce::ValueTree("PLUGIN"), true }));
            fx.back()->dspName = juce::String(effects[t % 2]);
            fx.back()->initialise({ rate, block });
            fx.back()->allowSleep(sleep);
        }
    }
    ~Song()
    {
        voice.clear();
        fx.clear();
        edit.reset();
    }

    // One hit per track per bar (2 s), each track on its own beat of the bar.
    juce::AudioBuffer<float> render(double& cpu, bool playing)
    {
        const int total = (int) (seconds * rate);
        juce::AudioBuffer<float> mix(2, total), buf(2, block);
        mix.clear();
        const int bar = (int) (2.0 * rate);
        const double start = cpuSeconds();
        for (int pos = 0; pos < total; pos += block)
        {
            const int n = std::min(block, total - pos);
            for (int t = 0; t < tracks; ++t)
            {
                std::vector<engine::MidiEvent> ev;
                const int hit = (t % 4) * bar / 4 + (t / 4) * 331;   // its beat, nudged per row
                const int inBar = pos % bar;
                if (hit >= inBar && hit < inBar + n && (playing || pos < bar))
                {
                    ev.push_back({ juce::MidiMessage::noteOn(1, 48 + t, (juce::uint8) 100), hit - inBar });
                    ev.push_back({ juce::MidiMessage::noteOff(1, 48 + t), std::min(n - 1, hit - inBar + 2400) });
                }
                buf.clear();
                engine::PluginRenderContext c;
                c.destBuffer = &buf;
                c.bufferNumSamples = n;
                c.bufferForMidiMessages = { ev.data(), (int) ev.size() };
                c.isPlaying = c.isRendering = playing;
                voice[(size_t) t]->applyToBuffer(c);
                c.bufferForMidiMessages = {};
                fx[(size_t) t]->applyToBuffer(c);
                for (int ch = 0; ch < 2; ++ch)
                    mix.addFrom(ch, pos, buf, ch, 0, n);
            }
        }
        cpu = cpuSeconds() - start;
        return mix;
    }

    juce::uint64 computeCalls() const
    {
        juce::uint64 calls = 0;
        for (auto& v : voice)
            calls += v->getComputeCalls();
        for (auto& f : fx)
            calls += f->getComputeCalls();
        return calls;
    }
};

// The same DSPs' compute alone for the same samples: the floor.
double floorSeconds()
{
    std::vector<std::unique_ptr<::dsp>> dsps;
    for (int t = 0; t < tracks; ++t)
        for (const char* name : { voices[t], effects[t % 2] })
            if (auto* d = veskdaw::createFaustDsp(name))
            {
                d->init((int) rate);
                dsps.emplace_back(d);
            }
    juce::AudioBuffer<float> in(2, block), out(2, block);
    in.clear();
    float* ins[2] = { in.getWritePointer(0), in.getWritePointer(1) };
    float* outs[2] = { out.getWritePointer(0), out.getWritePointer(1) };
    const int total = (int) (seconds * rate);
    const double start = cpuSeconds();
    for (int pos = 0; pos < total; pos += block)
        for (auto& d : dsps)
            d->compute(std::min(block, total - pos), ins, outs);
    return cpuSeconds() - start;
}
} // namespace

namespace
{
void run(bool playing, double floor)
{
    double cpuAwake = 0.0, cpuSleep = 0.0;
    Song awake(false), sleeping(true);
    const auto a = awake.render(cpuAwake, playing);
    const auto s = sleeping.render(cpuSleep, playing);

    float peak = 0.0f, diff = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            peak = std::max(peak, std::abs(a.getSample(ch, i)));
            diff = std::max(diff, std::abs(a.getSample(ch, i) - s.getSample(ch, i)));
        }
    const double callsAwake = (double) awake.computeCalls(), callsSleep = (double) sleeping.computeCalls();
    std::printf("%s\n", playing ? "playing (the song rendered)" : "stopped (a bar of live hits, then rest)");
    std::printf("  hosts, nothing sleeps   %8.3f s CPU  %.2fx the floor\n", cpuAwake, cpuAwake / floor);
    std::printf("  hosts, silence sleeps   %8.3f s CPU  %.2fx the floor\n", cpuSleep, cpuSleep / floor);
    std::printf("  compute calls skipped   %.1f %%\n", 100.0 * (1.0 - callsSleep / std::max(1.0, callsAwake)));
    if (diff > 0.0f)
        // stopped, a voice woken by a key starts as a fresh one: its noise and
        // oscillator phases differ from a voice that ran through the silence
        std::printf("  largest difference from the output without sleep: %.1f dB below its peak%s\n",
                    20.0 * std::log10((double) peak / (double) diff),
                    playing ? "" : " (woken voices start fresh)");
    else
        std::printf("  the output equals the render without sleep sample for sample\n");
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI gui;
    const double floor = floorSeconds();
    std::printf("sparse 16-track drum song, %g s at %g Hz, %d-sample blocks\n", seconds, rate, block);
    std::printf("bare-DSP floor            %8.3f s CPU  1.00x\n", floor);
    run(false, floor);
    run(true, floor);
    return 0;
}
