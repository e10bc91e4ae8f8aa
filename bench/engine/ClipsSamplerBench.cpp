// Cost of wave clips and the sampler, as multiples of real time (x_realtime:
// seconds of audio rendered per second of CPU, one core): a stretched clip
// following a tempo different from its source's (both stretch modes, steady
// and ramping tempo), the same clip unstretched, and the sampler playing 16
// voices at once. Also the cost of compiling a stretched clip's playback
// (loading is cached; a new stretcher is made each time).

#include "engine/playback/Renderer.h"
#include "engine/processors/Sampler.h"
#include "engine/model/WaveClip.h"
#include "engine/tests/TestPlugins.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include "BenchEngine.h"

#include <benchmark/benchmark.h>

using namespace engine;
using namespace engine::testing;

namespace
{
using benchengine::rate;
using benchengine::block;
using benchengine::seconds;
using benchengine::sharedEngine;

/** Music-like material: a chord of partials with a decaying burst every half second. */
const juce::File& materialFile()
{
    static juce::File f = []
    {
        auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("veskdaw-bench-material.wav");
        const int n = (int) (8.0 * rate);
        juce::AudioBuffer<float> b (2, n);
        juce::Random rng (7);
        for (int i = 0; i < n; ++i)
        {
            const double t = i / rate;
            const double into = std::fmod (t, 0.5);
            float v = 0.0f;
            for (double hz : { 110.0, 220.0, 277.2, 329.6, 440.0, 660.0 })
                v += 0.05f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * t);
            v += 0.3f * (float) std::exp (-into * 30.0) * (rng.nextFloat() * 2.0f - 1.0f);
            b.setSample (0, i, v);
            b.setSample (1, i, 0.9f * v);
        }
        juce::WavAudioFormat wav;
        file.deleteFile();
        std::unique_ptr<juce::OutputStream> os (file.createOutputStream());
        std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (os.get(), rate, 2, 24, {}, 0));
        os.release();
        w->writeFromAudioSampleBuffer (b, 0, n);
        return file;
    }();
    return f;
}

void renderLoop (benchmark::State& state, Edit& edit)
{
    RenderOptions o;
    o.range = { 0.0, seconds };
    o.sampleRate = rate;
    o.blockSize = block;
    juce::AudioBuffer<float> out;
    for (auto _ : state)
    {
        renderToBuffer (edit, o, out);
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }
    state.counters["x_realtime"] = benchmark::Counter (seconds * (double) state.iterations(), benchmark::Counter::kIsRate);
}

/** range(0): 0 plain, 1 stretched standard window, 2 stretched short window ("fast");
    range(1): 1 for a tempo ramp instead of a steady tempo. */
void BM_WaveClipTrack (benchmark::State& state)
{
    Edit edit (sharedEngine());
    edit.ensureNumberOfAudioTracks (1);
    const int mode = (int) state.range (0);
    // the source is 8 s of 16 beats at 120 BPM; a clip of 24 beats loops it
    auto* c = insertWaveClip (*edit.getTrack (0), "m", materialFile(), { { 0.0, 12.0 }, 0.0 });
    c->setLoopRange ({ 0.0, 8.0 });
    if (mode > 0)
    {
        c->getLoopInfo().setNumBeats (16.0);
        c->setTimeStretchMode (mode == 2 ? 4 : 15);
        c->setAutoTempo (true);
        edit.getTempoSequence().setBpm (0, 100.0);
        if (state.range (1) == 1)
        {
            edit.getTempoSequence().setTempo (0, 90.0, 0.0f);
            edit.getTempoSequence().insertTempo (16.0, 150.0, 1.0f);
        }
    }
    renderLoop (state, edit);
}
BENCHMARK (BM_WaveClipTrack)->Args ({ 0, 0 })->Args ({ 1, 0 })->Args ({ 2, 0 })->Args ({ 1, 1 })->Args ({ 2, 1 })
    ->Unit (benchmark::kMillisecond);

/** The sampler with 16 voices sounding all the time (pitched, so interpolating; each
    note ends before the next round starts). */
