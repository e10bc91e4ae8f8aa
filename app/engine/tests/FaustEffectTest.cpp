// The Faust effect host: channel mapping, parameter binding, pass-through
// without a DSP, bypass inside an engine render, and the guard against NaN
// and infinity in the output of either host.

#include "FaustTestUtil.h"

#include "engine/playback/Renderer.h"
#include "engine/model/Track.h"

using namespace fausttest;
using veskdaw::FaustFxPlugin;
using veskdaw::FaustInstrumentPlugin;

namespace
{
// Left: input * level + offset; right: input * level / 2 + offset.
const char* gainSource = "level = hslider(\"level\", 1, 0, 2, 0.01);\n"
                         "offset = hslider(\"offset\", 0, -1, 1, 0.01);\n"
                         "process(l, r) = l * level + offset, r * level * 0.5 + offset;\n";

struct Effect : public EngineFixture
{
    // The source is written on the first call only. Later calls in the same test return the same
    // name, so the file is not touched again and no recompile is caused.
    std::string gainDsp()
    {
        if (gainName.empty())
        {
            gainName = uniqueName("fx_gain_test");
            payload.write(gainName, gainSource);
        }
        return gainName;
    }

    // Left is a ramp i / n, so the sample at n / 2 is 0.5, as at 32 of 64 or 500 of 1000. Right is
    // a constant 0.8. The different shapes reveal swapped channels and, on the left, samples
    // written to the wrong position.
    static juce::AudioBuffer<float> input(int channels, int n)
    {
        juce::AudioBuffer<float> b(channels, n);
        for (int i = 0; i < n; ++i)
        {
            b.setSample(0, i, (float) i / (float) n);
            if (channels > 1)
                b.setSample(1, i, 0.8f);
        }
        return b;
    }

    // Calls the plugin directly, without a playback graph. The playing flag matters to the sleep
    // test, as a stopped effect may fall asleep and a playing one may not.
    static void run(engine::Plugin& p, juce::AudioBuffer<float>& b, bool playing = true)
    {
        engine::PluginRenderContext c;
        c.destBuffer = &b;
        c.bufferNumSamples = b.getNumSamples();
        c.isPlaying = playing;
        p.applyToBuffer(c);
    }

    std::string gainName;
};
} // namespace

TEST_F(Effect, RunsBothChannelsThroughTheDspWithItsParameters)
{
    auto fx = make<FaustFxPlugin>(gainDsp());
    ASSERT_TRUE(fx->hasDsp()) << fx->getLastError();
    EXPECT_EQ(fx->getBoundParams().size(), 2u);   // no label is reserved on an effect
    auto* level = fx->getAutomatableParameterByID("level");
    ASSERT_NE(level, nullptr);

    auto b = input(2, 1000);   // longer than the scratch buffers: processed in pieces
    run(*fx, b);
    EXPECT_FLOAT_EQ(b.getSample(0, 500), 0.5f);
    // Right is 0.8 * 1 * 0.5 = 0.4. Index 999 is the last sample, so the final piece of the split
    // block is checked too.
    EXPECT_FLOAT_EQ(b.getSample(1, 999), 0.4f);

    level->setParameter(1.5f, juce::dontSendNotification);   // as automation or the face would
    b = input(2, 64);
    run(*fx, b);
    // Left is 0.5 * 1.5 = 0.75 and right is 0.8 * 1.5 * 0.5 = 0.6, so the new value holds from the
    // first sample of the block.
    EXPECT_FLOAT_EQ(b.getSample(0, 32), 0.75f);
    EXPECT_FLOAT_EQ(b.getSample(1, 0), 0.6f);

    fx->setZone("level", 7.0f);   // from a song file: held to 0..2
    // The offset is held to its lower limit of -1, which the two output checks below rely on.
    fx->setZone("offset", -3.0f);
    EXPECT_FLOAT_EQ(level->getCurrentValue(), 2.0f);
    b = input(2, 64);
    run(*fx, b);
    EXPECT_FLOAT_EQ(b.getSample(0, 32), 0.0f);    // 0.5 * 2 - 1
    EXPECT_FLOAT_EQ(b.getSample(1, 0), -0.2f);    // 0.8 - 1
}

