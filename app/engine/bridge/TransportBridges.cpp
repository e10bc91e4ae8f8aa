#include <engine/playback/OutputWatchdog.h>
#include "TransportBridges.h"

#include "EditBuilder.h"

#include <juce_events/juce_events.h>

namespace veskdaw
{

double timeAtQuarter (const Song& song, const engine::Edit* edit, double q)
{
    if (edit == nullptr)
        return 0.0;
    return edit->tempoSequence.toTime (engineBeatOf (song, juce::jmax (0.0, q)));
}

double quarterOfEngineBeat (const Song& song, double e)
{
    double prevH = 0.0, prevS = 0.0, f = 1.0;
    for (auto& p : song.meterMap)
    {
        const double s = song.barStartBeat (p.bar);
        const double h = engineBeatOf (song, s);
        if (e - 1e-9 <= h)
            return (e - prevH) / f + prevS;
        prevH = h;
        prevS = s;
        f = p.den / 4.0;
    }
    return (e - prevH) / f + prevS;
}

double quarterAtTime (const Song& song, const engine::Edit* edit, double seconds)
{
    if (edit == nullptr)
        return 0.0;
    return quarterOfEngineBeat (song, edit->tempoSequence.toBeats (seconds));
}

//==============================================================================
LinkBridge::LinkBridge (LinkHost& h) : host (h), self (std::make_shared<std::atomic<LinkBridge*>> (this)) {}

LinkBridge::~LinkBridge() { self->store (nullptr); }

void LinkBridge::linkRequestedTempoChange (double bpm)
{
    auto* edit = host.liveEdit();
    if (bpm < 40.0 || bpm > 220.0 || edit == nullptr)
        return;
    host.liveSong().bpm = bpm;
    edit->getTempoSequence().setBpm (0, bpm);
    host.songTempoChanged();
    host.showStatus ("LINK tempo -> " + juce::String (bpm, 1));
}

void LinkBridge::linkRequestedStartStopChange (bool isPlaying)
{
    auto* edit = host.liveEdit();
    if (edit == nullptr)
        return;
    host.linkApplying = true;
    auto& transport = edit->getTransport();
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
