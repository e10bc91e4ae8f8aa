#include "FaustInstrumentPlugin.h"

#include "FaustCompiler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace veskdaw
{

const std::set<std::string>& FaustInstrumentPlugin::reservedLabels()
{
    static const std::set<std::string> labels { "freq", "gain", "gate" };
    return labels;
}

FaustInstrumentPlugin::FaustInstrumentPlugin(engine::PluginCreationInfo info)
    : FaustHostPlugin(info, reservedLabels(), false)
{
    sizeScratch(512);
}

FaustInstrumentPlugin::~FaustInstrumentPlugin() = default;

void FaustInstrumentPlugin::sizeScratch(int blockSize)
{
    const int n = std::max(blockSize, 512);
    if (scratch.getNumSamples() != n || scratch.getNumChannels() != 2)
    {
        scratch.setSize(2, n);
        silence.setSize(2, n);
    }
    scratch.clear();
    silence.clear();
}

void FaustInstrumentPlugin::initialise(const engine::PluginInitialisationInfo& info)
{
    sampleRate = info.sampleRate;
    setSleepAfterSeconds(sleepSeconds, info.sampleRate);
    rebuildDsp();
    sizeScratch(info.blockSizeSamples);
    wake();
    heldNote = -1;
    wasPlaying = false;
    samplesSinceGateOpened = 0;
    closeGateAfterOneSample = false;
}

void FaustInstrumentPlugin::traceBinding(const FaustDspUnit& unit)
{
    if (fxDebug())
        std::fprintf(stderr, "[fxdbg] inst '%s' @%p: %d zones -> %d bound params (list size %d)\n",
                     getDspName().toRawUTF8(), (const void*) this, (int) unit.zones.rangeByLabel.size(),
                     (int) unit.bound.size(), getNumAutomatableParameters());
}

void FaustInstrumentPlugin::closeGate(FaustDspUnit& unit) noexcept
{
    if (unit.gate != nullptr)
        *unit.gate = 0.0f;
    heldNote = -1;
    closeGateAfterOneSample = false;
}

void FaustInstrumentPlugin::applyToBuffer(const engine::PluginRenderContext& ctx)
{
    const faustjit::ScopedAudioThreadMark audioThread;
    if (ctx.destBuffer == nullptr)
        return;

    bool fresh = false;
    auto* unit = beginBlock(fresh);
    if (fresh)
    {
        // a new DSP starts with its gate closed
        heldNote = -1;
        samplesSinceGateOpened = 0;
        closeGateAfterOneSample = false;
    }
    if (unit == nullptr)
        return;

    const int n = ctx.bufferNumSamples;

    if (wasPlaying && !ctx.isPlaying && !ctx.isRendering && heldNote >= 0)
        closeGate(*unit);
    wasPlaying = ctx.isPlaying;

    // With the transport stopped, a silent voice with its gate closed sleeps
    // until something can make it sound. Playing and rendering never sleep: a
    // voice's free-running oscillators would start the next note elsewhere.
    const bool running = ctx.isPlaying || ctx.isRendering;
    const auto gateOpen = [&] { return heldNote >= 0 || closeGateAfterOneSample || (unit->gate != nullptr && *unit->gate > 0.5f); };
    if (running || zonesTouched || !ctx.bufferForMidiMessages.isEmpty() || gateOpen())
        wake();
    if (isAsleep())
        return;
    blockPeak = 0.0f;

    int pos = 0;
    if (closeGateAfterOneSample && n > 0)
    {
        computeSeg(*unit, ctx, 0, 1);
        pos = 1;
        closeGate(*unit);
    }

    for (const auto& e : ctx.bufferForMidiMessages)
    {
        const auto& m = e.message;
        const int at = juce::jlimit(0, n, e.sampleOffset);
        if (at > pos)
        {
            computeSeg(*unit, ctx, pos, at - pos);
            pos = at;
        }

        if (m.isNoteOn())
        {
            if (unit->gate != nullptr && *unit->gate > 0.5f && pos + retriggerGap <= n)
            {
                *unit->gate = 0.0f;
                computeSeg(*unit, ctx, pos, retriggerGap);
                pos += retriggerGap;
            }
            if (unit->freq != nullptr)
                *unit->freq = 440.0f * std::exp2((float) (m.getNoteNumber() - 69) / 12.0f);
            if (unit->gain != nullptr)
                *unit->gain = (float) m.getVelocity() / 127.0f;
            if (unit->gate != nullptr)
                *unit->gate = 1.0f;
            heldNote = m.getNoteNumber();
            samplesSinceGateOpened = 0;
            closeGateAfterOneSample = false;
        }
        else if (m.isNoteOff() && m.getNoteNumber() == heldNote)
        {
            if (samplesSinceGateOpened == 0 && unit->gate != nullptr && *unit->gate > 0.5f)
            {
                // the note ends on the sample it began: let the voice see the gate for one sample
                if (pos >= n)
                {
                    closeGateAfterOneSample = true;
                    continue;
                }
                computeSeg(*unit, ctx, pos, 1);
                pos += 1;
            }
            closeGate(*unit);
        }
        else if (m.isAllNotesOff() || m.isAllSoundOff() || m.isResetAllControllers())
        {
            closeGate(*unit);
        }
    }

    computeSeg(*unit, ctx, pos, n - pos);
    noteLoudness(*unit, blockPeak, n, !running && !gateOpen());
}

void FaustInstrumentPlugin::computeSeg(FaustDspUnit& unit, const engine::PluginRenderContext& ctx, int start,
                                       int count) noexcept
{
    if (count < 1)
        return;
    auto& dest = *ctx.destBuffer;
    const int destChannels = std::min(dest.getNumChannels(), 2);
    const int outputs = std::min(unit.numOutputs, 2);
    const int capacity = scratch.getNumSamples();
    float* ins[2] = { silence.getWritePointer(0), silence.getWritePointer(1) };
    // Over silence in a stereo destination the voice writes its output in
    // place; otherwise it renders into the scratch and is added.
    const bool inPlace = ctx.destIsSilent && destChannels == 2;
    const bool running = ctx.isPlaying || ctx.isRendering;

    while (count > 0)
    {
        const int k = std::min(count, capacity);
        const int at = ctx.bufferStartSample + start;
        float* outs[2] = { scratch.getWritePointer(0), scratch.getWritePointer(1) };
        if (inPlace)
        {
            outs[0] = dest.getWritePointer(0, at);
            outs[1] = dest.getWritePointer(1, at);
        }
        unit.dsp->compute(k, ins, outs);
        countCompute();
        samplesSinceGateOpened = std::min(samplesSinceGateOpened + k, 1 << 30);

        // one pass a channel: the check for NaN and infinity, with the peak
        // while stopped (where it decides the sleep)
        bool finite = true;
        if (running)
            for (int j = 0; j < outputs; ++j)
                finite = allFiniteSamples(outs[j], k) && finite;
        else
        {
            std::int32_t bits = 0;
            for (int j = 0; j < outputs; ++j)
                bits = std::max(bits, largestMagnitudeBits(outs[j], k));
            finite = bits < nonFiniteMagnitudeBits;
            if (finite)
                blockPeak = std::max(blockPeak, peakOfMagnitudeBits(bits));
        }
        if (outputs == 1 && inPlace)
            std::copy(outs[0], outs[0] + k, outs[1]);   // a mono voice on both sides
        if (!finite)
            rejectOutput(unit, outs, inPlace ? 2 : outputs, k);
        else
        {
            if (!inPlace)
                for (int j = 0; j < destChannels; ++j)
                    dest.addFrom(j, at, scratch, std::min(j, outputs - 1), 0, k);
        }
        start += k;
        count -= k;
    }
}

} // namespace veskdaw
