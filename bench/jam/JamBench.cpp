// The jam's phrase player over a 30-minute jam of 8-bar phrases at 120 bpm
// (16 s each, 113 phrases), every phrase a WAV file decoded as the band
// writes it, pulled in 512-sample blocks as a device would, with the owner's
// retire on each 133 ms tick. Reports the resident memory's growth from the
// first phrase to the end and the most sample memory held at once; a player
// that kept its played phrases would hold about 635 MB by the end.
// A second benchmark: the cost of one 512-sample block with a punch fading.
#include "jam/JamPlayer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <unistd.h>

namespace
{
constexpr double kRate = 44100.0;

double residentMB()
{
    std::ifstream statm ("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

bool writePhrase (const juce::File& f, int samples, int seed)
{
    juce::AudioBuffer<float> b (2, samples);
    for (int c = 0; c < 2; ++c)
    {
        auto* d = b.getWritePointer (c);
        for (int i = 0; i < samples; ++i)
            d[i] = 0.3f * std::sin ((float) i * 0.01f * (float) (seed % 7 + 1));
    }
    f.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> out (f.createOutputStream());
    std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (out.get(), kRate, 2, 16, {}, 0));
    if (w == nullptr)
        return false;
    out.release();
    return w->writeFromAudioSampleBuffer (b, 0, samples);
}

void BM_JamThirtyMinutes (benchmark::State& state)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("veskdaw_jambench_" + juce::String (getpid()));
    folder.createDirectory();
    const double phraseS = 8 * 4 * 60.0 / 120.0;
    const int phraseSamples = (int) (phraseS * kRate);
    const int tail = (int) (0.4 * kRate);
    const int phrases = (int) std::ceil (30 * 60 / phraseS);
    // four files, rewritten in turn, as the band's folder holds a few at a time
    for (int i = 0; i < 4; ++i)
        writePhrase (folder.getChildFile ("phrase_" + juce::String (i) + ".wav"), phraseSamples + tail, i);

    for (auto _ : state)
    {
        juce::AudioDeviceManager dm;
        veskdaw::JamPlayer player (dm);
        player.offline = true;
        player.setAllowedFolder (folder);
        juce::AudioBuffer<float> block (2, 512);
        const int blocksPerTick = (int) (kRate / 30.0 / 512.0 * 4.0);   // the feed's poll, every 4th UI tick
        double startMB = 0.0, peakMB = 0.0;
        size_t peakHeld = 0;
        int queued = 0, ticks = 0;
        // the band keeps one phrase ahead of the one playing
        while (true)
        {
            const auto p = player.progress();
            while (queued < phrases && queued <= p.phrase + 1)
            {
                if (! player.enqueue (folder.getChildFile ("phrase_" + juce::String (queued % 4) + ".wav"), phraseS))
                    state.SkipWithError ("a phrase did not queue");
                if (++queued == 1)
                    startMB = residentMB();
            }
            for (int i = 0; i < blocksPerTick; ++i)
                player.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, 512));
            player.retire();
            peakHeld = std::max (peakHeld, player.heldBytes());
            if (++ticks % 64 == 0)
                peakMB = std::max (peakMB, residentMB());
            if (player.finished.load())
                break;
        }
        const double endMB = residentMB();
        state.counters["phrases"] = (double) queued;
        state.counters["rss_growth_MB"] = std::max (endMB, peakMB) - startMB;
        state.counters["peak_held_MB"] = (double) peakHeld / (1024.0 * 1024.0);
        state.counters["minutes"] = (double) queued * phraseS / 60.0;
    }
    folder.deleteRecursively();
}
BENCHMARK (BM_JamThirtyMinutes)->Iterations (1)->Unit (benchmark::kMillisecond);

void BM_JamBlockWithPunch (benchmark::State& state)
{
    juce::AudioDeviceManager dm;
    veskdaw::JamPlayer player (dm);
    player.offline = true;
    juce::AudioBuffer<float> block (2, 512);
    const auto make = [] (float level, int n) {
        auto b = std::make_unique<veskdaw::JamPlayer::Buffer> (2, n);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (b->getWritePointer (c), level, n);
        return b;
    };
    int blocks = 0;
    for (auto _ : state)
    {
        if (blocks % 64 == 0)
        {
            state.PauseTiming();
            player.stop();
            player.enqueueBuffer (make (0.5f, 64 * 512 + 4410), kRate, 64 * 512 / kRate);
            player.enqueueBuffer (make (0.4f, 64 * 512), kRate, 0.0);
            player.punchInBuffer (0, 0.25, make (-0.5f, 48 * 512), kRate, 0.0);
            player.gain = 0.8f;
            state.ResumeTiming();
        }
        player.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, 512));
        benchmark::DoNotOptimize (block.getReadPointer (0)[0]);
        ++blocks;
    }
}
BENCHMARK (BM_JamBlockWithPunch);
} // namespace

BENCHMARK_MAIN();
