/*
 * Turns the song and the take under review into lane components, and routes the layout and the
 * timeline view into them. updateLanes plans and binds the lanes, rebuildGroups then finds
 * families among those lanes, and place applies the window's layout, whose stored copy
 * canvasWidth, refoldGate and revealLane read back. Horizontal movement changes viewStart or
 * pxPerBeat and ends in applyViewport, which clamps both and pushes them out. Folds, row scale,
 * lane heights and the vertical bar instead go through win.layOut(). The ghost glass is built from
 * the lanes' current bounds, so it is refreshed after a layout.
 */
#include "ArrangementView.h"

#include <commands/look/QuietPlace.h>

#include "edits/SongChange.h"
#include "TimelineMap.h"

#include <session/SongSession.h>
#include <song/Chords.h>

namespace
{
// Two plan entries are the same lane when they show the same track the same
// way; its index may move (a track added or removed above it).
bool sameLane (const LaneSpec& a, const LaneSpec& b)
{
    // The index is left out and only the sign of laneNumber counts, so a renumbered lane still
    // matches. The read-only flag and that sign must agree because wireLaneMix disables the
    // controls of such lanes and has no step that enables them again: a kept lane must not cross
    // from one kind to the other.
    return a.kind == b.kind && a.name == b.name && a.readOnly == b.readOnly && (a.laneNumber < 0) == (b.laneNumber < 0);
}
} // namespace

ArrangementView::ArrangementView (juce::Component& w, veskdaw::SongSession& s, Window& h) : window (w), session (s), win (h)
{
    // With auto-hide on, JUCE would show and hide the bars by itself. Visibility is left to
    // place(), and other methods read vScroll.isVisible() as the sign that the lane stack can
    // scroll.
    hScroll.addListener (this);
    hScroll.setAutoHide (false);
    vScroll.addListener (this);
    vScroll.setAutoHide (false);
}

// Codes from 0 up are track indices, codes from -2 down are buses, and -1 gives k = -1 and so no
// lane. With 6 lanes and 2 buses, code -3 gives k = 1 and lane 6 - 2 + 1 = 5.
TrackLane* ArrangementView::stripLane (int code, int buses) const
{
    if (code >= 0)
    {
        auto* lane = getLane (code);
        // The lane at this position may stand for something other than song track `code`, such as
        // a bus when the index runs past the tracks, so its own trackIndex has to agree.
        return lane != nullptr && lane->trackIndex == code ? lane : nullptr;
    }
    const int k = -2 - code;
    if (k < 0 || k >= buses)
        return nullptr;
    return getLane ((int) lanes.size() - buses + k);
}

// Only the height is tested, so a point over a lane's header counts as well as one over its body.
// The search stops at the song's track count, which leaves the lanes after them out, and lanes
// hidden by a fold or a scroll are passed over.
int ArrangementView::laneAt (juce::Point<int> p) const
{
    const int n = std::min ((int) liveSong().tracks.size(), (int) lanes.size());
    for (int i = 0; i < n; ++i)
    {
        const auto& lane = *lanes[(size_t) i];
        if (const auto y = lane.getLocalPoint (&window, p).y; lane.isVisible() && y >= 0 && y < lane.getHeight())
            return i;
    }
    return -1;
}

double ArrangementView::beatAt (int lane, juce::Point<int> p) const
{
    // A non-negative lane must be a valid index, as laneAt returns it. Any lane can stand in for a
    // negative one because applyViewport gives them all the same start and zoom.
    const auto* ref = lane >= 0 ? lanes[(size_t) lane].get() : (lanes.empty() ? nullptr : lanes.front().get());
    return ref == nullptr ? 0.0 : std::max (0.0, ref->beatAtX (ref->getLocalPoint (&window, p).x));
}

void ArrangementView::lightLane (int lit)
{
    // Each lane's flag is compared with the wanted state, so moving the target from lane 2 to lane
    // 3 repaints just those two, and -1 clears whatever was lit.
    for (int i = 0; i < (int) lanes.size(); ++i)
        if (auto& lane = *lanes[(size_t) i]; lane.highlight != (i == lit))
        {
            lane.highlight = i == lit;
            lane.repaint();
        }
}

void ArrangementView::attachLaneMeters (int engineTracks, int buses, const std::function<std::function<float()> (int)>& readerFor)
{
    // Clearing first matters because the loop below sets readers only where it finds an engine
    // track: a lane that lost its track would otherwise go on reading the old one.
    detachLaneMeters();
    const int busLanes = juce::jmin (buses, (int) lanes.size());
    const int firstBusLane = (int) lanes.size() - busLanes;
    for (int i = 0; i < (int) lanes.size(); ++i)
    {
        int j = -1;
        // Bus lanes are counted from the end of the lanes but from engineTracks in the engine, so
        // take-only lanes in between do not shift them. With 3 engine tracks, 1 take-only lane and
        // 2 buses, firstBusLane is 4, and lanes 4 and 5 read engine tracks 3 and 4.
        if (i >= firstBusLane)
            j = engineTracks + (i - firstBusLane);
        else if (i < engineTracks && lanes[(size_t) i]->trackIndex == i)
            j = i;
        if (j >= 0)
            lanes[(size_t) i]->takePeakDb = readerFor (j);
    }
}

