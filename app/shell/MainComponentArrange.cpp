// MainComponent: the arrangement's wiring. The arrangement view owns the
// lanes, ruler, scroll bars, group bars, ghost glass and the timeline's view;
// it reads the song and the take from the song session, and asks the window
// (arrangeWindow) for the lanes' callbacks, the layout, the mixer's side of
// a lane and the kept view; the hub forwards its named operations to it.

#include "MainComponent.h"
#include "ViewState.h"

void MainComponent::ArrangeWindow::wireLane (TrackLane& lane, const LaneSpec& spec)
{
    hub.wireLaneMenus (lane, spec.kind == LaneKind::track && ! spec.readOnly ? spec.trackIndex : -1);
    hub.rollDock.wireLane (lane, spec);
    hub.wireLaneFace (lane, spec);
    hub.laneEdits.wireLane (lane, spec);
}

void MainComponent::ArrangeWindow::viewMoved (double start, double visible) { hub.engineRoom.followViewport (start, visible); }
bool MainComponent::ArrangeWindow::lanesInFront() { return hub.currentView() == 0 && ! hub.roll.isVisible(); }

// Mute and solo are the mixer's: one state for lane and strip.
namespace
{
int stripCode (int track, int bus) { return track >= 0 ? track : veskdaw::mix::busCode (bus); }
} // namespace

void MainComponent::ArrangeWindow::mixFlag (int track, int bus, bool on, bool solo) { hub.mixDock.setFlag (stripCode (track, bus), on, solo); }
int MainComponent::ArrangeWindow::mixFlags (int track, int bus) { return hub.mixDock.flags (stripCode (track, bus)); }
void MainComponent::ArrangeWindow::mixPan (int track, double pan) { hub.mixDock.trackPan (track, pan); }

void MainComponent::ArrangeWindow::mixGain (int track, int bus, double db)
{
    if (track >= 0)
        hub.mixDock.trackGain (track, db);
    else
        hub.mixDock.busGain (bus, db);
}

// Folds and row density are kept per song in the user's view state.
ArrangementView::KeptView MainComponent::ArrangeWindow::loadView (const juce::String& song)
{
    const auto entry = veskdaw::ViewState::forUser().load (song);
    return ArrangementView::KeptView { entry.folded, entry.rowDensity };
}

void MainComponent::ArrangeWindow::keepView (const juce::String& song, const ArrangementView::KeptView& kept)
{
    veskdaw::ViewState::forUser().save (song, { kept.folded, kept.rowScale });
}

void MainComponent::ArrangeWindow::panesLaid (const std::vector<juce::Rectangle<int>>& panes) { veskdaw::printGlassPanes (panes); }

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
