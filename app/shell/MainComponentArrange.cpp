// MainComponent: the arrangement's wiring. The arrangement view owns the
// lanes, ruler, scroll bars, group bars, ghost glass and the timeline's view;
// the hub gives it the song and the take, installs the lanes' callbacks and
// forwards its named operations to it.

#include "MainComponent.h"
#include "ViewState.h"

#include <cstdio>

#include <engine/model/Edit.h>

TakeView MainComponent::takeView() const
{
    TakeView v;
    if (review == nullptr)
        return v;
    const auto& t = review->take();
    v.take = &t.takeSong;
    v.diff = &t.takeDiff;
    v.pending = t.takePending;
    v.streaming = t.ghostShown;
    v.auditioning = t.auditionTake || t.liveListen;
    return v;
}

void MainComponent::wireArrangement()
{
    auto& h = arrangement.host;
    h.song = [this] { return &store.song; };
    h.takeView = [this] { return takeView(); };
    h.settle = [this] { return &settleWave; };
    h.wireLane = [this] (TrackLane& lane, const LaneSpec& spec) {
        wireLaneMix (lane, spec);
        wireLaneMenus (lane, spec.kind == LaneKind::track && ! spec.readOnly ? spec.trackIndex : -1);
        wireLaneRoll (lane, spec);
        wireLaneFace (lane, spec);
        wireLaneEdits (lane, spec);
    };
    h.layout = [this] { resized(); };
    h.viewMoved = [this] (double start, double visible) { navFollowViewport (start, visible); };
    h.lanesInFront = [this] { return currentView() == 0 && ! roll.isVisible(); };
    h.groupFlag = [this] (int first, int count, bool on, bool solo) { setGroupFlag (first, count, on, solo); };
    h.laneFlags = [this] (int lane) {
        if (updater == nullptr)
            return 0;
        return (updater->mutedTracks.count (lane) > 0 ? 1 : 0) | (updater->soloTracks.count (lane) > 0 ? 2 : 0);
    };
    h.viewStateChanged = [this] { saveViewState(); };
    h.status = [this] (const juce::String& t) { setStatus (t); };
    h.later = [this] (int ms, std::function<void()> fn) { later (ms, std::move (fn)); };
    h.panesLaid = [] (const std::vector<juce::Rectangle<int>>& panes) {
        static const bool snapshotRun = juce::SystemStats::getEnvironmentVariable ("VESKDAW_SNAPSHOT", {}).isNotEmpty();
        if (! snapshotRun)
            return;
        std::printf ("GHOST panes n=%d right=%d firstY=%d h=%d\n", (int) panes.size(), panes.front().getRight(),
                     panes.front().getY(), panes.front().getHeight());
        std::fflush (stdout);
    };
}

double MainComponent::laneCanvasWidth() const
{
    return arrangement.canvasWidth();
}

void MainComponent::rebuildLanes()
{
    editsBeforeLaneRebuild();
    arrangement.updateLanes();
    lanesView.setLines (lanes.empty() ? juce::StringArray { "no song is open" } : juce::StringArray());
    arrangement.refreshRuler (loopRange.valid() ? loopRange.start : -1.0, loopRange.valid() ? loopRange.end : -1.0);
    rebuildGroups();
    conversationDock.refreshAttachments();
    attachMeters();
    refreshNavStats();
    resized();
    applyViewport();
}

void MainComponent::wireLaneMix (TrackLane& lane, const LaneSpec& spec)
{
    if (spec.readOnly || spec.laneNumber < 0)
    {
        // A take's own track: nothing of it is the song's yet.
        for (auto* c : lane.getChildren())
            c->setEnabled (false);
        return;
    }
    // Mute and solo are the mixer's: one state for lane and strip, the
    // buttons restored from it at every rebuild.
    const int code = spec.kind == LaneKind::track ? spec.trackIndex : veskdaw::mix::busCode (spec.busIndex);
    lane.onMute = [this, code] (bool on) { mixSetFlag (code, on, false); };
    lane.onSolo = [this, code] (bool on) { mixSetFlag (code, on, true); };
    const int flags = mixFlags (code);
    lane.muteButton.setToggleState ((flags & 1) != 0, juce::dontSendNotification);
    lane.soloButton.setToggleState ((flags & 2) != 0, juce::dontSendNotification);
    const int track = spec.kind == LaneKind::track ? spec.trackIndex : -1;
    const int bus = spec.busIndex;
    lane.onVolume = [this, track, bus] (double db) {
        if (track >= 0)
            mixTrackGain (track, db);
        else if (bus >= 0)
            mixBusGain (bus, db);
    };
    lane.onPan = [this, track] (double pan) {
        if (track >= 0)
            mixTrackPan (track, pan);
    };
}

