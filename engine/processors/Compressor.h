#pragma once
// The compressor: feed-forward, stereo-linked, hard knee.
//
// Parameters (IDs in the plugin's order):
//   "threshold"    linear gain 0.00001..1 (1 is 0 dBFS; 0.00001 is -100 dB)
//   "ratio"        the inverse of the N:1 ratio, 0.01..1 (0.25 is 4:1, 1 is no compression)
//   "attack"       ms 0.1..500
//   "release"      ms 1..5000
//   "output gain"  dB -24..24
// The level detector follows the louder channel's peak with the attack and
// release times; above the threshold the level is brought down to
//   threshold + (level - threshold) * ratio   (all in dB)
// and the output gain is applied after. Values that are not finite, or out of
// range (a ratio of 0 would mean dividing by zero in N:1 terms), are limited
// to the ranges above before they reach the audio.

#include "engine/model/Plugin.h"

namespace engine
{
class CompressorPlugin : public Plugin
{
public:
    static const char* xmlTypeName;   // "compressor"
    explicit CompressorPlugin (PluginCreationInfo);

    juce::String getName() const override { return "Compressor"; }
    juce::String getPluginType() override { return xmlTypeName; }
    void initialise (const PluginInitialisationInfo&) override;
    void deinitialise() override {}
    void reset() override;
    void applyToBuffer (const PluginRenderContext&) override;
    /** Resting once the detector has fallen below -180 dB (a frozen remainder
        changes the next attack by less than that). */
    bool isAtRest() const noexcept override { return restingEnvelope.load (std::memory_order_relaxed); }

    AutomatableParameter* thresholdGain = nullptr;
    AutomatableParameter* ratio = nullptr;
    AutomatableParameter* attackMs = nullptr;
    AutomatableParameter* releaseMs = nullptr;
    AutomatableParameter* outputDb = nullptr;

    /** The static curve: gain change in dB (<= 0) for an input level in dB. */
    static float gainReductionDb (float levelDb, float thresholdDb, float inverseRatio) noexcept;

    /** The deepest gain reduction (dB, >= 0) of the last block; any thread. */
    float getGainReductionDb() const noexcept { return lastReduction.load (std::memory_order_relaxed); }

    /** Sanitised parameter values, as the audio uses them. */
    struct Settings
    {
        float thresholdDb, inverseRatio, attackMs, releaseMs, outputDb;
    };
    Settings getSettings() const noexcept;

private:
    double sampleRate = 44100.0;
    float envelope = 0.0f;   // detector level, linear
    float lastOutGain = -1.0f;
    std::atomic<float> lastReduction { 0.0f };
    std::atomic<bool> restingEnvelope { true };
};

} // namespace engine
