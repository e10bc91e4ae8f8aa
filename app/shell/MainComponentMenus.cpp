// MainComponent: the menu bar, and the hosts of the track menus (TrackMenus)
// and the plug-in rescan (PluginScanJob). What the menus hold is MenuModel's
// and PopupMenus'; this file hands them the window's state. An item runs its
// command of the command table (MainComponentCommands.cpp).

#include "MainComponent.h"

#include <dsp/FaustDsp.h>
#include <engine/plugins/EngineSetup.h>
#include <song/PayloadRoot.h>
#include <song/SongPaths.h>

#include <engine/model/Edit.h>
#include <engine/live/LinkSession.h>

namespace
{
juce::File payloadFile (const juce::String& relative)
{
    return veskdaw::veskdawRoot().getChildFile (relative);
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
    st.linkOn = transportDock.linkOn;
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
    midiDock.fillMenuState (st);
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

//==============================================================================
// The plug-in rescan's and the track menus' hosts.
veskdaw::PluginScanJob::Host MainComponent::pluginScanHost()
{
    veskdaw::PluginScanJob::Host h;
    h.later = [this] (int ms, std::function<void()> fn) { later (ms, std::move (fn)); };
    h.narrate = [this] (int level, const juce::String& text) { narrate (level, text); };
    h.status = [this] (const juce::String& t) { setStatus (t); };
    h.activity = [this] (const juce::String& line) { appendActivity (line); };
    h.reloadKnown = [this] {
        veskdaw::loadKnownPlugins (*engine);
        return engine->getPluginManager().knownPluginList.getNumTypes();
    };
    return h;
}

veskdaw::TrackMenus::Host MainComponent::trackMenusHost()
{
    veskdaw::TrackMenus::Host h;
    h.song = [this]() -> const veskdaw::Song& { return store.song; };
    h.dspNames = [] { return veskdaw::faustDspNames(); };
    h.pluginNames = [this] {
        juce::StringArray names;
        if (engine != nullptr)
            for (auto& d : engine->getPluginManager().knownPluginList.getTypes())
                names.add (d.name);
        return names;
    };
    h.addTrack = [this] (const veskdaw::SongTrack& t) { return songSession.addTrack (t); };
    h.runCommand = [this] (const juce::String& id, const juce::var& arg) { return runCommand (id, arg); };
    h.selectedNotes = [this] { return laneSel.noteCount(); };
    h.selectedClips = [this] {
        int n = 0;
        for (auto& [track, clips] : laneSel.clips)
            n += (int) clips.size();
        return n;
    };
    h.clipboardNotes = [this] { return (int) blockClip.notes.size(); };
    return h;
}

void MainComponent::mouseDown (const juce::MouseEvent& ev)
{
    trackMenus.wellMouseDown (currentView() != 0, layout.addTrackHitBox.toFloat(), ev);
}

void MainComponent::wireLaneMenus (TrackLane& lane, int trackIndex)
{
    if (trackIndex < 0)
        return;
    lane.soundMenu = [this, trackIndex] { return trackMenus.soundMenu (trackIndex); };
    lane.blockMenu = [this] { return trackMenus.blockMenu(); };
}
