#pragma once
// What the Faust instrument and the Faust effect plugins share: the DSP name
// kept in the plugin state ("dsp"), the values given by setZone, the binding
// of DSP controls to automatable parameters, and the build of the DSP on the
// message thread with its hand-over to the audio thread.
//
// Threads. The DSP is built (and a run-time source compiled) only on the
// message thread: by rebuildDsp(), by initialise, when the state's "dsp"
// changes (restore, undo, a direct property change) and by a once-a-second
// retry while a named DSP could not be built (a source added or repaired
// later is picked up; an unchanged broken source is not compiled again). The audio thread picks the new
// DSP up at the start of its next block through an atomic pointer hand-over;
// until a DSP arrives the host renders nothing (instrument) or passes the
// audio through (effect). The audio thread never compiles, allocates, locks,
// logs or touches files; replaced DSPs are freed on the message thread.

#include "FaustDspBuilder.h"

#include "engine/model/Plugin.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace veskdaw
{

class FaustHostPlugin : public engine::Plugin,
                        private juce::ValueTree::Listener,
                        private juce::AsyncUpdater,
                        private juce::Timer
{
public:
    ~FaustHostPlugin() override;

    // Message thread -----------------------------------------------------------
    /** (Re)creates the DSP for the current "dsp" name on the calling thread
        (never an audio thread): built-in class first, else the run-time
        compiled source; stored values are written into the new controls and
        the controls bound to parameters. The audio thread takes the result at
        its next block. With no DSP for the name, the host keeps none. */
    void rebuildDsp();

    /** Keeps `value` for `label` (re-applied after every rebuild) and applies
        it to the current DSP: the bound parameter is set without notification,
        or, for a control without parameter, the value reaches the control at
        the next block. Values are held to the control's declared range
        (NaN: the control's initial value). A label the DSP lacks is only kept. */
    void setZone(const std::string& label, float value);
    void setZone(const juce::String& label, float value) { setZone(label.toStdString(), value); }
    void setZone(const char* label, float value) { setZone(std::string(label), value); }

    /** The "dsp" name in the plugin state. */
    juce::String getDspName() const { return dspName.get(); }
    /** Sets "dsp" (with the edit's undo manager) and rebuilds. */
    void setDspName(const juce::String& name);
    /** The name at the last rebuild, also when it gave no DSP. */
    const juce::String& getBuiltName() const noexcept { return builtName; }
    /** Why the last rebuild gave no DSP ("" when it gave one). */
    juce::String getLastError() const;

    bool hasDsp() const noexcept;
    /** The controls of the newest DSP, or null when there is none. */
    const FaustZoneUI* getZones() const noexcept;
    /** Values given through setZone, by label. */
    const std::map<std::string, float>& getStoredValues() const noexcept { return storedValues; }
    /** The exposed controls of the newest DSP with their parameters, in label order. */
    std::vector<std::pair<engine::AutomatableParameter*, std::string>> getBoundParams() const;

    /** Frees DSPs the audio thread has let go of (also done by every rebuild). */
    void collectGarbage() { units.collect(); }

    /** The retry of a named DSP that could not be built (the timer's work;
        public so that hosts without a message loop can drive it). Returns true
        when a DSP was built. */
    bool retryMissingDsp();

    /** How often the DSP's compute ran (checks: a sleeping voice or effect runs none). */
    juce::uint64 getComputeCalls() const noexcept { return computeCalls.load(std::memory_order_relaxed); }
    /** True while the voice or effect sleeps: silent, its tail ended, nothing new to play. */
    bool isAsleep() const noexcept { return asleep.load(std::memory_order_relaxed); }
    /** Asleep (or without a DSP), with no new DSP or control value waiting. */
    bool isAtRest() const noexcept override;
    /** Lets the plugin sleep while silent (the default), or keeps its DSP
        running always (comparisons and measurements). */
    void allowSleep(bool allowed) noexcept { sleepAllowed.store(allowed, std::memory_order_relaxed); }
    /** Below this level (-120 dB) an output counts as silent. */
    static constexpr float quietLevel = 1.0e-6f;
    /** Blocks whose output held NaN or infinity (replaced by silence, the DSP cleared). */
    int getNonFiniteBlockCount() const noexcept { return nonFiniteBlocks.load(std::memory_order_relaxed); }

    void deinitialise() override;
    /** The delay the newest DSP declares (0 without a DSP). */
    int getLatencySamples() override
    {
        auto* unit = units.latest();
        return unit != nullptr && unit->hasDsp() ? unit->latencySamples : 0;
    }
    void restorePluginStateFromValueTree(const juce::ValueTree&) override;

    /** The plugin state's "dsp", with the edit's undo manager. */
    juce::CachedValue<juce::String> dspName;

    /** The newest DSP as the message thread sees it, null when there is none.
        For checks only: the audio thread owns and runs the instance. */
    const ::dsp* dspInstance = nullptr;

protected:
    FaustHostPlugin(engine::PluginCreationInfo, std::set<std::string> reservedLabels, bool reapplyAllOnSetZone);

    // Audio thread ----------------------------------------------------------------
    /** Takes a newly built DSP when one is waiting (`fresh` set) and writes
        pending and parameter values into its controls. Null without a DSP. */
    FaustDspUnit* beginBlock(bool& fresh) noexcept;
    /** Checks `count` samples of the DSP's outputs; on NaN or infinity clears
        the DSP, zeroes the outputs and returns false. */
    bool guardOutput(FaustDspUnit&, float* const* outputs, int count) noexcept;
    /** What guardOutput does with outputs that failed the check (the hosts
        that gauge their outputs in a pass of their own): clears the DSP,
        zeroes `numChannels` outputs and counts the block. */
    void rejectOutput(FaustDspUnit& unit, float* const* outputs, int numChannels, int count) noexcept
    {
        unit.dsp->instanceClear();
        for (int ch = 0; ch < numChannels; ++ch)
            std::fill(outputs[ch], outputs[ch] + count, 0.0f);
        nonFiniteBlocks.fetch_add(1, std::memory_order_relaxed);
    }

    virtual void traceBinding(const FaustDspUnit&) {}

    // Sleep of a silent voice or effect while the transport is stopped (audio
    // thread). A voice sleeps after its output has stayed below quietLevel for
    // sleepSeconds with the gate closed;
    // an effect after its input and output have been silent for longer than
    // the longest echo a built-in effect keeps (so a pending repeat is never
    // cut). A note, any MIDI, an input, a changed control or a new DSP wakes it.
    /** Counts one run of the DSP. */
    void countCompute() noexcept { computeCalls.fetch_add(1, std::memory_order_relaxed); }
    /** After a block of `samples`: its output peak, and whether the plugin may rest
        (voice: gate closed; effect: input silent). Going to sleep clears the DSP's state. */
    void noteLoudness(FaustDspUnit&, float peak, int samples, bool mayRest) noexcept;
    /** Ends a sleep (the next block runs the DSP). */
    void wake() noexcept;
    /** Set by beginBlock when a control's value changed or a new DSP arrived. */
    bool zonesTouched = false;
    /** Sets the quiet time that ends in sleep, in seconds (message thread, before playing). */
    void setSleepAfterSeconds(double seconds, double rate) noexcept;
    static bool fxDebug();

    double sampleRate = 44100.0;   // message thread
    FaustUnitExchange units;

private:
    const std::set<std::string> reserved;   // controls driven by the host itself
    const bool reapplyAll;
    std::map<std::string, float> storedValues;
    juce::String builtName;
    std::atomic<int> nonFiniteBlocks { 0 };
    std::atomic<juce::uint64> computeCalls { 0 };
    std::atomic<bool> asleep { false };
    std::atomic<bool> sleepAllowed { true };
    int quietSamples = 0;                   // audio thread: silent samples in a row
    int sleepAfterSamples = 4410;
    static constexpr int timerMs = 250;     // freeing of replaced DSPs
    static constexpr int retryMs = 1000;    // retry of a DSP that could not be built
    int ticksSinceRetry = 0;
    int reportedLatency = 0;                // the latency the plan last heard of

    void publishUnit(std::unique_ptr<FaustDspUnit>);
    void bindZoneParams(FaustDspUnit&);
    void applyStoredValue(FaustDspUnit&, const std::string& label, float value, bool unboundOnly);
    void valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier&) override;
    void handleAsyncUpdate() override;
    void timerCallback() override;
};

} // namespace veskdaw
