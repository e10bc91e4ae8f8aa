// MainComponent: the lane stack's heights and wheels. A lane's own height
// comes from dragging its bottom edge (a double-click there forgets it) and
// is kept by the lane's name in the user's lane_heights.json; every other lane
// takes the automatic row. The wheel over the headers scales the rows (with
// ctrl) or scrolls the stack; revealLane unfolds, scrolls to and flashes a lane.

#include "MainComponent.h"

#include <arrange/LaneGroups.h>
#include <arrange/LaneModel.h>

juce::File MainComponent::laneHeightsFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("veskdaw/lane_heights.json");
}

void MainComponent::wireLaneHeights (TrackLane& lane)
{
    if (! laneHeightsLoaded)
    {
        laneHeightsLoaded = true;
        laneHeights = ::loadLaneHeights (laneHeightsFile());
    }
    juce::Component::SafePointer<TrackLane> self (&lane);
    lane.onHeight = [this, self] (int px) { setLaneHeight (self.getComponent(), px); };
    lane.onHeightCommit = [this] { saveLaneHeights(); };
    lane.onRowsWheel = [this] (double delta, bool zoom) {
        if (! zoom)
        {
            scrollLaneStack (delta);
            return;
        }
        rowScale = stepRowScale (rowScale, delta);
        saveViewState();
        resized();
        refreshGhostGlass();
    };
    lane.onScrollLanes = [this] (double delta) {
        if (! vScroll.isVisible())
            return false;
        scrollLaneStack (delta);
        return true;
    };
}

void MainComponent::scrollLaneStack (double delta)
{
    if (! vScroll.isVisible())
        return;
    const auto range = vScroll.getCurrentRange();
    vScroll.setCurrentRangeStart (range.getStart() - delta * juce::jmax (40.0, 0.15 * range.getLength()), juce::sendNotificationAsync);
}

int MainComponent::storedLaneHeight (int laneIndex) const
{
    if (laneIndex < 0 || laneIndex >= (int) lanes.size() || ! lanes[(size_t) laneIndex]->getTrack)
        return -1;
    const auto* t = lanes[(size_t) laneIndex]->getTrack();
    if (t == nullptr)
        return -1;
    const auto it = laneHeights.find (t->name);
    return it == laneHeights.end() ? -1 : it->second;
}

void MainComponent::setLaneHeight (const TrackLane* lane, int px)
{
    if (lane == nullptr || ! lane->getTrack)
        return;
    const auto* t = lane->getTrack();
    if (t == nullptr)
        return;
    ::setLaneHeight (laneHeights, t->name, px);
    resized();
    refreshGhostGlass();
}

void MainComponent::saveLaneHeights()
{
    if (! ::saveLaneHeights (laneHeightsFile(), laneHeights))
        setStatus ("! could not keep the lane heights in " + laneHeightsFile().getFullPathName());
}

void MainComponent::revealLane (int i)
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
    resized();
    if (vScroll.isVisible())
    {
        // The lane's place in the stack (lanes out of sight have no bounds):
        // the rows and group bars above it.
        int off = 0;
        for (int j = 0; j < i && j < (int) layout.lanes.size(); ++j)
            off += layout.lanes[(size_t) j].hidden ? 0 : layout.lanes[(size_t) j].height;
        for (const auto& group : groups)
            off += group.first <= i ? 20 : 0;
        const int height = i < (int) layout.lanes.size() ? layout.lanes[(size_t) i].height : 0;
        const int start = (int) vScroll.getCurrentRangeStart(), size = (int) vScroll.getCurrentRangeSize();
        int next = start;
        if (off < start)
            next = off;
        else if (off + height > start + size)
            next = juce::jmax (0, off + height - size);
        if (next != start)
        {
            vScroll.setCurrentRangeStart (next, juce::sendNotificationAsync);
            resized();
        }
    }
    lanes[(size_t) i]->highlight = true;
    lanes[(size_t) i]->repaint();
    later (450, [this, i] {
        if (i < (int) lanes.size())
        {
            lanes[(size_t) i]->highlight = false;
            lanes[(size_t) i]->repaint();
        }
    });
}
