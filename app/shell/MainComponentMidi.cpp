// MainComponent: MIDI input and hardware controllers. What a message means
// is decided by MidiInputHands and MidiHands (no window); this file carries
// the decisions out on the song, the engine and the window: the followed
// clock, hardware actions, MIDI learn and its bindings, the scene pads and
// their lights, ports plugged in while the program runs, and the live input
// into a track's instrument.
//
// Threads: MidiInputHands decides on the MIDI thread and posts; everything
// here runs on the message thread.

#include "MainComponent.h"

#include <commands/BuiltInCommands.h>
#include <commands/MidiClockFollower.h>
#include <commands/Theme.h>
#include <song/PayloadRoot.h>

#include <engine/processors/BuiltinPlugins.h>
#include <engine/model/Edit.h>
#include <engine/live/MidiDevices.h>
#include <engine/live/Recording.h>
#include <engine/model/Track.h>

#include <cstdio>
#include <cstdlib>

namespace
{
engine::AutomatableParameter* firstParamNamed (engine::Plugin* p, const juce::String& part)
{
    if (p != nullptr)
        for (auto* a : p->getAutomatableParameters())
            if (a != nullptr && a->getParameterName().containsIgnoreCase (part))
                return a;
    return nullptr;
}

juce::String notBuilt (const juce::String& what)
{
    return what + " is not part of this build yet";
}
} // namespace

//==============================================================================
void MainComponent::startMidiHands()
{
    stopMidiHands();
    if (engine == nullptr)
        return;

    veskdaw::MidiInputHands::Host h;
    h.onTempo = [this] (double bpm) { followClockTempo (bpm); };
    h.onStartStop = [this] (bool start) { followClockStartStop (start); };
    h.onHwAction = [this] (const juce::String& action, float value) { applyHwAction (action, value); };
    h.onCc = [this] (int number, float value) { applyCcMessage (number, value); };
    h.onNote = [this] (int note, float velocity) { playedNote (note, velocity); };
    midiHands = std::make_unique<veskdaw::MidiInputHands> (engine::getMidiDevices (*engine).getBackend(), h);

    midiHands->setClockFollow (std::getenv ("VESKDAW_CLOCK_FOLLOW") != nullptr
                               || loadUiPrefString ("clockFollow") == "1");
    // The plug-to-first-note probe line (MIDI thread; only when the hot-plug
    // probe armed it).
    midiHands->onProbeNote = [] {
        std::printf ("HOTPLUG_MSG t_ms=%lld\n", (long long) juce::Time::currentTimeMillis());
        std::fflush (stdout);
    };

    auto errors = midiHands->loadProfiles (veskdaw::veskdawRoot().getChildFile ("agent/controller_profiles.json"));
    errors.addArray (midiHands->start());
    reportProfileErrors (errors);
    openPadOutput();
    if (getEdit() != nullptr)
        routeMidiInputs (primaryTrackHook ? primaryTrackHook() : -1);
}

void MainComponent::stopMidiHands()
{
    // Closes the hands' ports; posted work of theirs still queued is dropped.
    midiHands.reset();
    padOutput.reset();
}

void MainComponent::reportProfileErrors (const juce::StringArray& errors)
{
    // ControllerProfiles reports a bad pattern once; each reaches the chat once.
    for (auto& e : errors)
        chat.add (veskdaw::ChatPanel::Info, e);
}

