#pragma once
// Building a Faust DSP off the audio thread and handing it to the audio thread.
//
// A FaustDspUnit is one ready-to-run DSP: the instance (already initialised at
// the host's rate), its controls with their ranges, and the parameters bound to
// them. A host builds units on the message thread and passes them to its
// audio thread through a FaustUnitExchange: an atomic pointer hand-over in
// which the audio thread never allocates, frees, locks or waits. Units the
// audio thread lets go of are freed later on the message thread.

#include "dsp/FaustZoneUI.h"
#include "engine/playback/RealtimeExchange.h"

#include <faust/dsp/dsp.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace engine
{
class AutomatableParameter;
}

namespace veskdaw
{

struct FaustDspUnit
{
    // One control the DSP announced (button, check button, slider, entry).
    struct Control
    {
        std::string label;
        float* zone = nullptr;
        float init = 0.0f;
        float min = 0.0f;   // declared range
        float max = 0.0f;
        float lo = 0.0f;    // the range values are held to: min..max, or
        float hi = 1.0f;    // 0..max(init, 1) when max is not above min
        engine::AutomatableParameter* param = nullptr;   // bound parameter, or none
        // A value for an unbound control, waiting for the next block (NaN: none).
        std::atomic<float> pending { std::numeric_limits<float>::quiet_NaN() };

        // value held to lo..hi; NaN becomes the initial value.
        float limit(float value) const noexcept;
    };

    std::string name;                 // the DSP name the unit was built for
    std::string error;                // why there is no DSP
    std::unique_ptr<::dsp> dsp;       // null when the name gave none
    FaustZoneUI zones;                // filled by the DSP's buildUserInterface
    int numInputs = 0;
    int numOutputs = 0;
    std::vector<std::unique_ptr<Control>> controls;   // byte order of labels
    std::vector<Control*> bound;      // controls with a parameter, same order
    std::vector<Control*> unbound;    // the others
    float* freq = nullptr;            // the voice controls, when present
    float* gain = nullptr;
    float* gate = nullptr;

    int latencySamples = 0;           // the delay the DSP declares ("latency_samples" or "latency_seconds")

    bool hasDsp() const noexcept { return dsp != nullptr; }
    Control* find(const std::string& label) const noexcept;
};

// Builds a unit for a DSP name: the built-in class when there is one, else the
// source compiled at run time; `init` at the rate (44100 when not above 0) and
// the controls collected. Never on an audio thread (refused and counted there,
// see faustjit::refusedOnAudioThread). A DSP with more than 2 inputs, more
// than 2 outputs or no output is refused: the hosts run two buffers of each.
std::unique_ptr<FaustDspUnit> buildFaustDspUnit(const std::string& name, double sampleRate);

// The hand-over of units from the message thread to one audio thread (the
// engine's real-time exchange: the audio thread holds the unit it took until
// it takes a newer one).
class FaustUnitExchange
{
public:
    FaustUnitExchange() = default;
    ~FaustUnitExchange() { dropAll(); }
    FaustUnitExchange(const FaustUnitExchange&) = delete;
    FaustUnitExchange& operator=(const FaustUnitExchange&) = delete;

    // Message thread -----------------------------------------------------------
    // Makes `unit` the one the audio thread takes at its next block; units the
    // audio thread no longer holds are freed.
    void publish(std::unique_ptr<FaustDspUnit> unit) { units.publish(std::move(unit)); }
    // The unit published last (whether or not the audio thread has taken it).
    FaustDspUnit* latest() const noexcept { return units.latest(); }
    // Frees the units the audio thread has let go of.
    void collect() { units.collect(); }
    // Frees everything; only while no audio thread can reach the host.
    void dropAll()
    {
        units.clear();
        active = nullptr;
    }
    // True when the audio thread holds the newest unit and nothing waits to be freed.
    bool settled() const noexcept { return units.settled(); }

    // Audio thread -------------------------------------------------------------
    // Takes the newest published unit and returns it, or null. `changed` is
    // set when it is another unit than the previous block's.
    FaustDspUnit* acquire(bool& changed) noexcept
    {
        auto* unit = units.acquire();
        changed = unit != active;
        active = unit;
        return unit;
    }
    FaustDspUnit* current() const noexcept { return active; }
    // True when a unit the audio thread has not taken yet waits.
    bool hasNewUnit() const noexcept { return units.hasNewer(active); }

private:
    engine::RealtimeExchange<FaustDspUnit> units;
    FaustDspUnit* active = nullptr;   // audio thread's
};

// True when every sample of the first `count` samples of `channels` buffers is finite.
bool allFinite(float* const* channels, int numChannels, int count) noexcept;

// The checks of a DSP's output in one pass each: the largest magnitude among
// `count` samples as the bits of a float (a non-negative int that orders as
// the magnitudes do); at nonFiniteMagnitudeBits or above some sample is NaN
// or infinite. copyGauging copies src to dest while it gauges src.
constexpr std::int32_t nonFiniteMagnitudeBits = 0x7f800000;
std::int32_t largestMagnitudeBits(const float* samples, int count) noexcept;
std::int32_t copyGauging(float* dest, const float* src, int count) noexcept;
// The peak those bits stand for (NaN when they say not finite).
float peakOfMagnitudeBits(std::int32_t bits) noexcept;
// The check alone, cheaper, when the peak does not matter (playing and
// rendering): true when every sample is finite; copyAllFinite also copies.
bool allFiniteSamples(const float* samples, int count) noexcept;
bool copyAllFinite(float* dest, const float* src, int count) noexcept;

} // namespace veskdaw