void MainComponent::wireRuler()
{
    ruler.onLoopChanged = [this] (double start, double end) {
        loopRange = { start, end };
        // A dragged region loops; a cleared one stops looping.
        loopBtn.setToggleState (start < end, juce::dontSendNotification);
        applyLoop();
    };
    ruler.onSectionClicked = [this] (double beat) {
        if (auto* e = getEdit())
            e->getTransport().setPosition (timeAtQuarter (beat));
    };
    // Map edits: the ruler changed its copies; the song session takes them as
    // one structure edit. When it refuses, the ruler's copies go back to the song's.
    ruler.onSectionsChanged = [this] {
        if (! songSession.setSections (ruler.sections))
            rebuildLanes();
    };
    ruler.onTempoChanged = [this] {
        if (! songSession.setTempoMap (ruler.tempoPoints, ruler.bpm))
            rebuildLanes();
    };
    ruler.onMeterChanged = [this] {
        if (! songSession.setMeterMap (ruler.meterPoints))
            rebuildLanes();
    };
}

void MainComponent::applyViewport()
{
    arrangement.applyViewport();
}

void MainComponent::handleWheel (double anchorBeat, double delta, bool zoom)
{
    arrangement.handleWheel (anchorBeat, delta, zoom);
}

//==============================================================================
// Lane groups, the ghost glass and the lane heights: the arrangement's.

const TrackDiff* MainComponent::laneDiff (int laneIndex) const
{
    return arrangement.laneDiff (laneIndex);
}

void MainComponent::loadViewState()
{
    const auto entry = veskdaw::ViewState::forUser().load (store.songName);
    foldedGroups = entry.folded;
    rowScale = entry.rowDensity;
    viewStateSong = store.songName;
}

void MainComponent::saveViewState() const
{
    veskdaw::ViewState::Entry entry;
    entry.folded = foldedGroups;
    entry.rowDensity = rowScale;
    veskdaw::ViewState::forUser().save (store.songName, entry);
}

void MainComponent::rebuildGroups()
{
    if (store.songName != viewStateSong)
        loadViewState();
    arrangement.rebuildGroups();
}

void MainComponent::setGroupFlag (int first, int count, bool on, bool solo)
{
    // The session's mix path writes the song and the engine; the change signal
    // sets the lane buttons, the group bars and the mixer (also after a refusal).
    if (! songSession.mixGroup (first, count, on, solo))
        songChanged (veskdaw::SongSession::mixChanged);
}

void MainComponent::syncGroupBars() { arrangement.syncGroupBars(); }
void MainComponent::refoldGate() { arrangement.refoldGate(); }
void MainComponent::refreshGhostGlass() { arrangement.refreshGhostGlass(); }

void MainComponent::updateGhostBanner()
{
    arrangement.setGhostMode (review != nullptr ? review->ghostMode() : 0);
}

juce::File MainComponent::laneHeightsFile() { return ArrangementView::laneHeightsFile(); }
void MainComponent::wireLaneHeights (TrackLane& lane) { arrangement.wireLaneHeights (lane); }
void MainComponent::setLaneHeight (const TrackLane* lane, int px) { arrangement.setLaneHeight (lane, px); }
void MainComponent::saveLaneHeights() { arrangement.saveLaneHeights(); }
void MainComponent::scrollLaneStack (double delta) { arrangement.scrollLaneStack (delta); }
void MainComponent::revealLane (int laneIndex) { arrangement.revealLane (laneIndex); }
int MainComponent::storedLaneHeight (int laneIndex) const { return arrangement.storedLaneHeight (laneIndex); }
