#include "FaustHost.h"
#include "FaustCompiler.h"

#include "engine/model/Edit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace veskdaw
{

FaustHostPlugin::FaustHostPlugin(engine::PluginCreationInfo info, std::set<std::string> reservedLabels,
                                 bool reapplyAllOnSetZone)
    : engine::Plugin(info), reserved(std::move(reservedLabels)), reapplyAll(reapplyAllOnSetZone)
{
    dspName.referTo(state, "dsp", getUndoManager());
    state.addListener(this);
}

FaustHostPlugin::~FaustHostPlugin()
{
    state.removeListener(this);
    stopTimer();
    cancelPendingUpdate();
    units.dropAll();
}

bool FaustHostPlugin::fxDebug()
{
    return faustjit::buildLines();
}

//==============================================================================
void FaustHostPlugin::rebuildDsp()
{
    const auto name = state.getProperty("dsp").toString();
    auto unit = buildFaustDspUnit(name.toStdString(), sampleRate);
    builtName = name;
    if (!unit->hasDsp() && fxDebug())
        std::fprintf(stderr, "[fxdbg] JIT failed for %s: %s\n", name.toRawUTF8(), unit->error.c_str());
    publishUnit(std::move(unit));
}

bool FaustHostPlugin::retryMissingDsp()
{
    if (hasDsp() || getDspName().isEmpty())
        return false;
    // Cheap while nothing changed: the compiler keeps failures until the file changes.
    auto unit = buildFaustDspUnit(getDspName().toStdString(), sampleRate);
    if (!unit->hasDsp())
        return false;
    builtName = getDspName();
    publishUnit(std::move(unit));
    return true;
}

void FaustHostPlugin::publishUnit(std::unique_ptr<FaustDspUnit> unit)
{
    if (unit->hasDsp())
    {
        for (auto& [label, value] : storedValues)
            if (auto* c = unit->find(label))
                *c->zone = c->limit(value);
        bindZoneParams(*unit);
    }

    dspInstance = unit->dsp.get();
    units.publish(std::move(unit));
    edit.wakePlayback();   // a resting graph takes the new unit at once
    // the plan delays the other tracks by what the DSP declares
    if (getLatencySamples() != reportedLatency)
    {
        reportedLatency = getLatencySamples();
        changed();
    }

    // The timer frees the DSP the audio thread lets go of and retries a
    // missing one; without a message loop the next rebuild does both.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        startTimer(timerMs);
}

void FaustHostPlugin::bindZoneParams(FaustDspUnit& unit)
{
    unit.bound.clear();
    unit.unbound.clear();
    for (auto& c : unit.controls)
    {
        c->param = nullptr;
        if (reserved.count(c->label) != 0)
        {
            unit.unbound.push_back(c.get());
            continue;
        }
        const juce::String label(juce::CharPointer_UTF8(c->label.c_str()));
        auto* p = getAutomatableParameterByID(label);
        if (p == nullptr)
            p = addParam(label, label, juce::NormalisableRange<float>(c->lo, c->hi), c->limit(c->init));
        if (p == nullptr)
        {
            if (fxDebug())
                std::fprintf(stderr, "[fxdbg] inst %s: addParam FAILED for '%s'\n", builtName.toRawUTF8(),
                             c->label.c_str());
            unit.unbound.push_back(c.get());
            continue;
        }
        auto stored = storedValues.find(c->label);
        p->setParameter(stored != storedValues.end() ? c->limit(stored->second) : *c->zone,
                        juce::dontSendNotification);
        c->param = p;
        unit.bound.push_back(c.get());
    }
    traceBinding(unit);
}

//==============================================================================
void FaustHostPlugin::applyStoredValue(FaustDspUnit& unit, const std::string& label, float value, bool unboundOnly)
{
    auto* c = unit.find(label);
    if (c == nullptr)
        return;
    const float v = c->limit(value);
    if (c->param != nullptr)
    {
        if (!unboundOnly)
            c->param->setParameter(v, juce::dontSendNotification);
    }
    else
    {
        c->pending.store(v, std::memory_order_release);
        edit.wakePlayback();
    }
}

void FaustHostPlugin::setZone(const std::string& label, float value)
{
    storedValues[label] = value;
    auto* unit = units.latest();
    if (unit == nullptr || !unit->hasDsp())
        return;
    if (reapplyAll)
        for (auto& [l, v] : storedValues)
            if (l != label)
                applyStoredValue(*unit, l, v, true);
    applyStoredValue(*unit, label, value, false);
}

void FaustHostPlugin::setDspName(const juce::String& name)
{
    dspName = name;
    rebuildDsp();
}

juce::String FaustHostPlugin::getLastError() const
{
    auto* unit = units.latest();
    return unit != nullptr ? juce::String(unit->error) : juce::String();
}

bool FaustHostPlugin::hasDsp() const noexcept
{
    auto* unit = units.latest();
    return unit != nullptr && unit->hasDsp();
}

const FaustZoneUI* FaustHostPlugin::getZones() const noexcept
{
    auto* unit = units.latest();
    return unit != nullptr && unit->hasDsp() ? &unit->zones : nullptr;
}

std::vector<std::pair<engine::AutomatableParameter*, std::string>> FaustHostPlugin::getBoundParams() const
{
    std::vector<std::pair<engine::AutomatableParameter*, std::string>> r;
    if (auto* unit = units.latest())
        for (auto* c : unit->bound)
            r.emplace_back(c->param, c->label);
    return r;
}

void FaustHostPlugin::deinitialise()
{
    stopTimer();
    units.dropAll();
    dspInstance = nullptr;
}

void FaustHostPlugin::restorePluginStateFromValueTree(const juce::ValueTree& tree)
{
    // a restore is no edit of its own: nothing goes to the undo history
    if (tree.hasProperty("dsp"))
        state.setProperty("dsp", tree.getProperty("dsp").toString(), nullptr);
    else
        state.removeProperty("dsp", nullptr);
    if (getDspName() != builtName || !hasDsp())
        rebuildDsp();
}

void FaustHostPlugin::valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& id)
{
    if (tree == state && id == juce::Identifier("dsp"))
        triggerAsyncUpdate();
}

