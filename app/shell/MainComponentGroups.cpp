// MainComponent: lane groups (family runs folded under a bar) and the ghost
// glass over the lanes a take changes.

#include "MainComponent.h"

#include "ViewState.h"

#include <cstdio>

namespace
{
bool snapshotRun()
{
    // The environment is read on the first call and kept for the whole run, so a later change to
    // the variable has no effect.
    static const bool on = juce::SystemStats::getEnvironmentVariable ("VESKDAW_SNAPSHOT", {}).isNotEmpty();
    return on;
}
} // namespace

// Pairs a lane with the diff track of the same index. The result is null when no take is pending,
// streaming or auditioning, and for lanes beyond the diff, so callers must accept null. The
// pointer leads into the take's diff and is good only as long as that diff is.
const TrackDiff* MainComponent::laneDiff (int laneIndex) const
{
    const auto tv = takeView();
    if (tv.diff == nullptr || ! (tv.pending || tv.streaming || tv.auditioning))
        return nullptr;
    if (laneIndex < 0 || laneIndex >= (int) tv.diff->tracks.size())
        return nullptr;
    return &tv.diff->tracks[(size_t) laneIndex];
}

void MainComponent::loadViewState()
{
    const auto entry = veskdaw::ViewState::forUser().load (store.songName);
    foldedGroups = entry.folded;
    rowScale = entry.rowDensity;
    // Remembering whose state was loaded lets rebuildGroups skip the reload while the song's name
    // stays the same, and folds survive ordinary lane rebuilds.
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
    // A bar may be the component whose callback started this rebuild: the
    // old bars leave the window now and are deleted from the message loop.
    if (! groupBars.empty())
    {
        auto old = std::make_shared<std::vector<std::unique_ptr<GroupBar>>> (std::move (groupBars));
        for (auto& bar : *old)
        {
            bar->setVisible (false);
            removeChildComponent (bar.get());
        }
        // The empty callback does its work by being destroyed: it holds the last reference to the
        // old bars, which die with it once the current callback has returned. Deleting them here
        // could destroy a bar whose own handler is still running.
        juce::MessageManager::callAsync ([old] {});
    }
    groupBars.clear();
    groups.clear();

    if (store.songName != viewStateSong)
        loadViewState();

    std::vector<const veskdaw::SongTrack*> laneTracks;
    // A lane without a track adds a null instead of being skipped, so positions in this list stay
    // equal to lane indices and the groups' first and count can index the lanes.
    for (const auto& lane : lanes)
        laneTracks.push_back (lane->getTrack ? lane->getTrack() : nullptr);
    groups = findLaneGroups (laneTracks);

    for (const auto& group : groups)
    {
        auto bar = std::make_unique<GroupBar>();
        bar->key = group.key;
        bar->laneCount = group.count;
        for (int j = group.first; j < group.first + group.count && j < (int) lanes.size(); ++j)
            bar->laneColours.push_back (lanes[(size_t) j]->trackCol());
        // The handler outlives this loop and the groups list may be rebuilt, so it keeps its own
        // copy of the key.
        const auto key = group.key;
        bar->onToggle = [this, key] {
            // erase returns 0 when the key was not in the set, meaning the group was open, and it
            // is then folded. Otherwise the erase itself has already unfolded it.
            if (foldedGroups.erase (key) == 0)
                foldedGroups.insert (key);
            saveViewState();
            syncGroupBars();
            resized();
            refreshGhostGlass();
        };
        bar->onWheel = [this] (double delta, bool zoom) {
            if (zoom)
            {
                rowScale = stepRowScale (rowScale, delta);
                saveViewState();
                resized();
                refreshGhostGlass();
            }
            else if (vScroll.isVisible())
            {
                const auto range = vScroll.getCurrentRange();
                // A full wheel step scrolls 15% of the visible range but at least 40: a range of
                // 1000 moves by 150, while one of 200 would give 30 and moves by 40. A positive
                // delta lowers the start, so the view goes up.
                vScroll.setCurrentRangeStart (range.getStart() - delta * juce::jmax (40.0, 0.15 * range.getLength()),
                                              juce::sendNotificationAsync);
            }
        };
        // The handlers keep lane positions, not the group itself. They hold only for the current
        // lane order, so the bars have to be rebuilt whenever lanes are added, removed or moved.
        const int first = group.first, count = group.count;
        bar->onMute = [this, first, count] (bool on) { setGroupFlag (first, count, on, false); };
        bar->onSolo = [this, first, count] (bool on) { setGroupFlag (first, count, on, true); };
        addAndMakeVisible (*bar);
        groupBars.push_back (std::move (bar));
    }
    syncGroupBars();
}

void MainComponent::setGroupFlag (int first, int count, bool on, bool solo)
{
    // The session's mix path writes the song and the engine; the change signal
    // sets the lane buttons, the group bars and the mixer (also after a refusal).
    if (! songSession.mixGroup (first, count, on, solo))
        songChanged (veskdaw::SongSession::mixChanged);
}

