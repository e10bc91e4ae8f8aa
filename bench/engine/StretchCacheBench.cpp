// Stretched clips off the hot path, as played live (not offline): one stereo
// track holding an 8 s clip of music-like material stretched to 100 BPM from
// its 120, played block by block on this thread as the device would.
//
// BM_StretchedTrackLive: multiples of real time (x_realtime) and the ratio
// against the goal of 50x (vs_goal_50x, 1 or more meets it), for
//   0  the finer engine with its standard window stretching live (the clip's
//      full quality: what live playback did before the cache, and what
//      offline renders still do),
//   1  the short window stretching live (playback until the cache is ready),
//   2  the cached render played as a plain file.
// BM_FirstBlockAfterSeek: the audio thread's cost of the first block after a
// seek into the clip (the primer thread's work is outside the timing), with
// the stretcher primes made on the audio thread per seek (0 is the goal);
// range(0) 1 primes in place on the audio thread (as before), 0 through the
// primer thread.

#include "engine/model/StretchService.h"
#include "engine/model/WaveClip.h"
#include "engine/playback/RenderPlan.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include "BenchEngine.h"

#include <benchmark/benchmark.h>

using namespace engine;

namespace
{
using benchengine::rate;
using benchengine::sharedEngine;
constexpr int liveBlock = 256;
constexpr double goal = 50.0;

const juce::File& stretchMaterial()
{
    static juce::File f = []
    {
        auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("veskdaw-bench-stretch-material.wav");
        const int n = (int) (8.0 * rate);
        juce::AudioBuffer<float> b (2, n);
        juce::Random rng (11);
        for (int i = 0; i < n; ++i)
        {
            const double t = i / rate;
            float v = 0.0f;
            for (double hz : { 110.0, 220.0, 277.2, 329.6, 440.0, 660.0 })
                v += 0.05f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * t);
            v += 0.3f * (float) std::exp (-std::fmod (t, 0.5) * 30.0) * (rng.nextFloat() * 2.0f - 1.0f);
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

WaveClip* addClip (Edit& edit)
{
    edit.ensureNumberOfAudioTracks (1);
    edit.getTempoSequence().setBpm (0, 100.0);
    auto* c = insertWaveClip (*edit.getTrack (0), "m", stretchMaterial(), { { 0.0, 8.0 }, 0.0 });
    c->getLoopInfo().setNumBeats (16.0);
    c->setAutoTempo (true);
    return c;
}

void processBlocks (Edit& edit, juce::AudioBuffer<float>& buf, int blocks)
{
    for (int b = 0; b < blocks; ++b)
    {
        buf.clear();
        edit.getPlayback().process (buf.getArrayOfWritePointers(), 2, liveBlock);
    }
}

void BM_StretchedTrackLive (benchmark::State& state)
{
    const int mode = (int) state.range (0);
    auto& service = sharedEngine().getStretchService();
    service.getCacheFolder().deleteRecursively();   // each case starts with no cache file
    Edit edit (sharedEngine());
    auto* c = addClip (edit);
    edit.getPlayback().setRenderFormat (rate, 512);
    if (mode != 2)
        service.holdRenders (true);   // no cache: it stretches live
    edit.getTransport().setPosition (0.0);
    edit.flushPlan();
    if (mode == 2)
    {
        service.waitForRenders (120000);
        c->setGainDB (-0.5f);   // a new playback, made from the cached file
        edit.flushPlan();
    }
    if (mode == 0)
    {
        // compile the clip for in-place stretching with the standard window
        // while the transport is live (a plan compiled as for offline)
        edit.getPlayback().rendering.store (true);
        c->setTimeStretchMode (15);
        edit.flushPlan();
        edit.getPlayback().rendering.store (false);
    }

    juce::AudioBuffer<float> buf (2, liveBlock);
    const int blocks = (int) (7.0 * rate / liveBlock);   // 7 s of the clip
    edit.getPlayback().playing.store (true);
    for (auto _ : state)
    {
        state.PauseTiming();
        edit.getTransport().setPosition (0.0);
        state.ResumeTiming();
        processBlocks (edit, buf, blocks);
        benchmark::DoNotOptimize (buf.getReadPointer (0));
    }
    edit.getPlayback().playing.store (false);
    const double audioSeconds = blocks * (double) liveBlock / rate * (double) state.iterations();
    state.counters["x_realtime"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
    state.counters["vs_goal_50x"] = benchmark::Counter (audioSeconds / goal, benchmark::Counter::kIsRate);
    service.holdRenders (false);
}
BENCHMARK (BM_StretchedTrackLive)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);

void BM_FirstBlockAfterSeek (benchmark::State& state)
{
    const bool inPlace = state.range (0) == 1;
    auto& service = sharedEngine().getStretchService();
    service.getCacheFolder().deleteRecursively();   // live stretching, not a cache file
    service.holdRenders (true);   // stays on live stretching
    Edit edit (sharedEngine());
    auto* c = addClip (edit);
    c->setTimeStretchMode (4);
    edit.getPlayback().setRenderFormat (rate, 512);
    if (inPlace)
        edit.getPlayback().rendering.store (true);   // compiled to prime in place
    edit.flushPlan();
    edit.getPlayback().rendering.store (false);
    edit.getPlayback().playing.store (true);

    juce::AudioBuffer<float> buf (2, liveBlock);
    auto& stats = StretchStats::get();
    const auto primesBefore = stats.primesOnAudioThread.load();
    const auto missedBefore = stats.missedStarts.load();
    double at = 0.5;
    for (auto _ : state)
    {
        state.PauseTiming();
        at = at > 5.0 ? 0.5 : at + 0.37;
        edit.getTransport().setPosition (at);   // the primer thread prepares the place
        state.ResumeTiming();
        processBlocks (edit, buf, 1);
    }
    edit.getPlayback().playing.store (false);
    const double n = (double) juce::jmax ((juce::int64) 1, (juce::int64) state.iterations());
    state.counters["primes_on_audio_per_seek"] = (double) (stats.primesOnAudioThread.load() - primesBefore) / n;
    state.counters["missed_per_seek"] = (double) (stats.missedStarts.load() - missedBefore) / n;
    service.holdRenders (false);
}
BENCHMARK (BM_FirstBlockAfterSeek)->Arg (1)->Arg (0)->Unit (benchmark::kMicrosecond);
} // namespace
