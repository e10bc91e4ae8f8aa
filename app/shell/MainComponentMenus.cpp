// MainComponent: the window's part of the menus' state (the command dock
// builds the menu bar from it); what the track menus (TrackMenus) and the
// plug-in rescan (PluginScanJob) need of the window is in
// windows/CommandWindows.cpp. What the menus hold is MenuModel's and
// PopupMenus'. An item runs its command of the command table
// (MainComponentCommands.cpp).

#include "MainComponent.h"

#include <engine/model/Edit.h>

void MainComponent::fillMenuState (veskdaw::MenuState& st) const
{
    songCommands.fillMenuState (st);
    transportDock.fillMenuState (st);
    agentCommands.fillMenuState (st);
    st.jamRunning = isJamRunning();
    st.snapId = gridChoice;
    st.selectedTrack = primaryTrackHook ? primaryTrackHook() : -1;
    if (st.validSelection())
        st.selectedTrackName = store.song.tracks[(size_t) st.selectedTrack].name;
    st.mixerShowing = currentView() == 1;
    st.liveShowing = currentView() == 2;
    st.scoreShowing = currentView() == 3;
    st.rollShowing = isRollShown();
    st.helpShown = helpShown;
    st.filesOn = filesRailOn();
    st.soundsOn = soundsRailOn();
    st.presetCount = veskdaw::presetCountOf (veskdaw::veskdawRoot().getChildFile ("library.json"));
    st.uiScale = uiScale;
    st.agentMode = agentMode;
    st.agentDockOn = agentBtn.getToggleState();
    st.numFamilies = (int) groups.size();
    st.numFolded = arrangement.numFolded();
    st.rowDensity = rowScale;
    st.mockMode = sidecar != nullptr && sidecar->mockMode();
    st.labOn = loopLabOn();
    midiDock.fillMenuState (st);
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
