// MainComponent: the menu bar and the popup menus. What the menus hold is
// MenuModel's and PopupMenus'; this file hands them the window's state. An
// item runs its command of the command table (MainComponentCommands.cpp);
// only the add-track menu's makers are carried out here.

#include "MainComponent.h"

#include <commands/Theme.h>
#include <dsp/FaustDsp.h>
#include <engine/plugins/EngineSetup.h>
#include <song/PayloadRoot.h>
#include <song/SongPaths.h>

#include <engine/model/Edit.h>
#include <engine/live/LinkSession.h>
#include <engine/live/MidiDevices.h>

#include <juce_audio_utils/juce_audio_utils.h>

namespace
{
juce::File payloadFile (const juce::String& relative)
{
    return veskdaw::veskdawRoot().getChildFile (relative);
}

// "Dexed" as the add-track menu names it: a plug-in of the known list.
bool dexedKnown (engine::Engine& e)
{
    for (auto& d : e.getPluginManager().knownPluginList.getTypes())
        if (d.name.equalsIgnoreCase ("Dexed"))
            return true;
    return false;
}

// A kit folder without its kit.json cannot become a sound.
bool kitUsable (const juce::String& name)
{
    return payloadFile ("kits").getChildFile (name).getChildFile ("kit.json").existsAsFile();
}

// Shows a popup menu at the mouse position; its items call back with the hub
// still alive or not at all.
void showAtMouse (juce::PopupMenu menu)
{
    menu.showMenuAsync (juce::PopupMenu::Options());
}
} // namespace

juce::StringArray MainComponent::getMenuBarNames()
{
    return veskdaw::menuBarNames();
}

veskdaw::MenuState MainComponent::menuState() const
{
    veskdaw::MenuState st;
    st.commands = &commands;
    st.currentSongName = store.songName;
    st.jamRunning = isJamRunning();
    st.songFiles = veskdaw::listSongFiles (veskdaw::songsDir());
    st.canUndo = store.history.canUndo();
    st.canRedo = store.history.canRedo();
    st.numTracks = (int) store.song.tracks.size();
    st.snapId = gridChoice;
    st.selectedTrack = primaryTrackHook ? primaryTrackHook() : -1;
    if (st.validSelection())
        st.selectedTrackName = store.song.tracks[(size_t) st.selectedTrack].name;
    st.takePending = review != nullptr && review->take().takePending;
    st.auditionTake = review != nullptr && review->take().auditionTake;
    st.loopStart = loopRange.valid() ? loopRange.start : -1.0;
    st.loopEnd = loopRange.valid() ? loopRange.end : -1.0;
    st.loopOn = loopBtn.getToggleState();
    st.mixerShowing = currentView() == 1;
    st.liveShowing = currentView() == 2;
    st.scoreShowing = currentView() == 3;
    st.helpShown = helpShown;
    st.filesOn = filesRailOn();
    st.soundsOn = soundsRailOn();
    st.uiScale = uiScale;
    st.agentMode = agentMode;
    st.numFamilies = (int) groups.size();
    st.numFolded = arrangement.numFolded();
    st.rowDensity = rowScale;
    st.agentBusy = runState.busy();
    st.mockMode = sidecar != nullptr && sidecar->mockMode();
    st.dialect = currentDialect();
    st.linkOn = linkOn;
    st.labOn = loopLabOn();
    st.editExists = getEdit() != nullptr;
    st.linkPeers = getEdit() != nullptr ? getEdit()->getAbletonLink().getNumPeers() : 0;

    st.personas = veskdaw::loadPersonas (payloadFile ("agent/personas.json"));
    if (requestWriter != nullptr)
        st.persona = requestWriter->getPersona();
    st.agentCrashLogExists = payloadFile ("agent/ipc/sidecar_crash.log").existsAsFile();
    st.appCrashLogExists = payloadFile ("agent/ipc/app_crash.log").existsAsFile();
    for (auto& m : store.song.midiMap)
        st.bindings.push_back ({ m.cc, m.track, m.param });
    if (engine != nullptr)
    {
        auto& midi = engine::getMidiDevices (*engine);
        for (auto* o : midi.getMidiOutDevices())
            if (o != nullptr)
                st.midiOutputs.push_back ({ o->identifier, o->getName(), o->isEnabled() && o->isSendingClock() });
        auto& dm = engine->getDeviceManager().deviceManager;
        for (auto& in : midi.getBackend().getInputs())
            st.midiInputs.push_back ({ in.identifier, in.name, dm.isMidiInputDeviceEnabled (in.identifier) });
        st.bufferSize = dm.getAudioDeviceSetup().bufferSize;
    }
    return st;
}