TEST_F(Effect, MonoAndSilentDestinations)
{
    auto fx = make<FaustFxPlugin>(gainDsp());
    fx->setZone("offset", 0.25f);

    // Mono: the one channel feeds both inputs and receives output 0.
    auto mono = input(1, 64);
    run(*fx, mono);
    // The ramp gives 0.5 at sample 32, and 0.5 * 1 + 0.25 = 0.75. Output 1 has no channel to go to
    // and is dropped.
    EXPECT_FLOAT_EQ(mono.getSample(0, 32), 0.75f);

    // Flagged as clear: the DSP runs on silence and its output replaces it.
    juce::AudioBuffer<float> quiet(2, 64);
    quiet.clear();
    run(*fx, quiet);
    // JUCE skips work on a buffer that is flagged as clear, so a flag left standing would make
    // later steps treat the effect's output as silence.
    EXPECT_FALSE(quiet.hasBeenCleared());
    EXPECT_FLOAT_EQ(quiet.getSample(0, 10), 0.25f);
    EXPECT_FLOAT_EQ(quiet.getSample(1, 10), 0.25f);

    // Channels from the third on pass unchanged.
    juce::AudioBuffer<float> three(3, 64);
    three.clear();
    // Writing a sample removes the clear flag, so this buffer takes the ordinary path although its
    // first two channels are silent.
    three.setSample(2, 5, 0.9f);
    run(*fx, three);
    EXPECT_FLOAT_EQ(three.getSample(2, 5), 0.9f);
    EXPECT_FLOAT_EQ(three.getSample(0, 5), 0.25f);
}

TEST_F(Effect, WithoutDspTheAudioPassesUnchanged)
{
    auto fx = make<FaustFxPlugin>("no_such_effect");
    EXPECT_FALSE(fx->hasDsp());
    EXPECT_NE(fx->getLastError().indexOf("no instruments/no_such_effect.dsp"), -1);
    auto b = input(2, 64);
    run(*fx, b);
    EXPECT_FLOAT_EQ(b.getSample(0, 32), 0.5f);
    EXPECT_FLOAT_EQ(b.getSample(1, 32), 0.8f);
}

TEST_F(Effect, ABypassedEffectIsSkippedInARender)
{
    const auto dc = uniqueName("dc_voice");
    payload.write(dc, "process = hslider(\"level\", 0.5, 0, 1, 0.01) <: _, _;");
    edit->ensureNumberOfAudioTracks(1);
    auto* track = edit->getTrack(0);
    ASSERT_NE(track, nullptr);

    auto voice = make<FaustInstrumentPlugin>(dc);
    auto fx = make<FaustFxPlugin>(gainDsp());
    fx->setZone("level", 0.5f);
    track->getPluginList().insertPlugin(voice, 0);
    // The voice at index 0 feeds the effect at index 1; in the other order the voice would not
    // pass through the gain.
    track->getPluginList().insertPlugin(fx, 1);

    // Renders 0.05 s, which is 2205 samples, and reads the middle one, away from both ends. An
    // empty result gives 0, which the check on the bypassed level then catches before the
    // division.
    auto level = [&] {
        juce::AudioBuffer<float> out;
        engine::RenderOptions o;
        o.range = { 0.0, 0.05 };
        o.sampleRate = 44100.0;
        o.blockSize = 512;
        EXPECT_TRUE(engine::renderToBuffer(*edit, o, out));
        return out.getNumSamples() > 0 ? out.getSample(0, out.getNumSamples() / 2) : 0.0f;
    };
    const float on = level();
    fx->setEnabled(false);
    const float off = level();
    ASSERT_GT(off, 0.0f);
    // The test compares a ratio, so any constant gain in the rest of the chain cancels out and
    // only the effect's level of 0.5 remains.
    EXPECT_NEAR(on / off, 0.5f, 1.0e-4f);
}