void MainComponent::syncGroupBars()
{
    for (size_t i = 0; i < groups.size() && i < groupBars.size(); ++i)
    {
        const auto& group = groups[i];
        auto& bar = *groupBars[i];
        // Muted is an "all" and starts true, solo and take changes are an "any" and start false.
        // With two of three lanes muted the bar is not shown as muted, but one soloed lane is
        // enough to light solo.
        bool allMuted = true, anySoloed = false, changes = false;
        for (int j = group.first; j < group.first + group.count; ++j)
        {
            allMuted = allMuted && updater->mutedTracks.count (j) > 0;
            anySoloed = anySoloed || updater->soloTracks.count (j) > 0;
            if (j < (int) lanes.size())
                changes = changes || diffChangesLane (laneDiff (j));
        }
        bar.allMuted = allMuted;
        bar.anySoloed = anySoloed;
        bar.collapsed = foldedGroups.count (group.key) > 0;
        bar.takeChanges = changes;
        bar.repaint();
    }
}

// Keeps a folded group open while the take changes one of its lanes, and folds it again when that
// ends. The user's choice in foldedGroups is left alone, so nothing here needs saving.
void MainComponent::refoldGate()
{
    if (groups.empty())
        return;
    for (const auto& group : groups)
    {
        bool changed = false;
        for (int j = group.first; j < group.first + group.count && j < (int) lanes.size(); ++j)
            changed = changed || diffChangesLane (laneDiff (j));
        const bool wantFolded = foldedGroups.count (group.key) > 0 && ! changed;
        const int firstLane = juce::jlimit (0, juce::jmax (0, (int) layout.lanes.size() - 1), group.first);
        // The first lane's hidden flag in the last layout stands for the whole group. The size
        // test also covers an empty layout, where the clamp above gives index 0 with nothing to
        // read.
        const bool isFolded = firstLane < (int) layout.lanes.size() && layout.lanes[(size_t) firstLane].hidden;
        if (wantFolded != isFolded)
        {
            syncGroupBars();
            // Layout runs only when wanted and actual state differ, so calling this often costs
            // little. One pass lays out every group, which is why the first mismatch ends the
            // search.
            resized();
            refreshGhostGlass();
            return;
        }
    }
}

void MainComponent::updateGhostBanner()
{
    // The mode is stored before the two refreshes because the glass reads it to decide whether it
    // has any panes.
    ghostMode = review != nullptr ? review->ghostMode() : 0;
    refreshGhostGlass();
    syncGroupBars();
}

void MainComponent::refreshGhostGlass()
{
    std::vector<juce::Rectangle<int>> panes;
    juce::StringArray names;
    // The glass lies over the lanes only while the lanes are the view (an
    // open piano roll hides them).
    if (ghostMode != 0 && currentView() == 0 && ruler.isVisible() && ! roll.isVisible())
    {
        const int left = ruler.getX();
        const int right = left + juce::jmax (0, ruler.getWidth());
        const int top = ruler.getBottom();
        int lower = getHeight();
        if (hScroll.isVisible())
            lower = hScroll.getY();
        // The height cannot go negative: with the ruler's bottom at 80 and the lower edge at 60,
        // the larger of the two is 80 and the height becomes 0.
        const juce::Rectangle<int> region (left, top, right - left, juce::jmax (top, lower) - top);

        const auto tv = takeView();
        std::vector<PaneLane> candidates;
        for (int j = 0; j < (int) lanes.size(); ++j)
        {
            PaneLane p;
            p.bounds = lanes[(size_t) j]->getBounds();
            p.visible = lanes[(size_t) j]->isVisible();
            p.diff = laneDiff (j);
            // Lanes past the end of the stored song can belong to tracks that the take adds, so
            // the name is looked up there next. If neither has the lane, its index serves as the
            // name.
            if (j < (int) store.song.tracks.size())
                p.name = store.song.tracks[(size_t) j].name;
            else if (tv.take != nullptr && j < (int) tv.take->tracks.size())
                p.name = tv.take->tracks[(size_t) j].name;
            else
                p.name = juce::String (j);
            candidates.push_back (std::move (p));
        }
        gatherPanes (candidates, region, panes, names);
        if (snapshotRun() && ! panes.empty())
        {
            std::printf ("GHOST panes n=%d right=%d firstY=%d h=%d\n", (int) panes.size(), panes.front().getRight(),
                         panes.front().getY(), panes.front().getHeight());
            std::fflush (stdout);
        }
    }
    // This also runs with an empty list, which is how the old panes go away when the roll opens or
    // the view changes. The list is moved from here, so anything that reads it must come earlier.
    ghostGlass.setPanes (std::move (panes), ghostMode, names);
    // Raising the glass without taking the keyboard focus leaves the user's typing where it was.
    if (ghostMode != 0)
        ghostGlass.toFront (false);
}
