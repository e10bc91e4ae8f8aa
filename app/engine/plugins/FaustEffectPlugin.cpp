#include "FaustEffectPlugin.h"

#include "FaustCompiler.h"

#include <algorithm>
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
    // Stopped, silent in and silent out for longer than any echo: the effect
    // sleeps and the (silent) audio passes as it is, until sound, a changed
    // control or the transport starts. Playing and rendering never sleep, so
    // then the input's level does not matter.
    const bool running = ctx.isPlaying || ctx.isRendering;
    const bool clearInput = dest.hasBeenCleared();
    bool silentInput = clearInput;
    if (!silentInput && !running)
    {
        std::int32_t bits = 0;
        for (int j = 0; j < std::min(destChannels, 2); ++j)
            bits = std::max(bits, largestMagnitudeBits(dest.getReadPointer(j, ctx.bufferStartSample), ctx.bufferNumSamples));
        silentInput = bits < nonFiniteMagnitudeBits && peakOfMagnitudeBits(bits) < quietLevel;
    }
    if (running || zonesTouched || !silentInput)
        wake();
    if (isAsleep())
        return;
    float outputPeak = 0.0f;
    const int capacity = inputScratch.getNumSamples();
    const int outputs = std::min(unit->numOutputs, 2);
    float* outs[2] = { outputScratch.getWritePointer(0), outputScratch.getWritePointer(1) };

    int start = ctx.bufferStartSample;
    int count = ctx.bufferNumSamples;
    while (count > 0)
    {
        const int k = std::min(count, capacity);
        // The DSP reads the destination itself (a mono one feeds both
        // inputs); an input below the quiet level while stopped goes in as silence.
        float* ins[2] = { const_cast<float*>(dest.getReadPointer(0, start)),
                          const_cast<float*>(dest.getReadPointer(std::min(1, destChannels - 1), start)) };
        if (silentInput && !clearInput)
        {
            ins[0] = inputScratch.getWritePointer(0);
            ins[1] = inputScratch.getWritePointer(1);
            juce::FloatVectorOperations::clear(ins[0], k);
            juce::FloatVectorOperations::clear(ins[1], k);
        }

        unit->dsp->compute(k, ins, outs);
        countCompute();

        // the output goes back into the destination in one pass a channel
        // that also checks it for NaN and infinity (and, stopped, finds its
        // peak, which decides the sleep)
        std::int32_t bits = 0;
        bool finite = true;
        for (int j = 0; j < std::min(destChannels, 2); ++j)
        {
            const int from = std::min(j, outputs - 1);
            auto* to = dest.getWritePointer(j, start);
            if (from != j)
                std::copy(outs[from], outs[from] + k, to);
            else if (running)
                finite = copyAllFinite(to, outs[from], k) && finite;
            else
                bits = std::max(bits, copyGauging(to, outs[from], k));
        }
        if (outputs > destChannels)
        {
            if (running)
                finite = allFiniteSamples(outs[1], k) && finite;
            else
                bits = std::max(bits, largestMagnitudeBits(outs[1], k));
        }
        if (!finite || bits >= nonFiniteMagnitudeBits)
        {
            rejectOutput(*unit, outs, outputs, k);
            for (int j = 0; j < std::min(destChannels, 2); ++j)
                juce::FloatVectorOperations::clear(dest.getWritePointer(j, start), k);
        }
        else
            outputPeak = std::max(outputPeak, peakOfMagnitudeBits(bits));
        start += k;
        count -= k;
    }
    noteLoudness(*unit, outputPeak, ctx.bufferNumSamples, silentInput && !running);
}

} // namespace veskdaw