TEST_F(Effect, NonFiniteOutputBecomesSilenceAndTheDspRecovers)
{
    const auto divider = uniqueName("fx_divider");
    payload.write(divider, "process(l, r) = l / d, r / d with { d = hslider(\"div\", 1, 0, 2, 0.01); };");
    auto fx = make<FaustFxPlugin>(divider);
    ASSERT_TRUE(fx->hasDsp()) << fx->getLastError();

    fx->setZone("div", 0.0f);   // x / 0: infinity, and NaN for silent input
    auto b = input(2, 64);
    run(*fx, b);
    // The left ramp starts at 0, so its first sample is 0 / 0 and NaN, while the rest are
    // infinite. Both kinds must be replaced.
    EXPECT_EQ(peak(b), 0.0f);
    // The count goes up by one per block, though all 128 samples of this one were bad.
    EXPECT_EQ(fx->getNonFiniteBlockCount(), 1);

    fx->setZone("div", 2.0f);
    b = input(2, 64);
    run(*fx, b);
    // 0.8 / 2 = 0.4: the next block is processed normally, without rebuilding the DSP.
    EXPECT_FLOAT_EQ(b.getSample(1, 3), 0.4f);
    EXPECT_EQ(fx->getNonFiniteBlockCount(), 1);

    // The instrument host has the same guard.
    const auto spike = uniqueName("spike_voice");
    payload.write(spike, "process = 1.0 / hslider(\"den\", 1, 0, 1, 0.01) <: _, _;");
    auto voice = make<FaustInstrumentPlugin>(spike);
    voice->setZone("den", 0.0f);
    EXPECT_EQ(peak(renderBlock(*voice, 64)), 0.0f);
    EXPECT_EQ(voice->getNonFiniteBlockCount(), 1);
    voice->setZone("den", 0.5f);
    // 1 / 0.5 = 2 at the very first sample, so nothing of the bad block carries over.
    EXPECT_FLOAT_EQ(renderBlock(*voice, 64).getSample(0, 0), 2.0f);
}

TEST_F(Effect, ASourceAddedOrRepairedLaterIsPickedUpByTheRetry)
{
    const auto name = uniqueName("fx_later");
    auto fx = make<FaustFxPlugin>(name);
    EXPECT_FALSE(fx->hasDsp());
    // With no source file there is still nothing to build, so a retry reports false and can simply
    // be repeated later.
    EXPECT_FALSE(fx->retryMissingDsp());

    payload.write(name, "process = syntax error;");
    const int compiles = veskdaw::faustjit::compileCount();
    // Keeps the expected compile error out of the test output; the captured text is not examined.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(fx->retryMissingDsp());
    EXPECT_FALSE(fx->retryMissingDsp());   // unchanged: not compiled again
    testing::internal::GetCapturedStderr();
    // Two retries of the same broken file cost one compile, so repeated retries stay cheap until
    // the file changes.
    EXPECT_EQ(veskdaw::faustjit::compileCount(), compiles + 1);

    payload.write(name, "process(l, r) = l * 0.5, r * 0.5;");
    EXPECT_TRUE(fx->retryMissingDsp());
    EXPECT_TRUE(fx->hasDsp());
    EXPECT_EQ(fx->getBuiltName(), juce::String(name));
    auto b = input(2, 64);
    run(*fx, b);
    EXPECT_FLOAT_EQ(b.getSample(1, 7), 0.4f);
}

