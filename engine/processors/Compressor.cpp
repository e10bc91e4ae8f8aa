/*
 * Compresses a stereo block in place, with one gain for both channels. applyToBuffer reads the
 * limited settings once per block, follows the louder channel sample by sample, turns that level
 * into a reduction through gainReductionDb and multiplies in the output gain. The envelope and
 * last output gain carry over between blocks until reset clears them; the reduction and resting
 * state are published as atomics.
 */
#include "Compressor.h"

#include <cmath>

namespace engine
{
const char* CompressorPlugin::xmlTypeName = "compressor";

namespace
{
constexpr float minThreshold = 1.0e-5f;   // -100 dB
constexpr float minInverseRatio = 0.01f;  // 100:1

float sane (float v, float lo, float hi, float fallback) noexcept
{
    // The finite test comes first because NaN would pass through jlimit unchanged.
    return std::isfinite (v) ? juce::jlimit (lo, hi, v) : fallback;
}

juce::NormalisableRange<float> skewed (float lo, float hi, float centre)
{
    juce::NormalisableRange<float> r (lo, hi);
    r.setSkewForCentre (centre);
    return r;
}
} // namespace

CompressorPlugin::CompressorPlugin (PluginCreationInfo info) : Plugin (info)
{
    thresholdGain = addParam ("threshold", "Threshold", { minThreshold, 1.0f }, 0.25f);
    ratio = addParam ("ratio", "Ratio", { minInverseRatio, 1.0f }, 0.25f);
    attackMs = addParam ("attack", "Attack", skewed (0.1f, 500.0f, 20.0f), 10.0f);
    releaseMs = addParam ("release", "Release", skewed (1.0f, 5000.0f, 200.0f), 100.0f);
    outputDb = addParam ("output gain", "Output gain", { -24.0f, 24.0f }, 0.0f);
}

void CompressorPlugin::initialise (const PluginInitialisationInfo& info)
{
    // A rate of zero would break the division in the attack and release coefficients.
    sampleRate = info.sampleRate > 0.0 ? info.sampleRate : 44100.0;
    reset();
}

void CompressorPlugin::reset()
{
    envelope = 0.0f;
    lastOutGain = -1.0f;
    lastReduction.store (0.0f);
    restingEnvelope.store (true);
}

float CompressorPlugin::gainReductionDb (float levelDb, float thresholdDb, float inverseRatio) noexcept
{
    const float over = levelDb - thresholdDb;
    // Written as a negation so that NaN also gives no reduction.
    if (! (over > 0.0f))
        return 0.0f;
    // With level -10, threshold -20 and ratio 0.25, 10 dB over gives -7.5 dB.
    return -over * (1.0f - juce::jlimit (0.0f, 1.0f, inverseRatio));
}

CompressorPlugin::Settings CompressorPlugin::getSettings() const noexcept
{
    Settings s;
    const float thr = sane (thresholdGain->getCurrentValue(), minThreshold, 1.0f, 0.25f);
    s.thresholdDb = 20.0f * std::log10 (thr);
    // An unusable ratio falls back to 1, no compression, not to the parameter's default of 0.25.
    s.inverseRatio = sane (ratio->getCurrentValue(), minInverseRatio, 1.0f, 1.0f);
    s.attackMs = sane (attackMs->getCurrentValue(), 0.1f, 500.0f, 10.0f);
    s.releaseMs = sane (releaseMs->getCurrentValue(), 1.0f, 5000.0f, 100.0f);
    s.outputDb = sane (outputDb->getCurrentValue(), -24.0f, 24.0f, 0.0f);
    return s;
}

void CompressorPlugin::applyToBuffer (const PluginRenderContext& rc)
{
    auto& buf = *rc.destBuffer;
    const int start = rc.bufferStartSample, n = rc.bufferNumSamples;
    if (n <= 0 || buf.getNumChannels() < 2)
        return;

    const auto s = getSettings();
    // One-pole coefficient: 10 ms at 44100 Hz is 441 samples, giving about 0.0023 per sample.
    const float att = 1.0f - std::exp (-1.0f / (float) (s.attackMs * 0.001 * sampleRate));
    const float rel = 1.0f - std::exp (-1.0f / (float) (s.releaseMs * 0.001 * sampleRate));
    const float outGain = juce::Decibels::decibelsToGain (s.outputDb);
    const float fromOut = lastOutGain < 0.0f ? outGain : lastOutGain;

    auto* l = buf.getWritePointer (0, start);
    auto* r = buf.getWritePointer (1, start);
    float env = std::isfinite (envelope) ? envelope : 0.0f;
    float deepest = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const float level = juce::jmax (std::abs (l[i]), std::abs (r[i]));
        // A non-finite level would stay in the envelope for good, so the detector holds its value
        // instead.
        if (std::isfinite (level))
            env += (level > env ? att : rel) * (level - env);
        // The floor avoids the logarithm of zero and lies below the lowest threshold, -100 dB.
        const float levelDb = env > 1.0e-6f ? 20.0f * std::log10 (env) : -120.0f;
        const float grDb = gainReductionDb (levelDb, s.thresholdDb, s.inverseRatio);
        deepest = juce::jmin (deepest, grDb);
        // Using i + 1 lands the last sample on outGain, where the next block starts.
        const float og = fromOut + (outGain - fromOut) * (float) (i + 1) / (float) n;
        const float g = std::pow (10.0f, grDb * 0.05f) * og;
        l[i] *= g;
        r[i] *= g;
    }
    // Ends the release tail before it decays into slow denormal numbers.
    envelope = env < 1.0e-20f ? 0.0f : env;
    restingEnvelope.store (envelope < 1.0e-9f, std::memory_order_relaxed);
    lastOutGain = outGain;
    lastReduction.store (-deepest, std::memory_order_relaxed);
}

} // namespace engine