void BM_Sampler16Voices (benchmark::State& state)
{
    Edit edit (sharedEngine());
    edit.ensureNumberOfAudioTracks (1);
    auto& t = *edit.getTrack (0);
    auto p = edit.getPluginCache().createNewPlugin (SamplerPlugin::xmlTypeName);
    auto* sampler = dynamic_cast<SamplerPlugin*> (p.get());
    t.getPluginList().insertPlugin (p, 0);
    sampler->addSound (materialFile().getFullPathName(), "m", 0.0, 0.0, -12.0f);
    sampler->setSoundParams (0, 60, 0, 127);
    auto* clip = t.insertMIDIClip ({ 0.0, seconds + 1.0 });
    // 16 notes a beat apart in pitch, restarted every 2 beats (each lasts longer than that)
    for (int k = 0; k < (int) (seconds * 2.0 / 2.0); ++k)
        for (int v = 0; v < 16; ++v)
            clip->getSequence().addNote (48 + v, k * 2.0, 1.9, 100, 0);
    renderLoop (state, edit);
}
BENCHMARK (BM_Sampler16Voices)->Unit (benchmark::kMillisecond);

/** Resident memory of the process in bytes (Linux). */
double residentBytes()
{
    auto statm = juce::File ("/proc/self/statm").loadFileAsString();
    auto parts = juce::StringArray::fromTokens (statm, " ", "");
    return parts.size() > 1 ? parts[1].getDoubleValue() * 4096.0 : 0.0;
}

/** One track holding the 16-beat material as an 8 s clip that follows a
    100 BPM tempo (so it is stretched). */
WaveClip* addStretchedClip (Edit& edit)
{
    edit.ensureNumberOfAudioTracks (1);
    edit.getTempoSequence().setBpm (0, 100.0);
    auto* c = insertWaveClip (*edit.getTrack (0), "m", materialFile(), { { 0.0, 8.0 }, 0.0 });
    c->getLoopInfo().setNumBeats (16.0);
    c->setAutoTempo (true);
    return c;
}

/** Compiling one stretched clip's playback (file cached): what a patch of a
    track costs; and the memory a stretched clip's playback holds (MB_each). */
void BM_StretchedClipCompile (benchmark::State& state)
{
    Edit edit (sharedEngine());
    auto* c = addStretchedClip (edit);
    ClipCompileContext ctx { edit.getTempoSequence(), rate, block };
    auto keep = c->createPlayback (ctx);   // the file stays in the cache
    int k = 0;
    for (auto _ : state)
    {
        c->setGainDB ((float) (++k % 2) - 2.0f);   // a change, so a new playback is made
        benchmark::DoNotOptimize (c->createPlayback (ctx));
    }

    const double before = residentBytes();
    std::vector<std::shared_ptr<ClipPlayback>> held;
    for (int i = 0; i < 20; ++i)
    {
        c->setGainDB (-3.0f - (float) i);
        held.push_back (c->createPlayback (ctx));
    }
    state.counters["MB_each"] = (residentBytes() - before) / 20.0 / 1.0e6;
}
BENCHMARK (BM_StretchedClipCompile)->Unit (benchmark::kMicrosecond);

/** The first block of a stretched clip after a jump when the stretcher is
    primed in place (start pad and start delay), as offline renders do, and
    as live playback did on the audio thread before the primer thread took
    that over (StretchCacheBench.cpp measures the live path now).
    range(0): the stretch mode (15 standard window, 4 short window). */
void BM_StretchedClipFirstBlock (benchmark::State& state)
{
    Edit edit (sharedEngine());
    auto* c = addStretchedClip (edit);
    c->setTimeStretchMode ((int) state.range (0));
    ClipCompileContext ctx { edit.getTempoSequence(), rate, block, true };
    auto pb = c->createPlayback (ctx);
    juce::AudioBuffer<float> buf (2, block);
    juce::int64 at = 0;
    for (auto _ : state)
    {
        ClipBlock b { at, block, rate, true, false, false };   // not contiguous: a jump
        pb->addAudio (b, buf, 0);
        at = (at + 44100) % (juce::int64) (6 * rate);
    }
}
BENCHMARK (BM_StretchedClipFirstBlock)->Arg (15)->Arg (4)->Unit (benchmark::kMicrosecond);
} // namespace


namespace
{
/** Preloading: reading an 8-second stereo 24-bit WAV into memory (nothing
    holds it between iterations, so each one reads the file), and the same at
    another rate (read, then windowed-sinc resampling). */
void BM_PreloadFile (benchmark::State& state)
{
    const double at = state.range (0) == 0 ? 0.0 : 48000.0;
    for (auto _ : state)
        benchmark::DoNotOptimize (AudioFileCache::getInstance().load (materialFile(), nullptr, at));
    state.counters["x_realtime"] = benchmark::Counter (8.0 * (double) state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK (BM_PreloadFile)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
} // namespace