namespace
{
// One impulse of `level` at an edit time, on both channels (a source: it
// writes over its input).
class ImpulseAt : public engine::Plugin
{
public:
    ImpulseAt(engine::PluginCreationInfo i, double when, float lvl) : Plugin(i), at(when), level(lvl) {}
    juce::String getName() const override { return "ImpulseAt"; }
    juce::String getPluginType() override { return "testImpulseAt"; }
    // The rate of the render replaces the default here, before applyToBuffer turns times into
    // sample positions.
    void initialise(const engine::PluginInitialisationInfo& info) override { rate = info.sampleRate; }
    void deinitialise() override {}
    // Without this the host could skip the plugin, as nothing comes before it on the track to give
    // it input.
    bool producesAudioWhenNoAudioInput() override { return true; }
    // Finds the block that holds the impulse by comparing sample positions. At 48000 Hz, 0.25 s is
    // sample 12000; in a block of 512 starting at 11776 it is written at offset 224. The range
    // includes its first sample and excludes its end, so adjoining blocks never both write it. Two
    // channels are written, so the buffer must be stereo.
    void applyToBuffer(const engine::PluginRenderContext& c) override
    {
        const auto target = (juce::int64) std::llround(at * rate);
        const auto first = (juce::int64) std::llround(c.editTime.start * rate);
        if (c.isPlaying && target >= first && target < first + c.bufferNumSamples)
            for (int ch = 0; ch < 2; ++ch)
                c.destBuffer->setSample(ch, c.bufferStartSample + (int) (target - first), level);
    }

private:
    double at, rate = 44100.0;
    float level;
};

// Returns a position counted from the start of the buffer, not from the range, and looks at the
// left channel only. The end is excluded and the first of equal peaks wins, so a silent range
// returns its own start and fails the position checks below.
int loudestIn(const juce::AudioBuffer<float>& b, int from, int to)
{
    int best = from;
    for (int i = from; i < to; ++i)
        if (std::abs(b.getSample(0, i)) > std::abs(b.getSample(0, best)))
            best = i;
    return best;
}
} // namespace

TEST_F(Effect, LatentEffectsReportTheirDelayAndStayAlignedOnBypassedAndRemoved)
{
    // an impulse at 0.25 s through the effect and another at 0.5 s on a plain
    // track land on their samples whether the effect runs, is bypassed or is gone
    constexpr double rate = 48000.0;
    struct Case { const char* dsp; int latency; };
    for (auto c : { Case { "fx_truepeak", 288 }, Case { "fx_brickwall", 240 }, Case { "fx_softclip", 31 } })
    {
        // Each case gets its own edit, so a removed or bypassed effect from one case cannot affect
        // the delays of the next.
        auto e = std::make_unique<engine::Edit>(eng);
        e->ensureNumberOfAudioTracks(2);
        auto* a = e->getTrack(0);
        auto* b = e->getTrack(1);
        a->getPluginList().insertPlugin(new ImpulseAt({ *e, juce::ValueTree("PLUGIN"), true }, 0.25, 0.2f), 0);
        b->getPluginList().insertPlugin(new ImpulseAt({ *e, juce::ValueTree("PLUGIN"), true }, 0.5, 0.2f), 0);
        juce::ReferenceCountedObjectPtr<FaustFxPlugin> fx = new FaustFxPlugin({ *e, juce::ValueTree("PLUGIN"), true });
        fx->dspName = juce::String(c.dsp);
        // The effect is initialised before it joins the track so that its DSP and latency can be
        // checked first, at the same rate the renders use.
        fx->initialise({ rate, 512 });
        ASSERT_TRUE(fx->hasDsp()) << c.dsp << ": " << fx->getLastError();
        EXPECT_EQ(fx->getLatencySamples(), c.latency) << c.dsp;
        a->getPluginList().insertPlugin(fx, 1);

        // The states build on each other in this order: the effect is still disabled when it is
        // removed. The local pointer keeps the object alive after it has left the track.
        for (const char* state : { "on", "bypassed", "removed" })
        {
            if (juce::String(state) == "bypassed")
                fx->setEnabled(false);
            if (juce::String(state) == "removed")
                fx->deleteFromParent();
            juce::AudioBuffer<float> out;
            engine::RenderOptions o;
            o.range = { 0.0, 0.75 };
            o.sampleRate = rate;
            o.blockSize = 512;
            ASSERT_TRUE(engine::renderToBuffer(*e, o, out));
            // The first range surrounds the impulse at 0.25 s and the second the one at 0.5 s. A
            // delay of 288 samples left uncorrected would put the first peak at 12288; the second
            // shows that the plain track stays in place as well.
            EXPECT_EQ(loudestIn(out, 6000, 18000), 12000) << c.dsp << " " << state;
            EXPECT_EQ(loudestIn(out, 18000, 30000), 24000) << c.dsp << " " << state;
            // A position alone could come from a faint remainder, so the impulse must also keep a
            // clear level.
            EXPECT_GT(std::abs(out.getSample(0, 12000)), 0.05f) << c.dsp << " " << state;
        }
    }
}