void ArrangementView::detachLaneMeters()
{
    for (auto& lane : lanes)
    {
        lane->takePeakDb = nullptr;
        lane->meterLevels.meterDb = -100.0f;
    }
}

bool ArrangementView::lanesMetersAbove (float db) const
{
    for (const auto& lane : lanes)
        if (lane->meterLevels.meterDb > db || lane->meterLevels.holdDb > db)
            return true;
    return false;
}

void ArrangementView::wireLaneMix (TrackLane& lane, const LaneSpec& spec)
{
    if (spec.readOnly || spec.laneNumber < 0)
    {
        // Greyed; on a take-only lane a press goes through them to the lane,
        // which says why the layer cannot be edited yet.
        for (auto* c : lane.getChildren())
        {
            c->setEnabled (false);
            if (spec.kind == LaneKind::takeOnly)
                c->setInterceptsMouseClicks (false, false);
        }
        return;
    }
    // At most one of `track` and `bus` is non-negative, which is how the window tells a track from
    // a bus. The callbacks below hold these numbers by value, so they must be installed again
    // whenever the plan changes: a kept lane may have a new index.
    const int track = spec.kind == LaneKind::track ? spec.trackIndex : -1;
    const int bus = track >= 0 ? -1 : spec.busIndex;
    lane.onMute = [this, track, bus] (bool on) { win.mixFlag (track, bus, on, false); };
    lane.onSolo = [this, track, bus] (bool on) { win.mixFlag (track, bus, on, true); };
    const int flags = win.mixFlags (track, bus);
    // The mixer holds the state and the buttons only show it. Setting them without a notification
    // keeps this from coming back through onMute and onSolo as if the user had pressed them.
    lane.muteButton.setToggleState ((flags & 1) != 0, juce::dontSendNotification);
    lane.soloButton.setToggleState ((flags & 2) != 0, juce::dontSendNotification);
    lane.onVolume = [this, track, bus] (double db) {
        if (track >= 0 || bus >= 0)
            win.mixGain (track, bus, db);
    };
    lane.onPan = [this, track] (double pan) {
        if (track >= 0)
            win.mixPan (track, pan);
    };
}

void ArrangementView::repaintLanes()
{
    for (auto& lane : lanes)
    {
        // The lane's body has to be marked dirty before the repaint when its notes or clips have
        // changed; changes of highlight alone, as in lightLane, make do with a repaint.
        lane->markDirty();
        lane->repaint();
    }
}

void ArrangementView::showTrackFlags()
{
    // The track lanes come first, in track order; a bus lane's own button already shows its flag.
    const size_t n = std::min (lanes.size(), liveSong().tracks.size());
    for (size_t j = 0; j < n; ++j)
    {
        const int flags = win.mixFlags ((int) j, -1);
        lanes[j]->muteButton.setToggleState ((flags & 1) != 0, juce::dontSendNotification);
        lanes[j]->soloButton.setToggleState ((flags & 2) != 0, juce::dontSendNotification);
    }
}

void ArrangementView::addWidgets()
{
    window.addAndMakeVisible (ruler);
    window.addAndMakeVisible (hScroll);
    window.addChildComponent (vScroll);
    // The glass lies over the lanes and takes no clicks; it comes to the
    // front whenever a take lights it.
    window.addChildComponent (ghostGlass);
}

ArrangementView::~ArrangementView()
{
    hScroll.removeListener (this);
    vScroll.removeListener (this);
}

TakeView ArrangementView::takeView() const
{
    // With no review open this is a default TakeView, so callers test its pointers and flags and
    // need no separate check for a review.
    return session.review != nullptr ? takeViewOf (session.review->take()) : TakeView();
}

// The lambdas look things up when they are called, not when they are made, so a bound lane follows
// the store and the review without being bound again. They hold `this`, so they must not be called
// once the view is gone.
LaneSources ArrangementView::sources()
{
    LaneSources src;
    src.live = [this]() -> const veskdaw::Song* { return &session.store.song; };
    src.take = [this]() -> const veskdaw::Song* {
        const auto v = takeView();
        return v.shown() ? v.take : nullptr;
    };
    src.takeDiff = [this]() -> const SongDiff* {
        const auto v = takeView();
        // The difference is given while the take is pending or streaming but not for auditioning
        // alone, where laneDiff still returns an entry.
        return (v.pending || v.streaming) ? v.diff : nullptr;
    };
    src.auditioning = [this] { return takeView().auditioning; };
    src.settle = [this]() -> const SettleWave* { return &settleWave; };
    src.takeOnlyTracks = [this] { return &takeOnlyTracks; };
    src.busTracks = [this] { return &busTracks; };
    return src;
}

