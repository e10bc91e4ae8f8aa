// MainComponent: the arrangement's lanes and ruler, rebuilt with the song
// and the take, and the timeline's shared view.

#include "MainComponent.h"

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

double MainComponent::laneCanvasWidth() const
{
    // The lanes' body: the lane's width without its header.
    const int laneWidth = layout.lanesViewport.isEmpty() ? layout.workArea.getWidth() : layout.lanesViewport.getWidth();
    return juce::jmax (1, laneWidth - 218);
}

void MainComponent::rebuildLanes()
{
    editsBeforeLaneRebuild();
    retireLanes (std::move (lanes));
    lanes.clear();
    const auto tv = takeView();
    const auto plan = planLanes (store.song, tv);

    takeOnlyTracks.clear();
    busTracks.clear();
    for (const auto& spec : plan)
    {
        if (spec.kind == LaneKind::takeOnly && tv.take != nullptr && spec.trackIndex >= 0
            && spec.trackIndex < (int) tv.take->tracks.size())
            takeOnlyTracks.push_back (tv.take->tracks[(size_t) spec.trackIndex]);
        if (spec.busIndex >= 0 && spec.busIndex < (int) store.song.buses.size())
            busTracks.push_back (busTrack (store.song.buses[(size_t) spec.busIndex]));
    }

    LaneSources src;
    src.live = [this] { return &store.song; };
    src.take = [this]() -> const veskdaw::Song* { return takeView().shown() ? takeView().take : nullptr; };
    src.takeDiff = [this]() -> const SongDiff* {
        const auto v = takeView();
        return (v.pending || v.streaming) ? v.diff : nullptr;
    };
    src.auditioning = [this] { return takeView().auditioning; };
    src.settle = [this] { return &settleWave; };
    src.takeOnlyTracks = [this] { return &takeOnlyTracks; };
    src.busTracks = [this] { return &busTracks; };

    int takeOnlyIndex = 0;
    for (const auto& spec : plan)
    {
        auto lane = makeLane (spec, src, spec.kind == LaneKind::takeOnly ? takeOnlyIndex++ : -1);
        lane->onWheel = [this] (double anchor, double delta, bool zoom) { handleWheel (anchor, delta, zoom); };
        wireLaneMix (*lane, spec);
        wireLaneMenus (*lane, spec.kind == LaneKind::track && ! spec.readOnly ? spec.trackIndex : -1);
        wireLaneRoll (*lane, spec);
        wireLaneFace (*lane, spec);
        wireLaneEdits (*lane, spec);
        wireLaneHeights (*lane);
        addAndMakeVisible (*lane);
        lanes.push_back (std::move (lane));
    }
    lanesView.setLines (lanes.empty() ? juce::StringArray { "no song is open" } : juce::StringArray());

    const auto& shown = shownSong();
    ruler.totalBeats = viewTotalBeats (store.song, tv);
    ruler.bpm = shown.bpm;
    ruler.sections = shown.sections;
    ruler.tempoPoints = shown.tempoMap;
    ruler.meterPoints = shown.meterMap;
    ruler.previewOnly = tv.auditioning;
    ruler.onRefused = [this] (const juce::String& t) { setStatus (t); };
    ruler.onWheel = [this] (double anchor, double delta, bool zoom) { handleWheel (anchor, delta, zoom); };
    ruler.loopStart = loopRange.valid() ? loopRange.start : -1.0;
    ruler.loopEnd = loopRange.valid() ? loopRange.end : -1.0;
    ruler.repaint();

    rebuildGroups();
    refreshAttachments();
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
    // Map edits: the ruler changed its copies; the song takes them as one
    // structure edit (undo snapshot first, saved at once, engine and lanes
    // rebuilt). While a take waits, the edit is refused and the copies reset.
    auto mapEdit = [this] (std::function<void (veskdaw::Song&)> apply) {
        if (! songSession.mapEdit (apply))
            rebuildLanes(); // the ruler's copies go back to the song's
    };
    ruler.onSectionsChanged = [this, mapEdit] {
        auto sections = ruler.sections;
        std::stable_sort (sections.begin(), sections.end(), [] (const auto& a, const auto& b) { return a.startBar < b.startBar; });
        mapEdit ([sections] (veskdaw::Song& s) { s.sections = sections; });
    };
    ruler.onTempoChanged = [this, mapEdit] {
        const auto points = ruler.tempoPoints;
        const double bpm = ruler.bpm;
        mapEdit ([points, bpm] (veskdaw::Song& s) {
            s.tempoMap = points;
            if (bpm > 0.0)
                s.bpm = bpm;
        });
    };
    ruler.onMeterChanged = [this, mapEdit] {
        const auto points = ruler.meterPoints;
        mapEdit ([points] (veskdaw::Song& s) { s.meterMap = points; });
    };
}

void MainComponent::applyViewport()
{
    const double total = viewTotalBeats (store.song, takeView());
    const auto v = clampView (viewStart, pxPerBeat, laneCanvasWidth(), total);
    viewStart = v.start;
    pxPerBeat = v.zoom;
    ruler.viewStartBeat = v.start;
    ruler.pxPerBeat = v.zoom;
    ruler.repaint();
    for (auto& lane : lanes)
        lane->setView (v.start, v.zoom);
    hScroll.setRangeLimits (0.0, juce::jmax (total, v.visible));
    hScroll.setCurrentRange (v.start, v.visible, juce::dontSendNotification);
    navFollowViewport (v.start, v.visible);
}

void MainComponent::handleWheel (double anchorBeat, double delta, bool zoom)
{
    const double total = viewTotalBeats (store.song, takeView());
    if (zoom)
    {
        const auto r = zoomTimeline (anchorBeat, delta, viewStart, pxPerBeat, laneCanvasWidth(), total);
        viewStart = r.start;
        pxPerBeat = r.ppb;
    }
    else
    {
        const auto v = clampView (viewStart, pxPerBeat, laneCanvasWidth(), total);
        viewStart -= 0.25 * v.visible * delta;
    }
    applyViewport();
}
