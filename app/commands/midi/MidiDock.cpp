/*
 * Carries out decoded MIDI input on the engine, the song and the live grid. start builds the input
 * hands and routes the engine's MIDI inputs to a track; from then on the sink's calls arrive as
 * notes, CCs, hardware actions or clock tempos. Hardware actions leave through the window as
 * command ids, and the handlers from bindCommands bring scene steps and fader moves back in. CC
 * bindings are resolved to engine parameters ahead of time, so rebuildCcMap has to run again after
 * the Edit or the song's bindings change. Pad lights are redrawn from the grid's state after each
 * scene launch or stop.
 */
#include "MidiDock.h"
#include <song/RunSettings.h>

#include "commands/BuiltInCommands.h"
#include "commands/MenuModel.h"
#include "MidiClockFollower.h"
#include "commands/look/Theme.h"

#include <song/PayloadRoot.h>

#include <engine/live/MidiDevices.h>
#include <engine/live/Recording.h>
#include <engine/model/Edit.h>
#include <engine/model/Track.h>
#include <engine/processors/BuiltinPlugins.h>

#include <cstdio>
#include <cstdlib>

namespace veskdaw
{
namespace
{
// Takes the first parameter in the plugin's own order whose name contains the text, so "pan" also
// matches a longer name with those letters in it. A null plugin gives null, which lets callers
// pass on a lookup result unchecked.
engine::AutomatableParameter* firstParamNamed (engine::Plugin* p, const juce::String& part)
{
    if (p != nullptr)
        for (auto* a : p->getAutomatableParameters())
            if (a != nullptr && a->getParameterName().containsIgnoreCase (part))
                return a;
    return nullptr;
}

const char* const gridNotBuilt = "the live grid is not part of this build yet";

// The value is normalised, 0 to 1, not decibels or a plugin's own units. A null parameter is
// ignored, so a fader with no matching target does nothing.
void setFromHardware (engine::AutomatableParameter* p, double value)
{
    if (p != nullptr)
        p->setNormalisedParameter ((float) value, juce::sendNotification);
}
} // namespace

MidiDock::MidiDock (Window& w) : window (w) {}

// Members are destroyed in reverse order of declaration, so midiHands goes before the handsSink it
// was given.
MidiDock::~MidiDock() = default;

//==============================================================================
void MidiDock::start (bool clockFollow)
{
    // A second start first closes what the earlier one opened, and without an engine the dock
    // simply ends up closed.
    stop();
    auto* eng = window.engine();
    if (eng == nullptr)
        return;

    midiHands = std::make_unique<MidiInputHands> (engine::getMidiDevices (*eng).getBackend(), handsSink);

    midiHands->setClockFollow (veskdaw::runSettings().has ("VESKDAW_CLOCK_FOLLOW") || clockFollow);
    // The plug-to-first-note probe line (MIDI thread; only when the hot-plug
    // probe armed it).
    midiHands->onProbeNote = [] {
        std::printf ("HOTPLUG_MSG t_ms=%lld\n", (long long) juce::Time::currentTimeMillis());
        std::fflush (stdout);
    };

    // Profiles are read before the ports open because the MIDI thread reads them as soon as
    // messages arrive. Errors from both steps are gathered into one report.
    auto errors = midiHands->loadProfiles (veskdawRoot().getChildFile ("agent/controller_profiles.json"));
    errors.addArray (midiHands->start());
    reportErrors (errors);
    openPadOutput();
    // With no Edit there is nothing to route into yet; rebuildCcMap does it later, when it meets
    // an Edit that differs from routedEdit.
    if (window.edit() != nullptr)
        routeInputs (window.primaryTrack());
}

void MidiDock::stop()
{
    midiHands.reset();
    padOutput.reset();
}

void MidiDock::reportErrors (const juce::StringArray& errors)
{
    // ControllerProfiles reports a bad pattern once; each reaches the chat once.
    for (auto& e : errors)
        window.info (e);
}

void MidiDock::checkHotplug()
{
    auto* eng = window.engine();
    if (midiHands == nullptr || eng == nullptr)
        return;
    const auto change = midiHands->checkHotplug();
    reportErrors (change.errors);
    // routeInputs takes its devices from the engine's list, so the rescan is requested before any
    // routing for the new port.
    if (! change.added.empty())
        engine::getMidiDevices (*eng).rescanMidiDeviceList();

    for (auto& port : change.added)
    {
        const int selected = window.primaryTrack();
        const auto trackName = routeInputs (selected);
        const auto& song = window.song();
        juce::String colour;
        // The selection can be -1 while routeInputs still falls back to the first track. The pill
        // then names that track, but its colour stays empty.
        if (trackName.isNotEmpty() && selected >= 0 && selected < (int) song.tracks.size())
            colour = channelColour (song.tracks[(size_t) selected], selected).toString();
        window.pill (hotplugPillText (port.name, trackName), { "track", "midi in", trackName, colour });
        window.status (hotplugStatusText (port.name));
        if (veskdaw::runSettings().has ("VESKDAW_HOTPLUG_E2E"))
        {
            // Arms the probe for the next note before the line is printed, so the two printed
            // times can be compared.
            midiHands->hotplugProbe.exchange (true);
            std::printf ("HOTPLUG_LIVE t_ms=%lld name=\"%s\"\n", (long long) juce::Time::currentTimeMillis(),
                         port.name.toRawUTF8());
            std::fflush (stdout);
        }
    }
    if (! change.removed.empty())
        window.status (midiUnpluggedStatus);
}

juce::String MidiDock::routeInputs (int songTrack)
{
    auto* e = window.edit();
    auto* eng = window.engine();
    if (e == nullptr || eng == nullptr)
        return {};
    auto devices = engine::getMidiDevices (*eng).getMidiInDevices();
    if (devices.empty())
        return {};
    e->getTransport().ensureContextAllocated (false);
    const auto tracks = engine::getAudioTracks (*e);
    // The wanted index is clamped to the engine's tracks, so only an Edit without audio tracks
    // gives -1 here.
    const int t = hotplugTargetTrack (songTrack, (int) tracks.size());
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
        // Only the two MIDI kinds are retargeted; other input devices keep their targets.
        if (type == engine::InputDeviceType::physicalMidiDevice || type == engine::InputDeviceType::trackMidiDevice)
            instance->setTarget (tracks[(size_t) t]->itemID, true, e->getUndoManagerPtr(), 0);
    }
    // Remembered only once routing got this far. After an early return, rebuildCcMap still sees a
    // different Edit and tries again. The pointer is only compared, not followed.
    routedEdit = e;
    const auto& song = window.song();
    // t counts engine tracks, and the song may have fewer, so it is checked again before the name
    // is read.
    return t < (int) song.tracks.size() ? song.tracks[(size_t) t].name : juce::String();
}

