// MainComponent: the arrangement's wiring. The arrangement view owns the
// lanes, ruler, scroll bars, group bars, ghost glass and the timeline's view;
// it reads the song and the take from the song session, and asks the window
// (arrangeWindow, windows/ArrangeWindow.cpp) for the lanes' callbacks, the
// layout, the mixer's side of a lane and the kept view; the hub forwards its
// named operations to it.

#include "MainComponent.h"

void MainComponent::wireArrangement()
{
    // The ruler's energy drag asks the producer to push or pull the section.
    ruler.onEnergyNudge = [this] (const juce::String& section, float amount) {
        producerSession.sectionEnergy (section, amount);
    };
}

void MainComponent::rebuildLanes()
{
    laneEdits.beforeLaneRebuild();
    arrangement.updateLanes();
    lanesView.setLines (lanes.empty() ? juce::StringArray { "no song is open" } : juce::StringArray());
    arrangement.refreshRuler (loopRange.valid() ? loopRange.start : -1.0, loopRange.valid() ? loopRange.end : -1.0);
    arrangement.rebuildGroups (store.songName);
    conversationDock.refreshAttachments();
    attachMeters();
    refreshNavStats();
    resized();
    applyViewport();
    // the lanes' bodies changed: they are drawn ahead again once the window rests
    idlePrep.restart();
}

//==============================================================================
// Lane groups: their mute and solo.

void MainComponent::setGroupFlag (int first, int count, bool on, bool solo)
{
    // The session's mix path writes the song and the engine; the change signal
    // sets the lane buttons, the group bars and the mixer (also after a refusal).
    if (! songSession.mixGroup (first, count, on, solo))
        songChanged (veskdaw::SongSession::mixChanged);
}
