// The four-band equaliser and the compressor on sines: shelf and peak gains,
// parameter identifiers, gain reduction at a known level, and values that
// must never reach the audio (not a number, a ratio of 0).

#include "MediaTestUtil.h"

#include "engine/processors/Compressor.h"
#include "engine/processors/Equaliser.h"

using namespace engine;
using namespace engine::testing;

namespace
{
juce::AudioBuffer<float> sine (double hz, float amp, int n)
{
    juce::AudioBuffer<float> b (2, n);
    for (int i = 0; i < n; ++i)
    {
        const float v = amp * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / testRate);
        b.setSample (0, i, v);
        b.setSample (1, i, v);
    }
    return b;
}

/** Runs a plugin over a buffer in blocks, as the render plan would. */
void run (Plugin& p, juce::AudioBuffer<float>& b, int block = 512)
{
    for (int pos = 0; pos < b.getNumSamples(); pos += block)
    {
        PluginRenderContext rc;
        rc.destBuffer = &b;
        rc.bufferStartSample = pos;
        rc.bufferNumSamples = juce::jmin (block, b.getNumSamples() - pos);
        rc.isPlaying = true;
        p.applyToBuffer (rc);
    }
}

/** Steady-state gain in dB of a plugin on a sine. */
double gainDbAt (Plugin& p, double hz, float amp = 0.25f)
{
    p.initialise ({ testRate, 512 });
    const int n = (int) testRate;   // one second; measure the last half
    auto b = sine (hz, amp, n);
    run (p, b);
    auto ref = sine (hz, amp, n);
    return toDb (rmsOf (b, n / 2, n / 2) / rmsOf (ref, n / 2, n / 2));
}

bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (ch, i)))
                return false;
    return true;
}
} // namespace

TEST_F (MediaFixture, EqualiserParametersInOrder)
{
    auto edit = newEdit (0);
    auto eq = make<EqualiserPlugin> (*edit);
    ASSERT_NE (eq, nullptr);
    const char* ids[] = { "Low-pass freq", "Low-pass gain", "Low-pass Q", "Mid freq 1", "Mid gain 1", "Mid Q 1",
                          "Mid freq 2", "Mid gain 2", "Mid Q 2", "High-pass freq", "High-pass gain", "High-pass Q" };
    ASSERT_EQ (eq->getNumAutomatableParameters(), 12);
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ (eq->getAutomatableParameter (i)->paramID, ids[i]);
        EXPECT_EQ (eq->getAutomatableParameter (i)->getParameterName(), ids[i]);
    }
    // the ranges the song's values are limited to
    eq->lowFreq->setParameter (5.0f, juce::dontSendNotification);
    eq->midQ1->setParameter (9.0f, juce::dontSendNotification);
    eq->highGain->setParameter (-35.0f, juce::dontSendNotification);
    EXPECT_EQ (eq->lowFreq->getCurrentValue(), 20.0f);
    EXPECT_EQ (eq->midQ1->getCurrentValue(), 4.0f);
    EXPECT_EQ (eq->highGain->getCurrentValue(), -20.0f);
}