void FaustHostPlugin::handleAsyncUpdate()
{
    if (getDspName() != builtName)
        rebuildDsp();
}

void FaustHostPlugin::timerCallback()
{
    units.collect();
    const bool missing = !hasDsp() && getDspName().isNotEmpty();
    if (missing && ++ticksSinceRetry * timerMs >= retryMs)
    {
        ticksSinceRetry = 0;
        retryMissingDsp();
    }
    if (!missing && units.settled())
        stopTimer();
}

//==============================================================================
FaustDspUnit* FaustHostPlugin::beginBlock(bool& fresh) noexcept
{
    auto* unit = units.acquire(fresh);
    if (unit == nullptr || !unit->hasDsp())
        return nullptr;

    zonesTouched = fresh;
    for (auto* c : unit->unbound)
    {
        if (std::isnan(c->pending.load(std::memory_order_relaxed)))
            continue;
        const float v = c->pending.exchange(std::numeric_limits<float>::quiet_NaN(), std::memory_order_acq_rel);
        if (!std::isnan(v) && *c->zone != v)
        {
            *c->zone = v;
            zonesTouched = true;
        }
    }
    for (auto* c : unit->bound)
    {
        const float v = c->limit(c->param->getCurrentValue());
        if (*c->zone != v)
        {
            *c->zone = v;
            zonesTouched = true;
        }
    }
    return unit;
}

void FaustHostPlugin::noteLoudness(FaustDspUnit& unit, float peak, int samples, bool mayRest) noexcept
{
    if (!mayRest || !(peak < quietLevel) || !sleepAllowed.load(std::memory_order_relaxed))
    {
        quietSamples = 0;
        return;
    }
    quietSamples = std::min(quietSamples + samples, 1 << 30);
    if (quietSamples >= sleepAfterSamples && !asleep.load(std::memory_order_relaxed))
    {
        // What still rings behind a closed envelope is cleared, so that the
        // voice wakes as a fresh one rather than with a frozen remainder.
        if (unit.hasDsp())
            unit.dsp->instanceClear();
        asleep.store(true, std::memory_order_relaxed);
    }
}

bool FaustHostPlugin::isAtRest() const noexcept
{
    if (units.hasNewUnit())
        return false;
    auto* unit = units.current();
    if (unit == nullptr || !unit->hasDsp())
        return true;   // an instrument without a DSP renders nothing, an effect passes its input
    for (auto* c : unit->unbound)
        if (!std::isnan(c->pending.load(std::memory_order_relaxed)))
            return false;
    return isAsleep();
}

void FaustHostPlugin::wake() noexcept
{
    if (asleep.load(std::memory_order_relaxed))
        asleep.store(false, std::memory_order_relaxed);
    quietSamples = 0;
}

void FaustHostPlugin::setSleepAfterSeconds(double seconds, double rate) noexcept
{
    sleepAfterSamples = (int) std::ceil(std::max(0.0, seconds) * (rate > 0.0 ? rate : 44100.0));
}

bool FaustHostPlugin::guardOutput(FaustDspUnit& unit, float* const* outputs, int count) noexcept
{
    const int n = std::min(unit.numOutputs, 2);
    if (allFinite(outputs, n, count))
        return true;
    unit.dsp->instanceClear();
    for (int ch = 0; ch < n; ++ch)
        std::fill(outputs[ch], outputs[ch] + count, 0.0f);
    nonFiniteBlocks.fetch_add(1, std::memory_order_relaxed);
    return false;
}

} // namespace veskdaw
