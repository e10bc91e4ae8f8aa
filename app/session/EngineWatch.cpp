/*
 * Watches a playing transport for standstill and revives a dead audio output, giving back a line
 * of text when there is something to tell. StallGuard keeps the count between calls, and
 * checkStall asks for the open plug-in flight only once that guard warns.
 */
#include "EngineWatch.h"

#include <engine/bridge/TransportBridges.h>
#include <engine/hosting/PluginGuard.h>
#include <engine/model/Engine.h>

#include <cmath>
#include <cstdio>

namespace veskdaw
{

bool StallGuard::check (bool playing, double pos)
{
    // The stored position is not updated while the transport stands still, so movements below the
    // tolerance add up against the place where the stall began. Seven still checks return false
    // and the eighth true; a stopped or moving transport resets both count and warning.
    if (playing && std::abs (pos - lastPos) < 1e-9)
    {
        const int before = checks++;
        if (before >= 7 && ! warned)
        {
            warned = true;
            return true;
        }
        return false;
    }
    checks = 0;
    warned = false;
    lastPos = pos;
    return false;
}

juce::String stallWarning (const juce::String& openFlight)
{
    return "[guard] transport STALLED while playing"
           + (openFlight.isNotEmpty() ? " - open plugin flight: " + openFlight : juce::String (" - no plugin flight open"));
}

juce::String EngineWatch::checkStall (bool playing, double positionSeconds)
{
    if (! stall.check (playing, positionSeconds))
        return {};
    const auto flight = PluginGuard::currentFlight();
    std::fprintf (stderr, "[guard] transport stalled; flight=%s\n",
                  flight.isNotEmpty() ? flight.toRawUTF8() : "(none)");
    return stallWarning (flight);
}

juce::String EngineWatch::healOutput (engine::DeviceManager& devices, const std::function<juce::String()>& lastGood)
{
    if (devices.isUsingNullDevice())
        return {};
    const auto healed = healAudioOutputIfDead (devices.deviceManager, lastGood ? lastGood() : juce::String());
    return healed.isNotEmpty() ? healedOutputMessage (healed) : juce::String();
}

} // namespace veskdaw