juce::PopupMenu MainComponent::getMenuForIndex (int index, const juce::String&)
{
    juce::Component::SafePointer<MainComponent> self (this);
    return veskdaw::toPopupMenu (veskdaw::buildMenu (index, menuState()).items, [self] (const veskdaw::MenuEntry& e) {
        if (self != nullptr)
            self->runMenuAction (e);
    });
}

void MainComponent::newSong()
{
    const auto file = store.freshSongFile ("new_song");
    if (file == juce::File() || ! file.replaceWithText (veskdaw::newSongTemplateJson()))
    {
        narrate (2, "could not write a new song into " + veskdaw::songsDir().getFullPathName());
        return;
    }
    loadSong (file);
    appendActivity ("[ui] new song: " + store.songName);
}

void MainComponent::showAudioSettings()
{
    if (engine == nullptr)
        return;
    auto* selector = new juce::AudioDeviceSelectorComponent (engine->getDeviceManager().deviceManager, 0, 2, 0, 2,
                                                             true, false, true, false);
    selector->setSize (500, 450);
    juce::DialogWindow::LaunchOptions o;
    o.content.setOwned (selector);
    o.dialogTitle = "Audio & MIDI Settings";
    o.dialogBackgroundColour = theme::panel;
    o.escapeKeyTriggersCloseButton = true;
    o.useNativeTitleBar = true;
    o.resizable = false;
    o.launchAsync();
}

//==============================================================================
// The plug-in rescan: the companion tool as a child job; the known list is
// read again when it ends.
bool MainComponent::rescanPlugins()
{
    if (pluginScan.isRunning())
    {
        setStatus ("a plug-in scan is already running - wait for it");
        return false;
    }
    const auto argv = veskdaw::pluginScanArgv (veskdaw::veskdawRoot());
    if (! juce::File (argv[0]).existsAsFile() || ! pluginScan.start (argv))
    {
        narrate (2, "plugin scan: cannot start " + argv[0]
                        + (pluginScan.errorText().isNotEmpty() ? " (" + pluginScan.errorText() + ")" : juce::String (" (not built)")));
        return false;
    }
    pluginScanDrain.attach (pluginScan);
    setStatus ("plugin scan running...");
    appendActivity ("[connector] plugin scan started");
    later (250, [this] { collectPluginScan(); });
    return true;
}

void MainComponent::collectPluginScan()
{
    if (pluginScan.isRunning())
    {
        later (250, [this] { collectPluginScan(); });
        return;
    }
    const auto report = veskdaw::pluginScanReport (pluginScanDrain.detach(), pluginScan.exitCode());
    if (! report.ok)
    {
        narrate (2, report.text);
        return;
    }
    appendActivity (report.text);
    veskdaw::loadKnownPlugins (*engine);
    setStatus (juce::String (engine->getPluginManager().knownPluginList.getNumTypes()) + " plug-ins known");
}

//==============================================================================
// Popup menus.
veskdaw::AddTrackMenu MainComponent::addTrackMenuData() const
{
    auto menu = veskdaw::buildAddTrackMenu (veskdaw::instrumentMenuNames (veskdaw::faustDspNames()),
                                            veskdaw::kitFolderNames (payloadFile ("kits")));
    veskdaw::markUnmakeableSounds (menu.items, kitUsable, engine != nullptr && dexedKnown (*engine));
    return menu;
}

void MainComponent::addTrackMenu()
{
    auto data = std::make_shared<veskdaw::AddTrackMenu> (addTrackMenuData());
    juce::Component::SafePointer<MainComponent> self (this);
    showAtMouse (veskdaw::toPopupMenu (data->items, [self, data] (const veskdaw::MenuEntry& e) {
        if (self != nullptr)
            self->addTrackFromMenu (*data, (int) e.arg);
    }));
}