void MainComponent::checkMidiHotplug()
{
    if (midiHands == nullptr || engine == nullptr)
        return;
    const auto change = midiHands->checkHotplug();
    reportProfileErrors (change.errors);
    if (! change.added.empty())
        engine::getMidiDevices (*engine).rescanMidiDeviceList();

    for (auto& port : change.added)
    {
        const int selected = primaryTrackHook ? primaryTrackHook() : -1;
        const auto trackName = routeMidiInputs (selected);
        juce::String colour;
        if (trackName.isNotEmpty() && selected >= 0 && selected < (int) store.song.tracks.size())
            colour = channelColour (store.song.tracks[(size_t) selected], selected).toString();
        chat.add (veskdaw::ChatPanel::ActionPill, veskdaw::hotplugPillText (port.name, trackName),
                  { "track", "midi in", trackName, colour });
        setStatus (veskdaw::hotplugStatusText (port.name));
        if (std::getenv ("VESKDAW_HOTPLUG_E2E") != nullptr)
        {
            midiHands->hotplugProbe.exchange (true);
            std::printf ("HOTPLUG_LIVE t_ms=%lld name=\"%s\"\n", (long long) juce::Time::currentTimeMillis(),
                         port.name.toRawUTF8());
            std::fflush (stdout);
        }
    }
    if (! change.removed.empty())
        setStatus (veskdaw::midiUnpluggedStatus);
}

juce::String MainComponent::routeMidiInputs (int songTrack)
{
    auto* e = getEdit();
    if (e == nullptr || engine == nullptr)
        return {};
    auto devices = engine::getMidiDevices (*engine).getMidiInDevices();
    if (devices.empty())
        return {};
    e->getTransport().ensureContextAllocated (false);
    const auto tracks = engine::getAudioTracks (*e);
    const int t = veskdaw::hotplugTargetTrack (songTrack, (int) tracks.size());
    if (t < 0)
        return {};
    // Live input is always audible through the track's instrument.
    for (auto* d : devices)
    {
        d->setEnabled (true);
        d->setMonitorMode (engine::MonitorMode::on);
    }
    for (auto* instance : e->getAllInputDevices())
    {
        const auto type = instance->getInputDevice().getDeviceType();
        if (type == engine::InputDeviceType::physicalMidiDevice || type == engine::InputDeviceType::trackMidiDevice)
            instance->setTarget (tracks[(size_t) t]->itemID, true, e->getUndoManagerPtr(), 0);
    }
    midiRoutedEdit = e;
    return t < (int) store.song.tracks.size() ? store.song.tracks[(size_t) t].name : juce::String();
}

//==============================================================================
void MainComponent::followClockTempo (double bpm)
{
    if (songSession.followTempo (veskdaw::followedSongBpm (bpm)))
        setStatus (veskdaw::clockTempoStatus (store.song.bpm));
}

void MainComponent::followClockStartStop (bool start)
{
    auto* e = getEdit();
    if (e == nullptr)
        return;
    if (start && ! isPlaying())
    {
        // The gear is the conductor: no catch-up of a stale Edit, no Link request.
        e->getTransport().setPosition (0.0);
        e->getTransport().play (false);
        playBtn.setButtonText ("Stop");
    }
    else if (! start && isPlaying())
        stopPlayback();
    setStatus (veskdaw::clockStartStopStatus (start));
}

void MainComponent::playedNote (int note, float velocity)
{
    // The note itself sounds through the engine's live input routing.
    if (midiParts.jamNote)
        midiParts.jamNote (note, velocity);
    applyPadNote (note);
}

//==============================================================================
void MainComponent::applyHwAction (const juce::String& action, float value)
{
    // A profile's action is a command of the table; "consumed" and unknown
    // names do nothing.
    const auto call = veskdaw::hardwareCommand (action, value);
    if (call.id.isNotEmpty())
        runCommand (call.id, call.arg);
}

engine::AutomatableParameter* MainComponent::findParamOnTrack (const juce::String& track, const juce::String& param) const
{
    auto* e = getEdit();
    if (e == nullptr)
        return nullptr;
    if (track == "master")
    {
        for (auto* p : e->getMasterPluginList())
            if (auto* a = firstParamNamed (p, param))
                return a;
        return firstParamNamed (e->getMasterVolumePlugin(), param);
    }
    int index = -1;
    for (size_t i = 0; i < store.song.tracks.size() && index < 0; ++i)
        if (store.song.tracks[i].name == track)
            index = (int) i;
    const auto tracks = engine::getAudioTracks (*e);
    if (index < 0 || index >= (int) tracks.size())
        return nullptr;
    // The strip's own fader and pan come before any instrument parameter of
    // the same name.
    if (auto* a = firstParamNamed (tracks[(size_t) index]->getVolumePlugin(), param))
        return a;
    for (auto* p : tracks[(size_t) index]->getPluginList())
        if (auto* a = firstParamNamed (p, param))
            return a;
    return nullptr;
}

