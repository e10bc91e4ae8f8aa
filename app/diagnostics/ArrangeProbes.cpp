/*
 * Reads an ArrangementView back as lines of labelled fields and puts it into chosen states for
 * capture. The census functions take the view as const and only count; the stage functions write
 * the view's fields directly and then call its own update or repaint methods, so that the change
 * shows. noteToggleProbe changes the selection solely through the callback it is given, and
 * measures the effect by counting notes before, between and after two calls.
 */
#include "diagnostics/ArrangeProbes.h"
#include "diagnostics/SnapshotHost.h"

#include <edits/LaneSelection.h>

#include <algorithm>

#include <producer/TakeReview.h>
#include <song/Song.h>

namespace veskdaw
{

namespace
{
juce::String flag (bool v) { return v ? "1" : "0"; }
} // namespace

juce::String overflowCensus (const ArrangementView& view, juce::Rectangle<int> area, bool historyShown)
{
    const int top = area.getY(), bottom = area.getBottom();
    int shown = 0, off = 0, banded = 0, bleed = 0, barBleed = 0;
    for (const auto& lane : view.lanes)
    {
        // A lane that is hidden or has no width counts as off and skips the geometry tests, so vis
        // plus off equals lanes.
        if (! lane->isVisible() || lane->getWidth() == 0)
        {
            ++off;
            continue;
        }
        ++shown;
        // The band the lane paints within: its first visible row and where
        // its visible part ends, both from the lane's top.
        const int offset = lane->bandTop, visible = lane->bandBottom;
        // Banded means the lane is cut at its top, its bottom or both; a lane counts once either
        // way.
        if (offset > 0 || visible < lane->getHeight())
            ++banded;
        // One pixel of overhang is tolerated at each edge. With an area from 100 to 500, a lane at
        // y 80 with bandTop 20 starts painting at 100 and is inside; with bandTop 10 it starts at
        // 90, less than 99, and counts as bleed.
        bool out = lane->getY() + offset < top - 1 || lane->getY() + juce::jmin (lane->getHeight(), visible) > bottom + 1;
        // Its controls count too: each visible one lies inside the lane area.
        for (auto* child : lane->getChildren())
            if (child->isVisible() && ! child->getBounds().isEmpty())
            {
                // Child bounds are relative to the lane, so they are moved by the lane's position
                // before being compared with the area. The whole child is tested here, not just
                // the part inside the band.
                const auto b = child->getBounds().translated (lane->getX(), lane->getY());
                out = out || b.getY() < top - 1 || b.getBottom() > bottom + 1;
            }
        if (out)
            ++bleed;
    }
    for (const auto& bar : view.groupBars)
        if (bar->isVisible() && bar->getWidth() > 0 && (bar->getY() < top - 1 || bar->getBottom() > bottom + 1))
            ++barBleed;

    juce::String s;
    s << "lanes=" << (int) view.lanes.size() << " vis=" << shown << " off=" << off << " banded=" << banded
      << " bleed=" << bleed << " barbleed=" << barBleed << " hist=" << flag (historyShown)
      << " scale=" << juce::String (view.rowScale, 2);
    return s;
}

juce::String laneCensus (const ArrangementView& view, const PendingTake& t)
{
    int modeled = 0;
    // getTrack is itself a callable that may be unset, so it is tested before it is called; a lane
    // counts as modeled when the call returns a track.
    for (const auto& lane : view.lanes)
        modeled += (lane->getTrack && lane->getTrack() != nullptr) ? 1 : 0;
    juce::String s;
    s << "lanes=" << (int) view.lanes.size() << " modeled=" << modeled << " auditioning=" << flag (t.auditionTake)
      << " streaming=" << flag (t.ghostShown);
    return s;
}

juce::String groupCensus (const ArrangementView& view)
{
    juce::String s;
    s << "groups=" << (int) view.groups.size();
    for (const auto& group : view.groups)
        s << " " << group.key << ":" << group.count << (view.foldedGroups.count (group.key) > 0 ? "(folded)" : "");
    int shown = 0;
    // Shown is judged by height here, while overflowCensus goes by the visible flag and the width,
    // so the two vis fields may differ for the same view.
    for (const auto& lane : view.lanes)
        shown += lane->getHeight() > 0 ? 1 : 0;
    s << " lanes=" << (int) view.lanes.size() << " vis=" << shown << " hidden=" << (int) view.lanes.size() - shown;
    return s;
}

void stageZoom (ArrangementView& view, double startBeat, double pixelsPerBeat)
{
    // Both fields have to be set before applyViewport, which works from them.
    view.viewStart = startBeat;
    view.pxPerBeat = pixelsPerBeat;
    view.applyViewport();
}

void stageLaneScroll (ArrangementView& view, double fraction)
{
    auto& bar = view.vScroll;
    if (! bar.isVisible())
        return;
    // The largest start that keeps the thumb in range is the limit less the visible length. With a
    // limit of 1000 and a visible length of 250, fraction 0.5 starts at 375 and fraction 1 at 750.
    const double end = bar.getMaximumRangeLimit();
    bar.setCurrentRangeStart (fraction * (end - bar.getCurrentRangeSize()), juce::sendNotificationAsync);
}

void stageFoldAll (ArrangementView& view, bool folded)
{
    // Only the keys of groups now in the view are touched; other keys in foldedGroups stay as they
    // were.
    for (const auto& group : view.groups)
    {
        if (folded)
            view.foldedGroups.insert (group.key);
        else
            view.foldedGroups.erase (group.key);
    }
    view.syncGroupBars();
}

bool stageAutomationPoint (Song& song, ArrangementView& view, int track, int autoLane, int point, double beat, double value)
{
    // The same index picks the song's track and the view's lane, so it has to fit both lists. Each
    // later index is checked before it is used, and nothing is written until all three have
    // passed.
    if (track < 0 || track >= (int) song.tracks.size() || track >= (int) view.lanes.size())
        return false;
    auto& automation = song.tracks[(size_t) track].automation;
    if (autoLane < 0 || autoLane >= (int) automation.size())
        return false;
    auto& points = automation[(size_t) autoLane].points;
    if (point < 0 || point >= (int) points.size())
        return false;
    points[(size_t) point].beat = beat;
    points[(size_t) point].v = value;
    auto& lane = *view.lanes[(size_t) track];
    lane.markDirty();
    lane.repaint();
    return true;
}

void stagePlayingLanes (ArrangementView& view, double songBeats)
{
    for (size_t i = 0; i < view.lanes.size(); ++i)
    {
        auto& lane = *view.lanes[i];
        // Levels step down by 5 dB over five lanes, -4, -9, -14, -19 and -24, then repeat, so lane
        // 5 reads -4 again. The hold mark sits 2.5 dB higher, at -1.5 for the first lane.
        const float level = -4.0f - 5.0f * (float) (i % 5);
        lane.meterLevels.meterDb = level;
        lane.meterLevels.holdDb = level + 2.5f;
        // The playhead stands at 35% of the song but no earlier than beat 4: 100 beats give 35,
        // while 10 beats would give 3.5 and are raised to 4.
        lane.playheadBeat = juce::jmax (4.0, 0.35 * songBeats);
        lane.repaint();
    }
}

NoteToggle noteToggleProbe (const LaneSelection& selection, const std::function<void (int lane, int note)>& toggle)
{
    NoteToggle t;
    t.before = selection.noteCount();
    // A lane may be present with an empty note set, so the search skips to the first one that
    // holds a note.
    auto first = std::find_if (selection.notes.begin(), selection.notes.end(), [] (const auto& lane) { return ! lane.second.empty(); });
    if (t.before == 0 || first == selection.notes.end())
        return t;
    t.picked = true;
    // Lane and note are copied out before the first toggle, because toggling changes the selection
    // and may invalidate the iterator. With 3 notes picked, a working toggle gives before=3,
    // after=2, back=3.
    t.lane = first->first;
    t.note = (int) *first->second.begin();
    toggle (t.lane, t.note);
    t.after = selection.noteCount();
    toggle (t.lane, t.note);
    t.back = selection.noteCount();
    return t;
}

juce::String NoteToggle::line() const
{
    if (! picked)
        return "NOTETOGGLE empty";
    return "NOTETOGGLE before=" + juce::String (before) + " after=" + juce::String (after) + " back=" + juce::String (back)
           + " lane=" + juce::String (lane) + " note=" + juce::String (note);
}

} // namespace veskdaw
