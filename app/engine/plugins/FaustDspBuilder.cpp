#include "FaustDspBuilder.h"

#include "FaustCompiler.h"
#include "dsp/FaustDsp.h"

#include <faust/gui/meta.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace veskdaw
{

float FaustDspUnit::Control::limit(float value) const noexcept
{
    if (std::isnan(value))
        value = init;
    return std::min(hi, std::max(lo, value));
}

FaustDspUnit::Control* FaustDspUnit::find(const std::string& label) const noexcept
{
    auto it = std::lower_bound(controls.begin(), controls.end(), label,
                               [](const std::unique_ptr<Control>& c, const std::string& l) { return c->label < l; });
    return it != controls.end() && (*it)->label == label ? it->get() : nullptr;
}

namespace
{
// The delay a DSP declares: "latency_samples" is a count at every rate;
// "latency_seconds" is truncated to whole samples of the rate (held to 1..192000 Hz).
struct LatencyMeta : Meta
{
    std::string samples, seconds;
    void declare(const char* key, const char* value) override
    {
        if (std::strcmp(key, "latency_samples") == 0)
            samples = value;
        else if (std::strcmp(key, "latency_seconds") == 0)
            seconds = value;
    }
};

int declaredLatency(::dsp& d, double sampleRate)
{
    LatencyMeta m;
    d.metadata(&m);
    try
    {
        if (!m.samples.empty())
            return std::max(0, std::stoi(m.samples));
        if (!m.seconds.empty())
        {
            const float fs = std::min(192000.0f, std::max(1.0f, static_cast<float>(sampleRate)));
            return std::max(0, static_cast<int>(std::stof(m.seconds) * fs));
        }
    }
    catch (const std::exception&)
    {
    }
    return 0;
}
} // namespace

std::unique_ptr<FaustDspUnit> buildFaustDspUnit(const std::string& name, double sampleRate)
{
    auto unit = std::make_unique<FaustDspUnit>();
    unit->name = name;

    if (faustjit::isMarkedAudioThread())
    {
        // createJitFaustDsp counts the refusal
        createJitFaustDsp(name, unit->error);
        return unit;
    }

    std::unique_ptr<::dsp> d(createFaustDsp(name));
    if (d == nullptr)
        d.reset(createJitFaustDsp(name, unit->error));
    if (d == nullptr)
        return unit;

    const int ins = d->getNumInputs();
    const int outs = d->getNumOutputs();
    if (ins > 2 || outs > 2 || outs < 1)
    {
        unit->error = name + " has " + std::to_string(ins) + " inputs and " + std::to_string(outs)
                      + " outputs; a Faust host runs at most 2 inputs and 1 or 2 outputs";
        return unit;
    }

    d->init(sampleRate > 0.0 ? (int) sampleRate : 44100);
    d->buildUserInterface(&unit->zones);
    unit->latencySamples = declaredLatency(*d, sampleRate > 0.0 ? (int) sampleRate : 44100);
    unit->numInputs = ins;
    unit->numOutputs = outs;

    for (auto& [label, range] : unit->zones.rangeByLabel)
    {
        auto c = std::make_unique<FaustDspUnit::Control>();
        c->label = label;
        c->zone = range.zone;
        c->init = range.init;
        c->min = range.min;
        c->max = range.max;
        if (range.max > range.min)
        {
            c->lo = range.min;
            c->hi = range.max;
        }
        else
        {
            c->lo = 0.0f;
            c->hi = std::max(range.init, 1.0f);
        }
        if (label == "freq")
            unit->freq = c->zone;
        else if (label == "gain")
            unit->gain = c->zone;
        else if (label == "gate")
            unit->gate = c->zone;
        unit->controls.push_back(std::move(c));
    }
    unit->dsp = std::move(d);
    return unit;
}

//==============================================================================
// A float is NaN or infinite when its magnitude bits reach the all-ones
// exponent. The magnitude bits (the sign cleared) compare as non-negative
// ints in the order of the magnitudes, so their largest over a block is the
// peak and the check at once; as signed ints the loops vectorise.
std::int32_t largestMagnitudeBits(const float* samples, int count) noexcept
{
    std::int32_t largest = 0;
    for (int i = 0; i < count; ++i)
    {
        std::int32_t bits;
        std::memcpy(&bits, samples + i, sizeof bits);
        bits &= 0x7fffffff;
        largest = bits > largest ? bits : largest;
    }
    return largest;
}

std::int32_t copyGauging(float* dest, const float* src, int count) noexcept
{
    std::int32_t largest = 0;
    for (int i = 0; i < count; ++i)
    {
        const float v = src[i];
        dest[i] = v;
        std::int32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        bits &= 0x7fffffff;
        largest = bits > largest ? bits : largest;
    }
    return largest;
}

// x * 0 is zero for every finite x and NaN for NaN and infinity, and a NaN
// stays in a sum: eight running sums (which vectorise) tell whether all of a
// block is finite.
bool allFiniteSamples(const float* samples, int count) noexcept
{
    float sums[8] = {};
    int i = 0;
    for (; i + 8 <= count; i += 8)
        for (int j = 0; j < 8; ++j)
            sums[j] += samples[i + j] * 0.0f;
    float total = 0.0f;
    for (; i < count; ++i)
        total += samples[i] * 0.0f;
    for (float sum : sums)
        total += sum;
    return total == 0.0f;
}

bool copyAllFinite(float* dest, const float* src, int count) noexcept
{
    float sums[8] = {};
    int i = 0;
    for (; i + 8 <= count; i += 8)
        for (int j = 0; j < 8; ++j)
        {
            const float v = src[i + j];
            dest[i + j] = v;
            sums[j] += v * 0.0f;
        }
    float total = 0.0f;
    for (; i < count; ++i)
    {
        dest[i] = src[i];
        total += src[i] * 0.0f;
    }
    for (float sum : sums)
        total += sum;
    return total == 0.0f;
}

float peakOfMagnitudeBits(std::int32_t bits) noexcept
{
    if (bits >= nonFiniteMagnitudeBits)
        return std::numeric_limits<float>::quiet_NaN();
    float peak;
    std::memcpy(&peak, &bits, sizeof peak);
    return peak;
}

bool allFinite(float* const* channels, int numChannels, int count) noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
        if (largestMagnitudeBits(channels[ch], count) >= nonFiniteMagnitudeBits)
            return false;
    return true;
}

} // namespace veskdaw