bool MainComponent::addTrackFromMenu (const veskdaw::AddTrackMenu& menu, int id)
{
    const auto maker = menu.makers.find (id);
    if (maker == menu.makers.end())
        return false;
    return songSession.addTrack (maker->second);
}

std::vector<veskdaw::MenuEntry> MainComponent::soundMenuEntries (int trackIndex) const
{
    juce::StringArray vst3;
    if (engine != nullptr)
        for (auto& d : engine->getPluginManager().knownPluginList.getTypes())
            vst3.add (d.name);
    auto items = veskdaw::buildSoundMenu (store.song, trackIndex, veskdaw::instrumentMenuNames (veskdaw::faustDspNames()),
                                          veskdaw::kitFolderNames (payloadFile ("kits")), vst3, &commands);
    veskdaw::markUnmakeableSounds (items, kitUsable, true);
    return items;
}

juce::PopupMenu MainComponent::buildSoundMenu (int trackIndex)
{
    juce::Component::SafePointer<MainComponent> self (this);
    return veskdaw::toPopupMenu (soundMenuEntries (trackIndex), [self] (const veskdaw::MenuEntry& e) {
        if (self != nullptr)
            self->runMenuAction (e);
    });
}

juce::PopupMenu MainComponent::buildBlockMenu()
{
    const int selected = blockHooks.selectedNotes ? blockHooks.selectedNotes() : 0;
    const int clip = blockHooks.clipboardNotes ? blockHooks.clipboardNotes() : 0;
    juce::Component::SafePointer<MainComponent> self (this);
    return veskdaw::toPopupMenu (veskdaw::buildBlockMenu (selected, clip, &commands), [self] (const veskdaw::MenuEntry& e) {
        if (self != nullptr)
            self->runMenuAction (e);
    });
}

std::vector<veskdaw::MenuEntry> MainComponent::clickOptionsEntries() const
{
    veskdaw::ClickSettings c;
    c.countIn = clickCountIn;
    c.gain = clickGain;
    c.recOnly = clickRecOnly;
    c.bars = clickBars;
    return veskdaw::buildClickOptionsMenu (c, &commands);
}

void MainComponent::clickOptionsMenu()
{
    juce::Component::SafePointer<MainComponent> self (this);
    showAtMouse (veskdaw::toPopupMenu (clickOptionsEntries(), [self] (const veskdaw::MenuEntry& e) {
        if (self != nullptr)
            self->runMenuAction (e);
    }));
}

void MainComponent::mouseDown (const juce::MouseEvent& ev)
{
    const bool otherView = currentView() != 0;
    const auto click = veskdaw::decideWellClick (otherView, layout.addTrackHitBox.toFloat(), ev.position,
                                                 ev.mods.isPopupMenu());
    if (click == veskdaw::WellClick::addTrackMenu)
        addTrackMenu();
    else if (click == veskdaw::WellClick::wellMenu)
    {
        juce::Component::SafePointer<MainComponent> self (this);
        showAtMouse (veskdaw::toPopupMenu (veskdaw::buildWellMenu (&commands), [self] (const veskdaw::MenuEntry& e) {
            if (self != nullptr)
                self->runMenuAction (e);
        }));
    }
}

void MainComponent::wirePopupMenus()
{
    addAndMakeVisible (addTrackBtn);
    addTrackBtn.setTooltip ("add a track: a built-in instrument, a sample kit, Dexed or an empty audio track");
    addTrackBtn.onClick = [this] { addTrackMenu(); };
    clickBtn.onRightClick = [this] { clickOptionsMenu(); };
    clickBtn.setTooltip ("metronome (right-click: count-in, volume, recording only, bar accents)");
}

void MainComponent::wireLaneMenus (TrackLane& lane, int trackIndex)
{
    if (trackIndex < 0)
        return;
    lane.soundMenu = [this, trackIndex] { return buildSoundMenu (trackIndex); };
    lane.blockMenu = [this] { return buildBlockMenu(); };
}