void MidiDock::followTrack (int songTrack)
{
    if (midiHands != nullptr)
        routeInputs (songTrack);
}

void MidiDock::followClockTempo (double bpm)
{
    // The text reads the tempo back from the song, so it shows what was stored; a tempo the window
    // refuses leaves the status line alone. A followed 119.96 is offered as 120.0.
    if (window.followTempo (followedSongBpm (bpm)))
        window.status (clockTempoStatus (window.song().bpm));
}

// One note can do several things: note 36 goes to the jam hook and, if the song has scenes,
// launches scene 0 as well.
void MidiDock::playedNote (int note, float velocity)
{
    // The note itself sounds through the engine's live input routing.
    if (parts.jamNote)
        parts.jamNote (note, velocity);
    applyPadNote (note);
}

//==============================================================================
void MidiDock::applyHwAction (const juce::String& action, float value)
{
    const auto call = hardwareCommand (action, value);
    if (call.id.isNotEmpty())
        window.runCommand (call.id, call.arg);
}

engine::AutomatableParameter* MidiDock::findParamOnTrack (const juce::String& track, const juce::String& param) const
{
    auto* e = window.edit();
    if (e == nullptr)
        return nullptr;
    if (track == "master")
    {
        // The master's plugin list is searched before its volume plugin, the reverse of the order
        // used for a track below.
        for (auto* p : e->getMasterPluginList())
            if (auto* a = firstParamNamed (p, param))
                return a;
        return firstParamNamed (e->getMasterVolumePlugin(), param);
    }
    const auto& song = window.song();
    int index = -1;
    // The search stops at the first track of that name. Its song index is then used on the
    // engine's audio tracks, which relies on both lists having the same order; the range check
    // covers an Edit with fewer tracks.
    for (size_t i = 0; i < song.tracks.size() && index < 0; ++i)
        if (song.tracks[i].name == track)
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
void MidiDock::armLearn (int track, const juce::String& param)
{
    // An empty text means the track or parameter was refused, and a learn armed earlier then stays
    // armed.
    if (const auto text = midiLearn.armFor (window.song(), track, param); text.isNotEmpty())
        window.status (text);
}

bool MidiDock::cancelLearn()
{
    // False tells the caller that nothing was armed, and the status line is left alone.
    if (midiLearn.track() < 0)
        return false;
    midiLearn.cancel();
    window.status ("MIDI learn cancelled");
    return true;
}

void MidiDock::applyCcMessage (int number, float value)
{
    // A CC either drives its bindings or completes the learn, not both, so the message that
    // teaches a knob does not also move what that knob already controls.
    if (! midiLearn.armedFor (window.song()))
    {
        ccBindings.drive (number, value, [] (engine::AutomatableParameter& p, float v) {
            p.setNormalisedParameter (v, juce::sendNotification);
        });
        return;
    }
    // Without the rebuild the new binding would be in the song, but the knob's next message would
    // not find it in ccBindings.
    if (window.learnBinding (midiLearn, number))
        rebuildCcMap();
}

void MidiDock::rebuildCcMap()
{
    ccBindings.rebuild (window.song(), [this] (const juce::String& track, const juce::String& param) {
        return findParamOnTrack (track, param);
    });
    // A new Edit has no live input routing yet.
    if (auto* e = window.edit(); e != nullptr && e != routedEdit && midiHands != nullptr)
        routeInputs (window.primaryTrack());
}

//==============================================================================
int MidiDock::sceneCount() const
{
    // Launching, stepping and the lights all take their limit from here. The grid's own count wins
    // over the one worked out from the song.
    return parts.numScenes ? parts.numScenes() : gridSceneCount (window.song());
}

void MidiDock::applyPadNote (int note)
{
    const auto pad = padForNote (note, window.song());
    using Kind = PadOutcome::Kind;
    if (pad.kind == Kind::none)
        return;
    if (pad.kind == Kind::stopAll)
    {
        if (! parts.stopAllClips)
        {
            window.status (gridNotBuilt);
            return;
        }
        parts.stopAllClips();
        lightPads();
        return;
    }
    // padForNote checked against the song's count, which can be larger than the grid's. With 8
    // scenes in the song and a grid reporting 6, note 43 gives scene 7 and is dropped here.
    if (pad.scene >= sceneCount())
        return;
    if (! parts.launchScene)
    {
        window.status (gridNotBuilt);
        return;
    }
    parts.launchScene (pad.scene);
    window.status (padStatusText (window.song(), pad.scene));
    lightPads();
}

void MidiDock::lightPads()
{
    if (padOutput == nullptr)
        return;
    // Without a scenePlaying hook no scene counts as playing, so the lights show only which scenes
    // are filled.
    const auto leds = padLedVelocities (
        sceneCount(), [this] (int scene) { return parts.scenePlaying && parts.scenePlaying (scene); },
        [this] (int scene) { return sceneFilled (window.song(), scene); });
    for (size_t j = 0; j < leds.size(); ++j)
        padOutput->send (juce::MidiMessage::noteOn (1, 36 + (int) j, (juce::uint8) leds[j]));
}

void MidiDock::openPadOutput()
{
    // The old port is released before the search, so the same device can be opened again. A
    // matching port that fails to open does not end the search.
    padOutput.reset();
    auto* eng = window.engine();
    if (eng == nullptr)
        return;
    auto& backend = engine::getMidiDevices (*eng).getBackend();
    for (auto& port : backend.getOutputs())
        if (isPadOutputName (port.name))
            if (auto out = backend.openOutput (port.identifier))
            {
                padOutput = std::move (out);
                return;
            }
}

void MidiDock::stepScene (int delta)
{
    if (! parts.launchScene)
    {
        window.status (gridNotBuilt);
        return;
    }
    // Without a currentScene hook, steps count from scene 0. A step past either end is clamped and
    // launches the end scene again.
    const int current = parts.currentScene ? parts.currentScene() : 0;
    parts.launchScene (steppedScene (current, delta, sceneCount()));
    lightPads();
}

//==============================================================================
void MidiDock::fillMenuState (MenuState& st) const
{
    auto* eng = window.engine();
    if (eng == nullptr)
        return;
    auto& midi = engine::getMidiDevices (*eng);
    // Entries are appended, so the caller passes in empty lists. An output's clock shows as on
    // only when the device is also enabled, the same test settings.clockOut uses.
    for (auto* o : midi.getMidiOutDevices())
        if (o != nullptr)
            st.midiOutputs.push_back ({ o->identifier, o->getName(), o->isEnabled() && o->isSendingClock() });
    auto& dm = eng->getDeviceManager().deviceManager;
    for (auto& in : midi.getBackend().getInputs())
        st.midiInputs.push_back ({ in.identifier, in.name, dm.isMidiInputDeviceEnabled (in.identifier) });
    st.bufferSize = dm.getAudioDeviceSetup().bufferSize;
}

// The handlers capture this, so the table must not run them once the dock is gone.
void MidiDock::bindCommands (CommandTable& c)
{
    c.bind ("settings.cancelLearn", [this] { cancelLearn(); });
    c.bind ("scene.next", [this] { stepScene (1); });
    c.bind ("scene.prev", [this] { stepScene (-1); });
    // The jam hooks are tested now, not when the command runs, so they must be installed before
    // this call. The scene hooks are looked up at each step.
    if (parts.toggleJam)
        c.bind ("jam.toggle", [this] { parts.toggleJam(); });
    if (parts.nextVibe)
        c.bind ("jam.vibeNext", [this] { parts.nextVibe(); });

    // Faders and knobs of the controllers.
    c.bindArg ("fader.track", [this] (const juce::var& a) {
        // The argument is a pair: the track number counted from 1, then the normalised value. [3,
        // 0.5] sets the third track's volume to 0.5; numbers outside the song are ignored.
        const int n = (int) a[0];
        const auto& song = window.song();
        if (n >= 1 && n <= (int) song.tracks.size())
            setFromHardware (findParamOnTrack (song.tracks[(size_t) n - 1].name, "volume"), (double) a[1]);
    });
    c.bindArg ("fader.master", [this] (const juce::var& v) { setFromHardware (findParamOnTrack ("master", "volume"), (double) v); });
    c.bindArg ("knob.djfilter", [this] (const juce::var& v) { setFromHardware (findParamOnTrack ("master", "knob"), (double) v); });

    // The Settings menu's bindings and ports.
    c.bindArg ("settings.forgetBinding", [this] (const juce::var& index) {
        if (window.forgetBinding ((int) index))
            rebuildCcMap();
    });
    c.bind ("settings.forgetAllBindings", [this] {
        if (window.forgetAllBindings())
            rebuildCcMap();
    });
    c.bindArg ("settings.clockOut", [this] (const juce::var& name) {
        auto* eng = window.engine();
        if (eng == nullptr)
            return;
        for (auto* o : engine::getMidiDevices (*eng).getMidiOutDevices())
            if (o != nullptr && o->getName() == name.toString())
            {
                // Read once before either setter, so both flags move together. An enabled output
                // that sends no clock counts as off and gets its clock; switching off disables the
                // output too. The loop goes on, so outputs sharing a name all toggle.
                const bool wasOn = o->isEnabled() && o->isSendingClock();
                o->setEnabled (! wasOn);
                o->setSendingClock (! wasOn);
                window.activity (clockOutActivityText (o->getName(), wasOn));
            }
    });
    c.bindArg ("settings.midiInput", [this] (const juce::var& id) {
        auto* eng = window.engine();
        if (eng == nullptr)
            return;
        auto& dm = eng->getDeviceManager().deviceManager;
        // Ports are toggled by identifier, which tells apart two that share a name.
        dm.setMidiInputDeviceEnabled (id.toString(), ! dm.isMidiInputDeviceEnabled (id.toString()));
    });
}

} // namespace veskdaw