TEST_F(Effect, StoppedAnEffectSleepsOnlyAfterItsEchoesEndAndWakesForInputOrPlay)
{
    // an echo 0.6 s after the input: a quiet stretch shorter than the longest echo never ends it
    const auto echo = uniqueName("fx_echo_test");
    // At 44100 Hz, 26460 samples are 0.6 s. The direct sound passes as well, so each input is
    // heard twice.
    payload.write(echo, "process(l, r) = l + l@(26460), r + r@(26460);");
    auto fx = make<FaustFxPlugin>(echo);
    ASSERT_TRUE(fx->hasDsp()) << fx->getLastError();

    const int block = 512;
    const bool stopped = false;
    float repeat = 0.0f;
    int blocks = 0;
    // The limit of 400 blocks, about 4.6 s, ends the loop if the effect never falls asleep; the
    // assertion after it then fails.
    for (; blocks < 400 && !fx->isAsleep(); ++blocks)
    {
        juce::AudioBuffer<float> b(2, block);
        b.clear();
        if (blocks == 0)
        {
            b.setSample(0, 10, 0.5f);
            b.setSample(1, 10, 0.5f);
        }
        run(*fx, b, stopped);
        // The first block is left out because it holds the direct sound. The impulse at sample 10
        // returns at 26470, which is sample 358 of block 51, so a peak of 0.5 can only be the
        // echo.
        if (blocks > 0)
            repeat = std::max(repeat, peak(b));
    }
    EXPECT_FLOAT_EQ(repeat, 0.5f) << "the echo was cut by a sleep";
    ASSERT_TRUE(fx->isAsleep());
    // The quiet tail may only be counted once the echo is over, so the earliest sleep is the delay
    // plus the tail.
    EXPECT_GE(blocks * block, 26460 + (int) (FaustFxPlugin::tailSeconds * 44100.0));

    const auto calls = fx->getComputeCalls();
    for (int i = 0; i < 20; ++i)
    {
        juce::AudioBuffer<float> b(2, block);
        b.clear();
        run(*fx, b, stopped);
        EXPECT_EQ(peak(b), 0.0f);
    }
    // An unchanged count shows that a sleeping effect skips the DSP altogether, rather than
    // computing silence.
    EXPECT_EQ(fx->getComputeCalls(), calls);

    // input wakes it at once
    auto in = input(2, block);
    run(*fx, in, stopped);
    EXPECT_FALSE(fx->isAsleep());
    EXPECT_GT(fx->getComputeCalls(), calls);
    // The waking block itself is already processed, so the start of the sound is not lost. Exactly
    // 0.8 also means that no older sound is left in the delay to be added to it.
    EXPECT_FLOAT_EQ(in.getSample(1, 100), 0.8f);

    // playing, it never sleeps, silent or not
    for (int i = 0; i < 300; ++i)
    {
        juce::AudioBuffer<float> b(2, block);
        b.clear();
        run(*fx, b, true);
    }
    EXPECT_FALSE(fx->isAsleep());

    // an effect that sounds on silence (an offset) never sleeps
    auto offset = make<FaustFxPlugin>(gainDsp());
    // Input is silent and playback stopped, as for the sleeping echo, but the output stays at
    // 0.25. Sleep must therefore depend on the output too, or this sound would be cut off.
    offset->getAutomatableParameterByID("offset")->setParameter(0.25f, juce::dontSendNotification);
    for (int i = 0; i < 300; ++i)
    {
        juce::AudioBuffer<float> b(2, block);
        b.clear();
        run(*offset, b, stopped);
    }
    EXPECT_FALSE(offset->isAsleep());
}