//==============================================================================
ArrangementView::LaneChanges ArrangementView::updateLanes()
{
    // Planning comes first, then the copied tracks, then the lanes, since binding refers to those
    // copies. While the lanes are rebuilt, `lanes` holds just the ones finished so far and `plan`
    // still describes the old ones, so code called from the loop must not rely on the two
    // matching.
    const auto& song = liveSong();
    const auto tv = takeView();
    auto next = planLanes (song, tv);

    // Both vectors are refilled at every update, so pointers to their elements do not survive one.
    // Lanes reach them through sources(), which hands out the vectors themselves.
    takeOnlyTracks.clear();
    busTracks.clear();
    for (const auto& spec : next)
    {
        if (spec.kind == LaneKind::takeOnly && tv.take != nullptr && spec.trackIndex >= 0
            && spec.trackIndex < (int) tv.take->tracks.size())
            takeOnlyTracks.push_back (tv.take->tracks[(size_t) spec.trackIndex]);
        if (spec.busIndex >= 0 && spec.busIndex < (int) song.buses.size())
            busTracks.push_back (busTrack (song.buses[(size_t) spec.busIndex]));
    }

    // The lanes still planned, in the old order; each is taken at most once.
    std::vector<std::unique_ptr<TrackLane>> old (std::move (lanes));
    lanes.clear();
    std::vector<bool> taken (old.size(), false);
    const auto src = sources();
    LaneChanges changes;
    int takeOnlyIndex = 0;
    for (const auto& spec : next)
    {
        // Take-only lanes are numbered in plan order, the order in which their tracks were copied
        // above. A plan of track, take-only, take-only gives -1, 0, 1.
        const int bindIndex = spec.kind == LaneKind::takeOnly ? takeOnlyIndex++ : -1;
        std::unique_ptr<TrackLane> lane;
        // plan[k] is the entry old[k] was last bound to, which is why `plan` may be replaced only
        // after this loop. Two tracks with the same name match the same entries; `taken` pairs
        // them off in order, so neither component is used twice.
        for (size_t k = 0; k < old.size() && k < plan.size(); ++k)
            if (! taken[k] && old[k] != nullptr && sameLane (plan[k], spec))
            {
                taken[k] = true;
                lane = std::move (old[k]);
                break;
            }
        if (lane != nullptr)
        {
            // A kept lane starts like a new one: nothing picked (the indices
            // may be gone), no clip drag shown.
            lane->selectedNotes.clear();
            lane->selectedClips.clear();
            lane->clipsElsewhere = lane->notesAlsoSelected = false;
            lane->clipDragBeats = 0.0;
            bindLane (*lane, spec, src, bindIndex);
            lane->markDirty();
            lane->repaint();
            ++changes.kept;
        }
        else
        {
            lane = makeLane (spec, src, bindIndex);
            // The wheel and height callbacks depend on nothing in the plan entry, so they are
            // installed once, when the lane is made. The mix and window callbacks further down
            // carry indices and are installed on kept lanes too.
            lane->onWheel = [this] (double anchor, double delta, bool zoom) { handleWheel (anchor, delta, zoom); };
            wireLaneHeights (*lane);
            window.addAndMakeVisible (*lane);
            ++changes.made;
            ++lanesMade;
        }
        // The window's wiring runs second, so where both set the same callback the window's stays.
        wireLaneMix (*lane, spec);
        win.wireLane (*lane, spec);
        lanes.push_back (std::move (lane));
    }
    // From here entry i of the plan and lane i belong together again, which the next update relies
    // on to find the lanes it can keep.
    plan = std::move (next);

    std::vector<std::unique_ptr<TrackLane>> gone;
    // Whatever was not moved out of `old` belongs to no entry of the new plan. The count is read
    // before the vector is moved into retireLanes.
    for (auto& lane : old)
        if (lane != nullptr)
            gone.push_back (std::move (lane));
    changes.retired = (int) gone.size();
    retireLanes (std::move (gone));
    return changes;
}

// The lane index is used directly as the index into the take's track differences, so a lane beyond
// their end has none. The result points into the take's own difference: use it at once and do not
// hold it across a change of the take.
const TrackDiff* ArrangementView::laneDiff (int laneIndex) const
{
    const auto tv = takeView();
    if (tv.diff == nullptr || ! (tv.pending || tv.streaming || tv.auditioning))
        return nullptr;
    if (laneIndex < 0 || laneIndex >= (int) tv.diff->tracks.size())
        return nullptr;
    return &tv.diff->tracks[(size_t) laneIndex];
}

const veskdaw::Song& ArrangementView::liveSong() const
{
    return session.store.song;
}

void ArrangementView::syncRulerSections()
{
    const auto& s = liveSong();
    ruler.sections = s.sections;
    ruler.tempoPoints = s.tempoMap;
    ruler.meterPoints = s.meterMap;
    if (auto own = chordRuns (s); ! own.empty())
    {
        ruler.chordRuns.clear();
        for (auto& c : own)
            ruler.chordRuns.emplace_back (c.beat, c.symbol);
    }
    ruler.totalBeats = viewTotalBeats (s, takeView());
    ruler.repaint();
}

