// MainComponent: the arrangement's wiring. The arrangement view owns the
// lanes, ruler, scroll bars, group bars, ghost glass and the timeline's view;
// the hub gives it the song and the take, installs the lanes' callbacks and
// forwards its named operations to it.

#include "MainComponent.h"
#include "ViewState.h"

void MainComponent::wireArrangement()
{
    auto& h = arrangement.host;
    h.song = [this] { return &store.song; };
    h.takeView = [this] { return takeView(); };
    h.wireLane = [this] (TrackLane& lane, const LaneSpec& spec) {
        wireLaneMenus (lane, spec.kind == LaneKind::track && ! spec.readOnly ? spec.trackIndex : -1);
        rollDock.wireLane (lane, spec);
        wireLaneFace (lane, spec);
        laneEdits.wireLane (lane, spec);
    };
    h.layout = [this] { resized(); };
    h.viewMoved = [this] (double start, double visible) { engineRoom.followViewport (start, visible); };
    h.lanesInFront = [this] { return currentView() == 0 && ! roll.isVisible(); };
    h.groupFlag = [this] (int first, int count, bool on, bool solo) { setGroupFlag (first, count, on, solo); };
    // Mute and solo are the mixer's: one state for lane and strip.
    auto code = [] (int track, int bus) { return track >= 0 ? track : veskdaw::mix::busCode (bus); };
    h.mixFlag = [this, code] (int track, int bus, bool on, bool solo) { mixDock.setFlag (code (track, bus), on, solo); };
    h.mixFlags = [this, code] (int track, int bus) { return mixDock.flags (code (track, bus)); };
    h.mixGain = [this] (int track, int bus, double db) { track >= 0 ? mixDock.trackGain (track, db) : mixDock.busGain (bus, db); };
    h.mixPan = [this] (int track, double pan) { mixDock.trackPan (track, pan); };
    // Folds and row density are kept per song in the user's view state.
    h.loadView = [] (const juce::String& song) {
        const auto entry = veskdaw::ViewState::forUser().load (song);
        return ArrangementView::KeptView { entry.folded, entry.rowDensity };
    };
    h.keepView = [] (const juce::String& song, const ArrangementView::KeptView& kept) {
        veskdaw::ViewState::forUser().save (song, { kept.folded, kept.rowScale });
    };
    h.status = [this] (const juce::String& t) { setStatus (t); };
    h.later = [this] (int ms, std::function<void()> fn) { later (ms, std::move (fn)); };
    h.panesLaid = veskdaw::printGlassPanes;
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
