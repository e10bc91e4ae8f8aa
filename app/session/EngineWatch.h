#pragma once
// The UI tick's watch over the engine, on the tick plan's stall-check and
// audio-health ticks: a transport that plays but does not move, and an audio
// output that died. Each duty returns the activity line to show, or "".
// No window: the stall guard is tested with made-up positions.

#include <juce_core/juce_core.h>

#include <functional>

namespace engine { class DeviceManager; }

namespace veskdaw
{

// The transport-stall guard: checks of a playing transport that does not
// move; the 8th such check in a row warns, once per stall.
class StallGuard
{
public:
    // True exactly when the warning is to be given now.
    bool check (bool playing, double positionSeconds);
    int stalledChecks() const noexcept { return checks; }

private:
    double lastPos = -1.0;
    int checks = 0;
    bool warned = false;
};

// "[guard] transport STALLED while playing - open plugin flight: x" (or
// " - no plugin flight open").
juce::String stallWarning (const juce::String& openFlight);

class EngineWatch
{
public:
    // One stall check of the transport at this position; the warning names
    // the plug-in call in flight and goes to stderr as well.
    juce::String checkStall (bool playing, double positionSeconds);
    // A dead output healed to a working one (never on the null device); the
    // last good output's name is asked for only then.
    static juce::String healOutput (engine::DeviceManager&, const std::function<juce::String()>& lastGood);

private:
    StallGuard stall;
};

} // namespace veskdaw