void ArrangementView::songChanged (int changes)
{
    using C = veskdaw::SongChange;
    // When the lanes are to be rebuilt as well, repainting here would be wasted, because
    // updateLanes marks every lane it keeps dirty.
    if ((changes & C::lanesRefreshed) != 0 && (changes & C::lanesRebuilt) == 0)
        repaintLanes();
    if ((changes & C::rulerChanged) != 0)
        syncRulerSections();
    // A group bar sums up the flags of its lanes, so it has to follow the mixer together with the
    // lanes' own buttons.
    if ((changes & C::mixChanged) != 0)
    {
        showTrackFlags();
        syncGroupBars();
    }
}

void ArrangementView::refreshRuler (double loopStart, double loopEnd)
{
    const auto& song = liveSong();
    const auto tv = takeView();
    // Tempo, sections and maps come from the song shownSong picks for this take view, where
    // syncRulerSections reads the live one. The chord runs are not touched here.
    const auto& shown = ::shownSong (song, tv);
    ruler.totalBeats = viewTotalBeats (song, tv);
    ruler.bpm = shown.bpm;
    ruler.sections = shown.sections;
    ruler.tempoPoints = shown.tempoMap;
    ruler.meterPoints = shown.meterMap;
    ruler.previewOnly = tv.auditioning;
    ruler.onRefused = [this] (const juce::String& t) {
        session.status (t);
    };
    ruler.onWheel = [this] (double anchor, double delta, bool zoom) { handleWheel (anchor, delta, zoom); };
    ruler.loopStart = loopStart;
    ruler.loopEnd = loopEnd;
    ruler.repaint();
}

//==============================================================================
std::vector<ArrangementView::LaneNeeds> ArrangementView::laneNeeds() const
{
    // The entries stand in lane order, and place() reads the slots back by the same index, so the
    // layout has to keep that order.
    std::vector<LaneNeeds> out;
    for (int j = 0; j < (int) lanes.size(); ++j)
        out.push_back ({ storedLaneHeight (j), diffChangesLane (laneDiff (j)) });
    return out;
}

std::vector<ArrangementView::GroupNeeds> ArrangementView::groupNeeds() const
{
    std::vector<GroupNeeds> out;
    // `folded` is the fold as the user left it. That a take changes lanes of the group is told
    // separately through laneNeeds, and refoldGate expects such a group to be open.
    for (const auto& group : groups)
        out.push_back ({ group.first, group.count, foldedGroups.count (group.key) > 0 });
    return out;
}

// The placement is stored before it is applied because canvasWidth, refoldGate and revealLane work
// from it. The start and zoom are not adapted here: after a change of width applyViewport has to
// run to clamp them and pass them to the lanes.
void ArrangementView::place (const Placement& p)
{
    // Each widget is placed quietly (commands/look/QuietPlace.h): a rail or a
    // panel taking a column moves every lane, and each of them and each of
    // their controls would ask the display whether the window is minimised.
    placed = p;
    for (size_t i = 0; i < lanes.size(); ++i)
    {
        const bool slotted = i < p.lanes.size();
        const bool shown = slotted && p.shown && p.lanes[i].visible && ! p.lanes[i].hidden;
        // Lanes made since the layout was computed may have no slot yet; they stay hidden until a
        // layout includes them.
        if (! slotted)
        {
            lanes[i]->setVisible (false);
            continue;
        }
        // A lane cut by the lane area's edge shows only its visible band.
        lanes[i]->setBand (p.lanes[i].clipTop, p.lanes[i].visibleHeight);
        veskdaw::placeQuietly (*lanes[i], p.lanes[i].bounds, shown);
    }
    for (size_t i = 0; i < groupBars.size(); ++i)
    {
        const bool slotted = i < p.groupBars.size() && ! p.groupBars[i].isEmpty();
        veskdaw::placeQuietly (*groupBars[i], slotted ? p.groupBars[i] : juce::Rectangle<int>(), slotted && p.shown);
    }
    veskdaw::placeQuietly (ghostGlass, p.ghostGlass);
    veskdaw::placeQuietly (ruler, p.ruler, p.shown);
    // The floor of 1 keeps the range from being empty when there is no stack. The bar holds its
    // thumb within these limits: with a stack of 900 px and a lane area of 300 px, a start of 700
    // is pulled back to 600. The thumb is then set silently, because scrollBarMoved answers a
    // notice from this bar with another win.layOut().
    vScroll.setRangeLimits (0.0, juce::jmax (1.0, p.vScrollTotal));
    // The thumb is the lane area's share of the stack.
    vScroll.setCurrentRange (vScroll.getCurrentRangeStart(), juce::jmax (1, p.lanesViewport.getHeight()), juce::dontSendNotification);
    veskdaw::placeQuietly (hScroll, p.hScroll, p.shown && ! p.hScroll.isEmpty());
    veskdaw::placeQuietly (vScroll, p.vScroll, p.vScrollVisible);
}

void ArrangementView::prepare (const Placement& p)
{
    // Every lane with a body drawn, in view or not now or there: a panel
    // under the lanes may close with the same move and show more of them.
    // A lane never shown has no body to draw ahead (TrackLane::prepareSize).
    if (! p.shown)
        return;
    for (size_t i = 0; i < lanes.size() && i < p.lanes.size(); ++i)
        if (! p.lanes[i].hidden)
            lanes[i]->prepareSize (p.lanes[i].bounds.getWidth(), p.lanes[i].bounds.getHeight());
}