TEST_F (MediaFixture, EqualiserResponsesOnSines)
{
    auto edit = newEdit (0);
    auto eq = make<EqualiserPlugin> (*edit);

    // at its defaults every band is 0 dB and the signal passes bit for bit
    eq->initialise ({ testRate, 512 });
    auto b = sine (1000.0, 0.5f, 4096), ref = b;
    run (*eq, b);
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (b.getSample (0, i), ref.getSample (0, i));

    struct Case
    {
        AutomatableParameter* freq; AutomatableParameter* gain; AutomatableParameter* q;
        float f, g, qv;
        std::vector<std::pair<double, double>> expect;   // (Hz, dB)
        double tolerance;
    };
    const Case cases[] = {
        { eq->lowFreq, eq->lowGain, eq->lowQ, 200.0f, 6.0f, 0.707f, { { 25.0, 6.0 }, { 200.0, 3.0 }, { 6000.0, 0.0 } }, 0.3 },
        { eq->highFreq, eq->highGain, eq->highQ, 4000.0f, -12.0f, 0.707f, { { 18000.0, -12.0 }, { 4000.0, -6.0 }, { 100.0, 0.0 } }, 0.5 },
        { eq->midFreq1, eq->midGain1, eq->midQ1, 1000.0f, 9.0f, 2.0f, { { 1000.0, 9.0 }, { 60.0, 0.0 }, { 15000.0, 0.0 } }, 0.15 },
        { eq->midFreq2, eq->midGain2, eq->midQ2, 3000.0f, -10.0f, 0.5f, { { 3000.0, -10.0 }, { 30.0, 0.0 } }, 0.3 },
    };
    for (auto& c : cases)
    {
        for (auto* g : { eq->lowGain, eq->midGain1, eq->midGain2, eq->highGain })
            g->setParameter (0.0f, juce::dontSendNotification);
        c.freq->setParameter (c.f, juce::dontSendNotification);
        c.gain->setParameter (c.g, juce::dontSendNotification);
        c.q->setParameter (c.qv, juce::dontSendNotification);
        for (auto& [hz, db] : c.expect)
        {
            const double measured = gainDbAt (*eq, hz);
            EXPECT_NEAR (measured, db, c.tolerance) << c.gain->paramID << " at " << hz << " Hz";
            EXPECT_NEAR (eq->getResponseDb (hz), measured, 0.05) << c.gain->paramID << " at " << hz << " Hz";
        }
    }
}

TEST_F (MediaFixture, EqualiserSurvivesBadValuesAndMovingParameters)
{
    auto edit = newEdit (0);
    auto eq = make<EqualiserPlugin> (*edit);
    eq->initialise ({ testRate, 512 });
    auto b = sine (500.0, 0.5f, 48000);
    for (int pos = 0; pos < 48000; pos += 480)
    {
        // automation writes values every block, some of them nonsense
        const int k = pos / 480;
        eq->midGain1->setCurrentValueFromAudioThread (k % 7 == 0 ? std::nanf ("") : (float) (k % 40) - 20.0f);
        eq->midFreq1->setCurrentValueFromAudioThread (k % 11 == 0 ? -5.0f : 100.0f + 50.0f * (float) (k % 30));
        eq->lowQ->setCurrentValueFromAudioThread (k % 13 == 0 ? std::numeric_limits<float>::infinity() : 0.7f);
        eq->lowGain->setCurrentValueFromAudioThread (10.0f);
        PluginRenderContext rc;
        rc.destBuffer = &b;
        rc.bufferStartSample = pos;
        rc.bufferNumSamples = 480;
        eq->applyToBuffer (rc);
    }
    EXPECT_TRUE (allFinite (b));
    EXPECT_LT (peakOf (b, 0, 48000), 0.5f * 10.0f * 3.2f);   // at most the bands' combined boost
}

TEST (Compressor, StaticCurve)
{
    struct Case { float level, threshold, inverseRatio, expected; };
    const Case cases[] = {
        { -10.0f, -20.0f, 0.25f, -7.5f },   // 10 dB over at 4:1 keeps 2.5 dB of it
        { -30.0f, -20.0f, 0.25f, 0.0f },    // below the threshold: untouched
        { 0.0f, -20.0f, 0.0f, -20.0f },     // infinite ratio: down to the threshold
        { 0.0f, -20.0f, 1.0f, 0.0f },       // 1:1
        { 0.0f, -20.0f, -3.0f, -20.0f },    // out-of-range inverse ratios are limited
        { std::nanf (""), -20.0f, 0.5f, 0.0f },
    };
    for (auto& c : cases)
        EXPECT_FLOAT_EQ (CompressorPlugin::gainReductionDb (c.level, c.threshold, c.inverseRatio), c.expected);
}

