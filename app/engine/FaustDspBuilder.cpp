/*
 * Builds a named Faust DSP into a unit with its table of controls, and passes finished units to
 * the audio thread without locks. publish leaves a unit in a one-place slot, acquire takes it on
 * the audio thread and pushes the previous one onto a retired list, and collect later frees that
 * list on the publishing side. The audio thread therefore never deletes a unit.
 */
#include "FaustDspBuilder.h"

#include "FaustCompiler.h"
#include "dsp/FaustDsp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace veskdaw
{

// NaN has to be replaced first, since comparisons with it are false and the clamp could not be
// relied on to remove it.
float FaustDspUnit::Control::limit(float value) const noexcept
{
    if (std::isnan(value))
        value = init;
    return std::min(hi, std::max(lo, value));
}

// Binary search, so controls must stay sorted by label. The builder appends them in the order of
// rangeByLabel and does not sort them itself.
FaustDspUnit::Control* FaustDspUnit::find(const std::string& label) const noexcept
{
    auto it = std::lower_bound(controls.begin(), controls.end(), label,
                               [](const std::unique_ptr<Control>& c, const std::string& l) { return c->label < l; });
    return it != controls.end() && (*it)->label == label ? it->get() : nullptr;
}

// The result is never null. Failure shows as a unit whose dsp is null, because dsp is assigned
// only at the very end.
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
    // No inputs is fine, as for an instrument, but there must be an output.
    if (ins > 2 || outs > 2 || outs < 1)
    {
        unit->error = name + " has " + std::to_string(ins) + " inputs and " + std::to_string(outs)
                      + " outputs; a Faust host runs at most 2 inputs and 1 or 2 outputs";
        return unit;
    }

    d->init(sampleRate > 0.0 ? (int) sampleRate : 44100);
    d->buildUserInterface(&unit->zones);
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
        // A control without a usable range, such as a button with min and max both 0, is limited
        // to 0..1 instead. With init 5 the limit becomes 0..5. The min and max fields keep the
        // declared values.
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
    // Controls point into the DSP object's own memory. Moving the pointer leaves that object in
    // place, so the zones stay valid as long as the unit owns it.
    unit->dsp = std::move(d);
    return unit;
}

//==============================================================================
void FaustUnitExchange::freeList(FaustDspUnit* u)
{
    while (u != nullptr)
    {
        auto* next = u->nextRetired;
        delete u;
        u = next;
    }
}

// Publishing A and then B before the audio thread looks deletes A unheard. latestUnit does not own
// its unit; ownership lies with the slot, then with the audio side.
void FaustUnitExchange::publish(std::unique_ptr<FaustDspUnit> unit)
{
    collect();
    auto* fresh = unit.release();
    latestUnit = fresh;
    // A unit still waiting here was never seen by the audio thread.
    delete incoming.exchange(fresh, std::memory_order_acq_rel);
}

void FaustUnitExchange::collect()
{
    freeList(retired.exchange(nullptr, std::memory_order_acq_rel));
}

// Reads and clears active, which acquire uses without synchronisation, so the audio thread must
// have stopped calling acquire before this runs.
void FaustUnitExchange::dropAll()
{
    collect();
    auto* waiting = incoming.exchange(nullptr, std::memory_order_acq_rel);
    if (waiting != active)
        delete waiting;
    delete active;
    active = nullptr;
    latestUnit = nullptr;
}

FaustDspUnit* FaustUnitExchange::acquire(bool& changed) noexcept
{
    changed = false;
    // A cheap look that spares most calls the atomic exchange. Relaxed order is enough because the
    // pointer is not followed here; the exchange below does the acquiring.
    if (incoming.load(std::memory_order_relaxed) == nullptr)
        return active;
    auto* fresh = incoming.exchange(nullptr, std::memory_order_acq_rel);
    if (fresh == nullptr)
        return active;
    if (active != nullptr)
    {
        // push onto the retired list (one pusher: this thread)
        auto* head = retired.load(std::memory_order_relaxed);
        // A failed exchange reloads head, so the link has to be written again on each try. Release
        // order makes that link visible to collect before the unit can be freed.
        do
            active->nextRetired = head;
        while (!retired.compare_exchange_weak(head, active, std::memory_order_release, std::memory_order_relaxed));
    }
    active = fresh;
    changed = true;
    return active;
}

bool allFinite(float* const* channels, int numChannels, int count) noexcept
{
    // A float is NaN or infinite when its magnitude bits reach the all-ones
    // exponent; the largest magnitude over the block decides (vectorises).
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const float* s = channels[ch];
        std::uint32_t largest = 0;
        for (int i = 0; i < count; ++i)
        {
            std::uint32_t bits;
            std::memcpy(&bits, s + i, sizeof bits);
            bits &= 0x7fffffffu;
            largest = bits > largest ? bits : largest;
        }
        // 0x7f800000 is infinity and NaN patterns lie above it, while the largest finite float is
        // 0x7f7fffff. With the sign bit cleared, negative infinity is caught too.
        if (largest >= 0x7f800000u)
            return false;
    }
    return true;
}

} // namespace veskdaw