//==============================================================================
double ArrangementView::canvasWidth() const
{
    // Before a lane area is known the work area's width stands in. The 218 px are the lane
    // headers, so 1018 px leave a canvas of 800. The result is at least 1, even before the first
    // layout, so it can be used as a divisor.
    const int laneWidth = placed.lanesViewport.isEmpty() ? placed.workArea.getWidth() : placed.lanesViewport.getWidth();
    return juce::jmax (1, laneWidth - 218);
}

double ArrangementView::viewEndBeat() const
{
    // The zoom is 0 until applyViewport has first run, and the check avoids dividing by it. With a
    // start at beat 8, a canvas of 800 px and 40 px per beat, the view ends at beat 28.
    const double canvas = canvasWidth();
    return pxPerBeat > 0.0 && canvas > 0.0 ? viewStart + canvas / pxPerBeat : viewStart;
}

// The one place where start and zoom are clamped and handed on. Callers may leave viewStart out of
// range, as handleWheel does, but must call this afterwards, or the lanes, the ruler and the
// scroll bar would disagree.
void ArrangementView::applyViewport()
{
    const double total = viewTotalBeats (liveSong(), takeView());
    const auto v = clampView (viewStart, pxPerBeat, canvasWidth(), total);
    viewStart = v.start;
    pxPerBeat = v.zoom;
    ruler.viewStartBeat = v.start;
    ruler.pxPerBeat = v.zoom;
    ruler.repaint();
    for (auto& lane : lanes)
        lane->setView (v.start, v.zoom);
    // A song shorter than the view would otherwise give a range smaller than its thumb. The thumb
    // is set without a notice, since scrollBarMoved would call this method again.
    hScroll.setRangeLimits (0.0, juce::jmax (total, v.visible));
    hScroll.setCurrentRange (v.start, v.visible, juce::dontSendNotification);
    win.viewMoved (v.start, v.visible);
}

void ArrangementView::handleWheel (double anchorBeat, double delta, bool zoom)
{
    const double total = viewTotalBeats (liveSong(), takeView());
    if (zoom)
    {
        const auto r = zoomTimeline (anchorBeat, delta, viewStart, pxPerBeat, canvasWidth(), total);
        viewStart = r.start;
        pxPerBeat = r.ppb;
    }
    else
    {
        // The clamped view is needed only for its visible length. A wheel step moves by a quarter
        // of that: with 20 beats in view, a delta of 1 goes 5 beats earlier and -0.5 goes 2.5
        // beats later. applyViewport clamps the result.
        const auto v = clampView (viewStart, pxPerBeat, canvasWidth(), total);
        viewStart -= 0.25 * v.visible * delta;
    }
    applyViewport();
}

void ArrangementView::tickPlayhead (double beat, bool playing, bool follow, double songEndBeats)
{
    for (auto& lane : lanes)
    {
        // A beat of -1 means no playhead. tick() runs for stopped lanes too, so they can take the
        // playhead away.
        lane->playheadBeat = playing ? beat : -1.0;
        lane->tick();
    }
    ruler.tickPlayhead (playing ? beat : -1.0);
    // autoScrollStart gives a new start only when the view has to move; without one applyViewport
    // is skipped, which spares every lane a new view on each tick.
    if (playing && follow)
        if (auto start = autoScrollStart (beat, viewStart, pxPerBeat, canvasWidth(),
                                          viewTotalBeats (liveSong(), takeView()), songEndBeats))
        {
            viewStart = *start;
            applyViewport();
        }
}

void ArrangementView::scrollBarMoved (juce::ScrollBar* bar, double newRangeStart)
{
    // Vertical positions belong to the window's layout, so this bar only asks for a new one and
    // its start is kept in the bar itself. The horizontal start is the view's own and needs no
    // layout.
    if (bar == &vScroll)
        win.layOut();
    else if (bar == &hScroll)
    {
        viewStart = newRangeStart;
        applyViewport();
    }
}

//==============================================================================
void ArrangementView::saveViewState() const
{
    win.keepView (viewStateSong, { foldedGroups, rowScale });
}