TEST_F (MediaFixture, CompressorGainReductionOnASine)
{
    auto edit = newEdit (0);
    auto comp = make<CompressorPlugin> (*edit);
    ASSERT_NE (comp, nullptr);
    EXPECT_EQ (comp->getAutomatableParameterByID ("threshold"), comp->thresholdGain);
    EXPECT_EQ (comp->getAutomatableParameterByID ("ratio"), comp->ratio);
    EXPECT_EQ (comp->getAutomatableParameterByID ("attack"), comp->attackMs);
    EXPECT_EQ (comp->getAutomatableParameterByID ("release"), comp->releaseMs);
    EXPECT_EQ (comp->getAutomatableParameterByID ("output gain"), comp->outputDb);

    // the values the song writes: threshold as a linear gain, the ratio inverted
    comp->thresholdGain->setParameter (std::pow (10.0f, -20.0f / 20.0f), juce::dontSendNotification);
    comp->ratio->setParameter (1.0f / 4.0f, juce::dontSendNotification);
    comp->attackMs->setParameter (1.0f, juce::dontSendNotification);
    comp->releaseMs->setParameter (300.0f, juce::dontSendNotification);

    // a sine peaking at -6 dB is 14 dB over: 4:1 leaves 3.5, so 10.5 dB come off
    const float amp = juce::Decibels::decibelsToGain (-6.0f);
    comp->initialise ({ testRate, 512 });
    auto b = sine (1000.0, amp, 48000);
    run (*comp, b);
    EXPECT_NEAR (toDb (peakOf (b, 36000, 12000)), -16.5, 0.4);
    EXPECT_NEAR (comp->getGainReductionDb(), 10.5, 0.4);

    // below the threshold nothing changes; the output gain applies after
    EXPECT_NEAR (gainDbAt (*comp, 1000.0, 0.05f), 0.0, 1.0e-6);
    comp->outputDb->setParameter (6.0f, juce::dontSendNotification);
    EXPECT_NEAR (gainDbAt (*comp, 1000.0, 0.05f), 6.0, 1.0e-3);

    // the strongest ratio holds the level close to the threshold
    comp->outputDb->setParameter (0.0f, juce::dontSendNotification);
    comp->ratio->setParameter (0.0f, juce::dontSendNotification);
    EXPECT_FLOAT_EQ (comp->ratio->getCurrentValue(), 0.01f);   // 0 would be a division by zero as N:1
    comp->initialise ({ testRate, 512 });
    auto c = sine (1000.0, amp, 48000);
    run (*comp, c);
    EXPECT_NEAR (toDb (peakOf (c, 36000, 12000)), -20.0 + 14.0 * 0.01, 0.4);
}

TEST_F (MediaFixture, CompressorNeverPassesBadValuesToTheAudio)
{
    auto edit = newEdit (0);
    auto comp = make<CompressorPlugin> (*edit);
    comp->thresholdGain->setParameter (0.0f, juce::dontSendNotification);   // -inf dB asked: -100 dB kept
    EXPECT_GT (comp->thresholdGain->getCurrentValue(), 0.0f);
    EXPECT_NEAR (comp->getSettings().thresholdDb, -100.0f, 1.0e-3f);

    comp->initialise ({ testRate, 512 });
    auto b = sine (200.0, 0.9f, 48000);
    const float bad[] = { std::nanf (""), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 0.0f, -1.0f };
    for (int pos = 0, k = 0; pos < 48000; pos += 512, ++k)
    {
        const float v = bad[k % 5];
        comp->thresholdGain->setCurrentValueFromAudioThread (v);
        comp->ratio->setCurrentValueFromAudioThread (bad[(k + 1) % 5]);
        comp->attackMs->setCurrentValueFromAudioThread (bad[(k + 2) % 5]);
        comp->releaseMs->setCurrentValueFromAudioThread (bad[(k + 3) % 5]);
        comp->outputDb->setCurrentValueFromAudioThread (bad[(k + 4) % 5]);
        PluginRenderContext rc;
        rc.destBuffer = &b;
        rc.bufferStartSample = pos;
        rc.bufferNumSamples = juce::jmin (512, 48000 - pos);
        comp->applyToBuffer (rc);
        const auto s = comp->getSettings();
        ASSERT_TRUE (std::isfinite (s.thresholdDb) && std::isfinite (s.inverseRatio) && std::isfinite (s.attackMs)
                     && std::isfinite (s.releaseMs) && std::isfinite (s.outputDb));
        ASSERT_GE (s.inverseRatio, 0.01f);
    }
    EXPECT_TRUE (allFinite (b));
    EXPECT_LE (peakOf (b, 0, 48000), 0.9f * juce::Decibels::decibelsToGain (24.0f));
}
