/*
 * Carries out tempo, start, stop and position requests from a Link session on the live Edit, and
 * passes output healing to the engine's watchdog. Requests reach the Edit through the host and do
 * nothing while there is none. A position request is posted to the message thread and finds the
 * bridge again through a shared atomic pointer, which the destructor clears.
 */
#include <engine/playback/OutputWatchdog.h>
#include "TransportBridges.h"

#include <engine/model/AudioDevices.h>
#include <juce_events/juce_events.h>

namespace veskdaw
{

LinkBridge::LinkBridge (LinkHost& h) : host (h), self (std::make_shared<std::atomic<LinkBridge*>> (this)) {}

LinkBridge::~LinkBridge() { self->store (nullptr); }

void LinkBridge::linkRequestedTempoChange (double bpm)
{
    auto* edit = host.liveEdit();
    if (bpm < 40.0 || bpm > 220.0 || edit == nullptr)
        return;
    if (host.followTempo (bpm))
        host.showStatus ("LINK tempo -> " + juce::String (bpm, 1));
}

void LinkBridge::linkRequestedStartStopChange (bool isPlaying)
{
    auto* edit = host.liveEdit();
    if (edit == nullptr)
        return;
    // Set around the whole change so that the host does not send a peer's stop back to Link. Do
    // not return before it is cleared below.
    host.linkApplying = true;
    auto& transport = edit->getTransport();
    // A start while already playing changes nothing, so it does not jump back to 0.
    if (isPlaying && ! transport.isPlaying())
    {
        transport.setPosition (0.0);
        transport.play();
        host.setPlayButtonText ("Stop");
    }
    else if (! isPlaying && transport.isPlaying())
        host.stopPlayback();
    host.linkApplying = false;
}

void LinkBridge::linkConnectionChanged()
{
    if (host.liveEdit() != nullptr)
        host.showStatus ("LINK: " + juce::String (host.linkPeerCount()) + " peer(s) in the session");
}

void LinkBridge::linkRequestedPositionChange (double deltaBeats)
{
    // The callback holds the shared token, not this, because the bridge may be gone before it
    // runs.
    auto token = self;
    juce::MessageManager::callAsync ([token, deltaBeats]
    {
        if (auto* bridge = token->load())
            bridge->applyPositionChange (deltaBeats);
    });
}

void LinkBridge::applyPositionChange (double deltaBeats)
{
    auto* edit = host.liveEdit();
    if (edit == nullptr)
        return;
    auto& tempo = edit->getTempoSequence();
    auto& transport = edit->getTransport();
    // Added in beats so that tempo changes in between count. From beat 1.5, a shift of -4 gives
    // -2.5, which is clamped to 0.
    const double b = tempo.toBeats (transport.getPosition()) + deltaBeats;
    transport.setPosition (tempo.toTime (juce::jmax (b, 0.0)));
}

//==============================================================================
// The engine's watchdog owns the order in which outputs are tried and the reopening.
juce::StringArray audioOutputCandidates (const juce::String& lastGood, const juce::StringArray& available)
{
    return engine::OutputWatchdog::candidates (available, lastGood);
}

juce::String healAudioOutputIfDead (juce::AudioDeviceManager& dm, const juce::String& lastGood)
{
    return engine::OutputWatchdog::healIfDead (dm, lastGood);
}

juce::String healedOutputMessage (const juce::String& device)
{
    return "audio output was dead (device unplugged / save-time storm) - healed to '" + device + "'";
}

} // namespace veskdaw