// Runs after updateLanes, since the groups are found among the bound lanes. New bars have no
// bounds until the window's next layout, which this method does not ask for.
void ArrangementView::rebuildGroups (const juce::String& songName)
{
    if (songName != viewStateSong)
    {
        const auto kept = win.loadView (songName);
        foldedGroups = kept.folded;
        rowScale = kept.rowScale;
        viewStateSong = songName;
    }
    std::vector<const veskdaw::SongTrack*> laneTracks;
    // A lane without a track still adds a null entry. This keeps positions here equal to lane
    // indices, and group.first and group.count are used as such.
    for (const auto& lane : lanes)
        laneTracks.push_back (lane->getTrack ? lane->getTrack() : nullptr);
    auto next = findLaneGroups (laneTracks);

    if (next != groups || groupBars.size() != next.size())
    {
        // A bar may be the component whose callback started this rebuild: the
        // old bars leave the window now and are deleted from the message loop.
        if (! groupBars.empty())
        {
            // The empty callback exists to own the old bars: they are destroyed along with it,
            // once the message loop is done with it. The shared pointer is needed because the
            // callback must be copyable and a vector of unique pointers is not.
            auto old = std::make_shared<std::vector<std::unique_ptr<GroupBar>>> (std::move (groupBars));
            for (auto& bar : *old)
            {
                bar->setVisible (false);
                window.removeChildComponent (bar.get());
            }
            juce::MessageManager::callAsync ([old] {});
        }
        groupBars.clear();
        groups = std::move (next);
        for (const auto& group : groups)
        {
            auto bar = std::make_unique<GroupBar>();
            bar->key = group.key;
            bar->laneCount = group.count;
            // The key is copied because `group` refers into `groups`, which a later rebuild
            // replaces while the callback may still be in use.
            const auto key = group.key;
            bar->onToggle = [this, key] {
                // erase returns 0 when the group was not folded, and only then is the key
                // inserted, so the two lines make a toggle. The glass comes last because it reads
                // the lane bounds the layout has just set.
                if (foldedGroups.erase (key) == 0)
                    foldedGroups.insert (key);
                saveViewState();
                syncGroupBars();
                win.layOut();
                refreshGhostGlass();
            };
            bar->onWheel = [this] (double delta, bool zoom) {
                if (zoom)
                    scaleRows (delta);
                else
                    scrollLaneStack (delta);
            };
            const int first = group.first, count = group.count;
            bar->onMute = [this, first, count] (bool on) {
                win.groupFlag (first, count, on, false);
            };
            bar->onSolo = [this, first, count] (bool on) {
                win.groupFlag (first, count, on, true);
            };
            window.addAndMakeVisible (*bar);
            groupBars.push_back (std::move (bar));
        }
    }
    // The colours follow the lanes (a kept bar too: a track's colour may change).
    for (size_t i = 0; i < groups.size() && i < groupBars.size(); ++i)
    {
        auto& colours = groupBars[i]->laneColours;
        colours.clear();
        for (int j = groups[i].first; j < groups[i].first + groups[i].count && j < (int) lanes.size(); ++j)
            colours.push_back (lanes[(size_t) j]->trackCol());
    }
    syncGroupBars();
}

void ArrangementView::foldAll (bool folded)
{
    if (groups.empty())
    {
        session.status ("no lane families to fold in this song");
        return;
    }
    // Only families of the present lanes are touched; a stored key without a matching group keeps
    // its fold.
    for (const auto& group : groups)
    {
        if (folded)
            foldedGroups.insert (group.key);
        else
            foldedGroups.erase (group.key);
    }
    saveViewState();
    syncGroupBars();
    win.layOut();
    refreshGhostGlass();
}

int ArrangementView::numFolded() const
{
    int n = 0;
    // Counted over the groups and not as the size of foldedGroups, which may hold keys of families
    // the song no longer shows: 3 stored keys with 2 of them present give 2.
    for (const auto& group : groups)
        n += foldedGroups.count (group.key) > 0 ? 1 : 0;
    return n;
}

void ArrangementView::syncGroupBars()
{
    for (size_t i = 0; i < groups.size() && i < groupBars.size(); ++i)
    {
        const auto& group = groups[i];
        auto& bar = *groupBars[i];
        // One unmuted lane clears allMuted and one soloed lane sets anySoloed. Flags of 1, 3 and 0
        // over three lanes give a bar that is not muted but soloed.
        bool allMuted = true, anySoloed = false, changes = false;
        for (int j = group.first; j < group.first + group.count; ++j)
        {
            const int flags = win.mixFlags (j, -1);
            allMuted = allMuted && (flags & 1) != 0;
            anySoloed = anySoloed || (flags & 2) != 0;
            if (j < (int) lanes.size())
                changes = changes || diffChangesLane (laneDiff (j));
        }
        bar.allMuted = allMuted;
        bar.anySoloed = anySoloed;
        // This is the stored fold, so the bar can read as collapsed while a take's changes hold
        // its lanes open; takeChanges tells the bar about that case.
        bar.collapsed = foldedGroups.count (group.key) > 0;
        bar.takeChanges = changes;
        bar.repaint();
    }
}

// Compares the fold each group should have with the one last placed. When a take changes a lane of
// a folded family, wantFolded becomes false while its first lane is still hidden, so the window
// lays out. Once the layout has opened the group both are false and further calls cost nothing.
// The first mismatch is enough, since one layout covers all groups.
void ArrangementView::refoldGate()
{
    for (const auto& group : groups)
    {
        bool changed = false;
        for (int j = group.first; j < group.first + group.count && j < (int) lanes.size(); ++j)
            changed = changed || diffChangesLane (laneDiff (j));
        const bool wantFolded = foldedGroups.count (group.key) > 0 && ! changed;
        const auto& slots = placed.lanes;
        // The clamp keeps the index within the placed slots when these are fewer than the lanes;
        // with no slots at all the next line counts the group as not folded.
        const int firstLane = juce::jlimit (0, juce::jmax (0, (int) slots.size() - 1), group.first);
        const bool isFolded = firstLane < (int) slots.size() && slots[(size_t) firstLane].hidden;
        if (wantFolded != isFolded)
        {
            syncGroupBars();
            win.layOut();
            refreshGhostGlass();
            return;
        }
    }
}

