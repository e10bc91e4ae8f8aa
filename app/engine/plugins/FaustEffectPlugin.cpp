#include "FaustEffectPlugin.h"

#include "FaustCompiler.h"

#include <cstdio>

namespace veskdaw
{

FaustFxPlugin::FaustFxPlugin(engine::PluginCreationInfo info)
    : FaustHostPlugin(info, {}, true)
{
    sizeScratch(512);
}

FaustFxPlugin::~FaustFxPlugin() = default;

void FaustFxPlugin::sizeScratch(int blockSize)
{
    const int n = std::max(blockSize, 512);
    if (inputScratch.getNumSamples() != n || inputScratch.getNumChannels() != 2)
        inputScratch.setSize(2, n);
    if (outputScratch.getNumSamples() != n || outputScratch.getNumChannels() != 2)
        outputScratch.setSize(2, n);
    inputScratch.clear();
    outputScratch.clear();
}

void FaustFxPlugin::initialise(const engine::PluginInitialisationInfo& info)
{
    sampleRate = info.sampleRate;
    setSleepAfterSeconds(tailSeconds, info.sampleRate);
    rebuildDsp();
    sizeScratch(info.blockSizeSamples);
    wake();
}

void FaustFxPlugin::traceBinding(const FaustDspUnit& unit)
{
    if (!fxDebug())
        return;
    for (auto* c : unit.bound)
    {
        auto stored = getStoredValues().find(c->label);
        std::fprintf(stderr, "[fxdbg] %s zone=%s param=%f pending=%f nParams=%d\n", getDspName().toRawUTF8(),
                     c->label.c_str(), (double) c->param->getCurrentValue(),
                     stored != getStoredValues().end() ? (double) stored->second : -999.0, (int) unit.bound.size());
    }
}

void FaustFxPlugin::applyToBuffer(const engine::PluginRenderContext& ctx)
{
    const faustjit::ScopedAudioThreadMark audioThread;
    if (ctx.destBuffer == nullptr)
        return;

    bool fresh = false;
    auto* unit = beginBlock(fresh);
    if (unit == nullptr)
        return;   // the audio passes unchanged

    auto& dest = *ctx.destBuffer;
    const int destChannels = dest.getNumChannels();
    if (destChannels < 1)
        return;
    bool silentInput = dest.hasBeenCleared();
    if (!silentInput)
    {
        float inputPeak = 0.0f;
        for (int j = 0; j < std::min(destChannels, 2); ++j)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax(dest.getReadPointer(j, ctx.bufferStartSample),
                                                                          ctx.bufferNumSamples);
            inputPeak = std::max({ inputPeak, std::abs(range.getStart()), std::abs(range.getEnd()) });
        }
        silentInput = inputPeak < quietLevel;
    }
    // Stopped, silent in and silent out for longer than any echo: the effect
    // sleeps and the (silent) audio passes as it is, until sound, a changed
    // control or the transport starts. Playing and rendering never sleep.
    const bool running = ctx.isPlaying || ctx.isRendering;
    if (running || zonesTouched || !silentInput)
        wake();
    if (isAsleep())
        return;
    float outputPeak = 0.0f;
    const int capacity = inputScratch.getNumSamples();
    float* ins[2] = { inputScratch.getWritePointer(0), inputScratch.getWritePointer(1) };
    float* outs[2] = { outputScratch.getWritePointer(0), outputScratch.getWritePointer(1) };

    int start = ctx.bufferStartSample;
    int count = ctx.bufferNumSamples;
    while (count > 0)
    {
        const int k = std::min(count, capacity);
        if (silentInput)
        {
            juce::FloatVectorOperations::clear(ins[0], k);
            juce::FloatVectorOperations::clear(ins[1], k);
        }
        else
        {
            // a mono destination feeds both inputs
            juce::FloatVectorOperations::copy(ins[0], dest.getReadPointer(0, start), k);
            juce::FloatVectorOperations::copy(ins[1], dest.getReadPointer(std::min(1, destChannels - 1), start), k);
        }

        unit->dsp->compute(k, ins, outs);
        countCompute();
        const bool finite = guardOutput(*unit, outs, k);
        if (finite)
            for (int j = 0; j < std::min(unit->numOutputs, 2); ++j)
            {
                const auto range = juce::FloatVectorOperations::findMinAndMax(outs[j], k);
                outputPeak = std::max({ outputPeak, std::abs(range.getStart()), std::abs(range.getEnd()) });
            }

        for (int j = 0; j < std::min(destChannels, 2); ++j)
        {
            if (finite)
                dest.copyFrom(j, start, outputScratch, std::min(j, unit->numOutputs - 1), 0, k);
            else
                juce::FloatVectorOperations::clear(dest.getWritePointer(j, start), k);
        }
        start += k;
        count -= k;
    }
    noteLoudness(*unit, outputPeak, ctx.bufferNumSamples, silentInput && !running);
}

} // namespace veskdaw
