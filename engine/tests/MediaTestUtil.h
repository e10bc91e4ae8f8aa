/*
 * Gives media tests an engine, source files with known samples and the numbers to judge a render
 * by. A test writes a WAV through the fixture, puts it into an edit from newEdit, renders a span
 * offline and measures the returned buffer with the free functions at the end. The engine's
 * default rate, the render and the WAV writers' default share one sample rate, so sample counts
 * carry over between them. Stretch renders and source files go to separate temporary folders,
 * removed on teardown.
 */
#pragma once
// Helpers for the tests of wave clips, the sampler, the equaliser, the
// compressor, modifiers and the click: an engine fixture, WAV fixtures in a
// temporary folder, and measurements (level, frequency).

#include "TestPlugins.h"

#include "engine/playback/RenderPlan.h"
#include "engine/playback/Renderer.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace engine::testing
{
constexpr double testRate = 48000.0;

class MediaBehaviour : public EngineBehaviour
{
public:
    int getNumberOfCPUsToUseForAudio() override { return 1; }
    double getDefaultSampleRate() override { return testRate; }
    int getDefaultBlockSize() override { return 512; }
    /** Stretch renders are cached in a folder of the test's own. */
    juce::File getStretchCacheFolder (const juce::String&) override { return cacheFolder; }
    // The random suffix keeps test processes running side by side out of each other's cache.
    juce::File cacheFolder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                 .getChildFile ("veskdaw-engine-stretch-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    ~MediaBehaviour() override { cacheFolder.deleteRecursively(); }
};

struct MediaFixture : public ::testing::Test
{
    MediaFixture() : engine ("media", std::make_unique<MediaBehaviour>())
    {
        registerTestPlugins (engine);
    }

    // The body runs before the members are destroyed, so the files go while the engine still
    // exists.
    ~MediaFixture() override { folder.deleteRecursively(); }

    // The caller owns the edit and must drop it before the fixture goes, because the edit refers
    // to the fixture's engine.
    std::unique_ptr<Edit> newEdit (int tracks)
    {
        auto e = std::make_unique<Edit> (engine);
        e->ensureNumberOfAudioTracks (tracks);
        return e;
    }

    // Sample 0 of the result is edit time `from`: from 1.0 with 0.5 seconds covers 1.0 to 1.5. A
    // failed render is reported but does not stop the test.
    static juce::AudioBuffer<float> render (Edit& e, double seconds, int block = 512, double from = 0.0)
    {
        juce::AudioBuffer<float> out;
        RenderOptions o;
        o.range = { from, from + seconds };
        o.sampleRate = testRate;
        o.blockSize = block;
        EXPECT_TRUE (renderToBuffer (e, o, out));
        return out;
    }

    /** Writes a stereo 32-bit float WAV made by fn(channel, sample) into the temporary folder. */
    juce::File writeWav (const juce::String& name, int numSamples, double rate,
                         const std::function<float (int, int)>& fn, int channels = 2)
    {
        folder.createDirectory();
        auto f = folder.getChildFile (name);
        // A JUCE file stream opens an existing file at its end, so an old file of this name would
        // otherwise stay in front of the new data.
        f.deleteFile();
        juce::AudioBuffer<float> b (channels, numSamples);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                b.setSample (ch, i, fn (ch, i));
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::OutputStream> os (f.createOutputStream());
        std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (os.get(), rate, (unsigned) channels, 32, {}, 0));
        EXPECT_NE (w, nullptr);
        // The writer owns the stream once it is created; keeping it here too would delete it
        // twice. The writer completes the file when it is destroyed on return.
        os.release();
        w->writeFromAudioSampleBuffer (b, 0, numSamples);
        return f;
    }

    juce::File writeSine (const juce::String& name, double seconds, double hz, float amp = 0.5f, double rate = testRate)
    {
        return writeWav (name, (int) std::llround (seconds * rate), rate, [=] (int, int i)
                         { return amp * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate); });
    }

    juce::File writeConstant (const juce::String& name, int numSamples, float value, double rate = testRate)
    {
        return writeWav (name, numSamples, rate, [=] (int, int) { return value; });
    }

    Engine engine;
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("veskdaw-engine-media-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
};

//==============================================================================
inline float peakOf (const juce::AudioBuffer<float>& b, int start, int num, int ch = 0)
{
    float m = 0.0f;
    for (int i = start; i < start + num; ++i)
        m = juce::jmax (m, std::abs (b.getSample (ch, i)));
    return m;
}

inline double rmsOf (const juce::AudioBuffer<float>& b, int start, int num, int ch = 0)
{
    double s = 0.0;
    for (int i = start; i < start + num; ++i)
        s += (double) b.getSample (ch, i) * b.getSample (ch, i);
    // An empty span gives 0 instead of a division by zero.
    return std::sqrt (s / juce::jmax (1, num));
}

// The floor turns silence into -240 dB instead of minus infinity; 0.5 gives about -6.02.
inline double toDb (double g) { return 20.0 * std::log10 (juce::jmax (1.0e-12, g)); }

/** Frequency from the upward zero crossings in a span (interpolated crossings). */
inline double zeroCrossingHz (const juce::AudioBuffer<float>& b, int start, int num, double rate, int ch = 0)
{
    double first = -1.0, last = -1.0;
    int count = 0;
    for (int i = start + 1; i < start + num; ++i)
    {
        const float a = b.getSample (ch, i - 1), c = b.getSample (ch, i);
        // Strict on one side only, so -0.1, 0, 0.1 counts as one crossing, not two.
        if (a < 0.0f && c >= 0.0f)
        {
            // With a = -0.25 and c = 0.75 the crossing lies 0.25 of a sample after i - 1.
            const double at = (i - 1) + (double) a / (double) (a - c);
            if (first < 0.0)
                first = at;
            else
                ++count;
            last = at;
        }
    }
    // The count is of whole periods, one less than the crossings: crossings at 100, 148 and 196
    // give 2 * 48000 / 96 = 1000 Hz. Fewer than two crossings give 0.
    return count > 0 ? count * rate / (last - first) : 0.0;
}

/** First and last sample whose magnitude exceeds a threshold (-1 when none). */
inline std::pair<int, int> soundingSpan (const juce::AudioBuffer<float>& b, float threshold, int ch = 0)
{
    int first = -1, last = -1;
    for (int i = 0; i < b.getNumSamples(); ++i)
        if (std::abs (b.getSample (ch, i)) > threshold)
        {
            if (first < 0)
                first = i;
            last = i;
        }
    return { first, last };
}

} // namespace engine::testing