void ArrangementView::setGhostMode (int mode)
{
    ghostMode = mode;
    refreshGhostGlass();
    syncGroupBars();
}

void ArrangementView::refreshGhostGlass()
{
    std::vector<juce::Rectangle<int>> panes;
    juce::StringArray names;
    // The glass lies over the lanes only while the lanes are the view (an
    // open piano roll hides them).
    const bool inFront = win.lanesInFront();
    // When the glass is off or the lanes are not in front, `panes` stays empty and still goes to
    // setPanes below, which takes down what was shown before.
    if (ghostMode != 0 && inFront && ruler.isVisible())
    {
        // The region runs from the ruler's lower edge to the horizontal bar, or to the window's
        // bottom when that bar is hidden. With the ruler ending at 60 and the bar at 560 it is 500
        // px high; a bar above the ruler's edge gives 0, not a negative height.
        const int left = ruler.getX();
        const int right = left + juce::jmax (0, ruler.getWidth());
        const int top = ruler.getBottom();
        const int lower = hScroll.isVisible() ? hScroll.getY() : window.getHeight();
        const juce::Rectangle<int> region (left, top, right - left, juce::jmax (top, lower) - top);

        const auto tv = takeView();
        const auto& live = liveSong();
        std::vector<PaneLane> candidates;
        for (int j = 0; j < (int) lanes.size(); ++j)
        {
            PaneLane p;
            p.bounds = lanes[(size_t) j]->getBounds();
            p.visible = lanes[(size_t) j]->isVisible();
            p.diff = laneDiff (j);
            // The live song's name wins; a lane past its tracks takes the take's name at the same
            // index, and failing that the bare index.
            if (j < (int) live.tracks.size())
                p.name = live.tracks[(size_t) j].name;
            else if (tv.take != nullptr && j < (int) tv.take->tracks.size())
                p.name = tv.take->tracks[(size_t) j].name;
            else
                p.name = juce::String (j);
            candidates.push_back (std::move (p));
        }
        gatherPanes (candidates, region, panes, names);
        if (! panes.empty())
            win.panesLaid (panes);
    }
    ghostGlass.setPanes (std::move (panes), ghostMode, names);
    // Lanes and bars added since the last call lie above the glass, so it is raised each time.
    // `false` leaves the keyboard focus where it is.
    if (ghostMode != 0)
        ghostGlass.toFront (false);
}

//==============================================================================
juce::File ArrangementView::laneHeightsFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("veskdaw/lane_heights.json");
}

void ArrangementView::wireLaneHeights (TrackLane& lane)
{
    // The flag is set before the read, so the file is read once even if that fails, and later
    // wiring does not overwrite heights changed in the meantime.
    if (! laneHeightsLoaded)
    {
        laneHeightsLoaded = true;
        laneHeights = ::loadLaneHeights (laneHeightsFile());
    }
    // The callback can outlive its lane; the pointer then turns null and setLaneHeight ignores the
    // call. Dragging changes only the map in memory, and onHeightCommit writes the file.
    juce::Component::SafePointer<TrackLane> self (&lane);
    lane.onHeight = [this, self] (int px) { setLaneHeight (self.getComponent(), px); };
    lane.onHeightCommit = [this] { saveLaneHeights(); };
    lane.onRowsWheel = [this] (double delta, bool zoom) {
        if (zoom)
            scaleRows (delta);
        else
            scrollLaneStack (delta);
    };
    // The answer tells the lane whether the wheel was used: false when the whole stack is in view
    // and there is nothing to scroll.
    lane.onScrollLanes = [this] (double delta) {
        if (! vScroll.isVisible())
            return false;
        scrollLaneStack (delta);
        return true;
    };
}

void ArrangementView::scaleRows (double delta)
{
    rowScale = ::stepRowScale (rowScale, delta);
    saveViewState();
    win.layOut();
    refreshGhostGlass();
}

void ArrangementView::scrollLaneStack (double delta)
{
    if (! vScroll.isVisible())
        return;
    const auto range = vScroll.getCurrentRange();
    // A step is 15 percent of the visible height but at least 40 px: 90 px for 600 px in view, 40
    // px for 200. A positive delta scrolls up. The bar keeps the start within its limits, and its
    // notice reaches scrollBarMoved, which lays the lanes out.
    vScroll.setCurrentRangeStart (range.getStart() - delta * juce::jmax (40.0, 0.15 * range.getLength()), juce::sendNotificationAsync);
}

int ArrangementView::storedLaneHeight (int laneIndex) const
{
    if (laneIndex < 0 || laneIndex >= (int) lanes.size() || ! lanes[(size_t) laneIndex]->getTrack)
        return -1;
    const auto* t = lanes[(size_t) laneIndex]->getTrack();
    if (t == nullptr)
        return -1;
    // Heights are kept by track name, so tracks of the same name share one and a renamed track
    // starts without. -1 leaves the choice to the layout.
    const auto it = laneHeights.find (t->name);
    return it == laneHeights.end() ? -1 : it->second;
}