//==============================================================================
void MainComponent::armMidiLearn (int track, const juce::String& param)
{
    if (const auto text = midiLearn.armFor (store.song, track, param); text.isNotEmpty())
        setStatus (text);
}

bool MainComponent::cancelMidiLearn()
{
    if (midiLearn.track() < 0)
        return false;
    midiLearn.cancel();
    setStatus ("MIDI learn cancelled");
    return true;
}

void MainComponent::applyCcMessage (int number, float value)
{
    if (! midiLearn.armedFor (store.song))
    {
        ccBindings.drive (number, value, [] (engine::AutomatableParameter& p, float v) {
            p.setNormalisedParameter (v, juce::sendNotification);
        });
        return;
    }
    if (songSession.learnBinding (midiLearn, number))
        rebuildCcMap();
}

void MainComponent::rebuildCcMap()
{
    ccBindings.rebuild (store.song, [this] (const juce::String& track, const juce::String& param) {
        return findParamOnTrack (track, param);
    });
    // A new Edit has no live input routing yet.
    if (auto* e = getEdit(); e != nullptr && e != midiRoutedEdit && midiHands != nullptr)
        routeMidiInputs (primaryTrackHook ? primaryTrackHook() : -1);
}

bool MainComponent::renameTrack (int index, const juce::String& name)
{
    // Through the edit runner: refused while a take waits, one undo step, no
    // step at all for a refused name; the learned bindings move with it.
    const bool renamed = editRunner.run (veskdaw::EditKind::laneMenu, [&] (veskdaw::Song& s, veskdaw::Touch& touch) {
        return veskdaw::renameTrack (s, touch, index, name);
    });
    if (renamed)
        rebuildCcMap();
    return renamed;
}

//==============================================================================
void MainComponent::applyPadNote (int note)
{
    const auto pad = veskdaw::padForNote (note, store.song);
    using Kind = veskdaw::PadOutcome::Kind;
    if (pad.kind == Kind::none)
        return;
    if (pad.kind == Kind::stopAll)
    {
        if (! midiParts.stopAllClips)
        {
            setStatus (notBuilt ("the live grid"));
            return;
        }
        midiParts.stopAllClips();
        lightPads();
        return;
    }
    const int count = midiParts.numScenes ? midiParts.numScenes() : veskdaw::gridSceneCount (store.song);
    if (pad.scene >= count)
        return;
    if (! midiParts.launchScene)
    {
        setStatus (notBuilt ("the live grid"));
        return;
    }
    midiParts.launchScene (pad.scene);
    setStatus (veskdaw::padStatusText (store.song, pad.scene));
    lightPads();
}

void MainComponent::lightPads()
{
    if (padOutput == nullptr)
        return;
    const int count = midiParts.numScenes ? midiParts.numScenes() : veskdaw::gridSceneCount (store.song);
    const auto leds = veskdaw::padLedVelocities (
        count, [this] (int scene) { return midiParts.scenePlaying && midiParts.scenePlaying (scene); },
        [this] (int scene) { return veskdaw::sceneFilled (store.song, scene); });
    for (size_t j = 0; j < leds.size(); ++j)
        padOutput->send (juce::MidiMessage::noteOn (1, 36 + (int) j, (juce::uint8) leds[j]));
}

void MainComponent::openPadOutput()
{
    padOutput.reset();
    if (engine == nullptr)
        return;
    auto& backend = engine::getMidiDevices (*engine).getBackend();
    for (auto& port : backend.getOutputs())
        if (veskdaw::isPadOutputName (port.name))
            if (auto out = backend.openOutput (port.identifier))
            {
                padOutput = std::move (out);
                return;
            }
}
