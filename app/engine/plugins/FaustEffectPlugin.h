#pragma once
// The engine effect that runs one two-channel Faust DSP, chosen by name ("dsp"
// in the plugin state), over the audio passing through it. Every control is an
// automatable parameter named by its label. No dry/wet mix and no bypass of its
// own (a bypassed effect is a disabled plugin); without a DSP the audio passes
// unchanged. A block whose output holds NaN or infinity becomes silence and the
// DSP is cleared. With the transport stopped, an effect whose input and
// output have stayed silent for `tailSeconds` sleeps (its DSP is not run)
// until sound, a changed control or the transport starting wakes it; the wait
// is longer than the longest echo a built-in effect keeps.

#include "FaustHost.h"

namespace veskdaw
{

class FaustFxPlugin : public FaustHostPlugin
{
public:
    static inline const char* xmlTypeName = "faustFx";

    explicit FaustFxPlugin(engine::PluginCreationInfo);
    ~FaustFxPlugin() override;

    juce::String getSelectableDescription() override { return "FaustFx"; }
    juce::String getName() const override { return "FaustFx"; }
    juce::String getPluginType() override { return xmlTypeName; }

    void initialise(const engine::PluginInitialisationInfo&) override;
    void applyToBuffer(const engine::PluginRenderContext&) override;

    /** Silence in and out, in seconds, after which the effect sleeps. */
    static constexpr double tailSeconds = 2.0;

private:
    juce::AudioBuffer<float> inputScratch;
    juce::AudioBuffer<float> outputScratch;

    void sizeScratch(int blockSize);
    void traceBinding(const FaustDspUnit&) override;
};

// The name the effect is known by in the files of this folder.
using FaustEffectPlugin = FaustFxPlugin;

} // namespace veskdaw