void ArrangementView::setLaneHeight (const TrackLane* lane, int px)
{
    if (lane == nullptr || ! lane->getTrack)
        return;
    const auto* t = lane->getTrack();
    if (t == nullptr)
        return;
    ::setLaneHeight (laneHeights, t->name, px);
    win.layOut();
    refreshGhostGlass();
}

void ArrangementView::saveLaneHeights()
{
    // The whole map is written, including heights of tracks this song does not have. It holds them
    // because wireLaneHeights read the file before any lane could report a change.
    if (! ::saveLaneHeights (laneHeightsFile(), laneHeights))
        session.status ("! could not keep the lane heights in " + laneHeightsFile().getFullPathName());
}

void ArrangementView::revealLane (int i)
{
    if (i < 0 || i >= (int) lanes.size())
        return;
    for (const auto& group : groups)
        if (i >= group.first && i < group.first + group.count)
        {
            if (foldedGroups.erase (group.key) > 0)
            {
                saveViewState();
                syncGroupBars();
            }
            break;
        }
    // This layout must come before the sums below: it shows the lanes of a group just unfolded and
    // brings `placed` and the scroll range up to date.
    win.layOut();
    if (vScroll.isVisible())
    {
        // The lane's place in the stack (lanes out of sight have no bounds):
        // the rows and group bars above it.
        const auto& slots = placed.lanes;
        // Hidden lanes add nothing, and each group starting at or above lane i adds its 20 px bar.
        // With 60 px lanes, i = 3 and one such group, the offset is 180 + 20 = 200. If 150 px are
        // in view from 0, the lane's end at 260 lies below, so the view starts at 260 - 150 = 110.
        int off = 0;
        for (int j = 0; j < i && j < (int) slots.size(); ++j)
            off += slots[(size_t) j].hidden ? 0 : slots[(size_t) j].height;
        for (const auto& group : groups)
            off += group.first <= i ? 20 : 0;
        const int height = i < (int) slots.size() ? slots[(size_t) i].height : 0;
        const int start = (int) vScroll.getCurrentRangeStart(), size = (int) vScroll.getCurrentRangeSize();
        int next = start;
        if (off < start)
            next = off;
        else if (off + height > start + size)
            next = juce::jmax (0, off + height - size);
        if (next != start)
        {
            // The bar takes the new start at once but sends its notice later, so the layout is
            // asked for here to have the lane in place before it is lit.
            vScroll.setCurrentRangeStart (next, juce::sendNotificationAsync);
            win.layOut();
        }
    }
    auto* lane = lanes[(size_t) i].get();
    lane->highlight = true;
    lane->repaint();
    // An update within the 450 ms may retire the lane, and the delayed call then finds a null
    // pointer and does nothing.
    juce::Component::SafePointer<TrackLane> flashed (lane);
    auto unflash = [flashed] {
        if (auto* l = flashed.getComponent())
        {
            l->highlight = false;
            l->repaint();
        }
    };
    win.later (450, unflash);
}

//==============================================================================
void ArrangementView::showPickedTracks (const veskdaw::LaneSelection& sel)
{
    for (size_t j = 0; j < lanes.size(); ++j)
        lanes[j]->setSelected (sel.lit ((int) j));
}

void ArrangementView::markNotes (TrackLane& lane, std::set<unsigned> notes)
{
    // The body is drawn again only if the set differs, so passing an unchanged selection to every
    // lane is cheap.
    if (lane.selectedNotes != notes)
    {
        lane.selectedNotes = std::move (notes);
        lane.markDirty();
        lane.repaint();
    }
}

void ArrangementView::showSelectedClips (const veskdaw::LaneSelection& sel)
{
    // k is the number of lanes with at least one picked clip; entries with an empty set do not
    // count.
    int k = 0;
    for (const auto& [t, s] : sel.clips)
        k += s.empty() ? 0 : 1;
    const bool mixed = ! sel.notes.empty() && k > 0;
    for (size_t j = 0; j < lanes.size(); ++j)
    {
        const auto it = sel.clips.find ((int) j);
        const auto wanted = it != sel.clips.end() ? it->second : std::set<int>();
        // A lane leaves itself out of the count. With clips picked on lanes 1 and 4, k is 2 and
        // lane 1 sees 2 > 1, so there are others. With lane 1 alone, it sees 1 > 1 and has none
        // elsewhere, while lane 2 sees 1 > 0.
        const bool elsewhere = k > (wanted.empty() ? 0 : 1);
        auto& lane = *lanes[j];
        if (lane.selectedClips != wanted || lane.clipsElsewhere != elsewhere || lane.notesAlsoSelected != mixed)
        {
            lane.selectedClips = wanted;
            lane.clipsElsewhere = elsewhere;
            lane.notesAlsoSelected = mixed;
            lane.repaint();
        }
    }
}
