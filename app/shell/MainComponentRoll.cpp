// MainComponent: the piano roll. It shows in place of the lanes for one
// track: the live song's track for editing, or a copy of a take's track
// read-only. Its edits follow the view-edit path (an undo snapshot before
// the first change of each gesture, then the autosave countdown and a stale
// engine); closing it saves and brings the engine and the lanes up to date.

#include "MainComponent.h"

#include <engine/model/Edit.h>
#include <engine/model/Track.h>

void MainComponent::wireRoll()
{
    addChildComponent (roll);
    addChildComponent (rollBackBtn);
    rollBackBtn.onClick = [this] { closeRoll(); };
    // Opening the roll takes no snapshot: the first edit does, so merely
    // looking at a track keeps the redo history.
    roll.onBeforeEdit = [this] { snapshot(); };
    roll.onEdited = [this] {
        store.armAutosave();
        engineStale = true;
    };
    roll.onGhostToggle = [this] (unsigned index) {
        const auto* s = roll.song;
        const auto name = s != nullptr && roll.track >= 0 && roll.track < (int) s->tracks.size()
                              ? s->tracks[(size_t) roll.track].name
                              : juce::String();
        review->toggleHunkFor (name, roll.ghostDiff, (int) index);
    };
    roll.onAuditionOn = [this] (int pitch, int velocity) {
        auto* e = getEdit();
        if (e == nullptr || roll.readOnly)
            return;
        if (auto* t = e->getTrack (roll.track))
            t->playGuideNote (pitch, velocity, true);
    };
    // Undo and redo replace the notes under the roll: its rows follow.
    store.hooks.rebuildRollRows = [this] {
        roll.rebuildRows();
        roll.clampViewV();
        roll.repaint();
    };
    roll.onAuditionOff = [this] {
        if (auto* e = getEdit())
            for (auto* t : e->getTracks())
                t->turnOffGuideNotes();
    };
}

void MainComponent::wireLaneRoll (TrackLane& lane, const LaneSpec& spec)
{
    if (spec.kind == LaneKind::track)
        lane.onOpenRoll = [this, t = spec.trackIndex] { openRoll (t, false); };
    else if (spec.kind == LaneKind::takeOnly)
        lane.onOpenRoll = [this, t = spec.trackIndex] { openGhostRoll (t); };
}

//==============================================================================
int MainComponent::diffIndexForRoll() const
{
    const auto* s = roll.song;
    if (s == nullptr || roll.track < 0 || roll.track >= (int) s->tracks.size())
        return -1;
    const auto& t = review->take();
    return diffIndexForTrackName (t.takeDiff, store.song, t.takeSong, s->tracks[(size_t) roll.track].name);
}

const TrackDiff* MainComponent::rollGhostPtr() const
{
    if (review == nullptr)
        return nullptr;
    const auto& t = review->take();
    if (! (t.takePending || t.auditionTake))
        return nullptr;
    const int i = diffIndexForRoll();
    return i >= 0 && i < (int) t.takeDiff.tracks.size() ? &t.takeDiff.tracks[(size_t) i] : nullptr;
}

void MainComponent::openRoll (int track, bool force)
{
    if (review->take().takePending && ! force)
    {
        appendActivity ("[ui] resolve the take before editing");
        return;
    }
    if (track < 0 || track >= (int) store.song.tracks.size())
        return;
    roll.open (store.song, track, false);
    rollHeldByTake = false;
    roll.ghostDiff = rollGhostPtr();
    roll.rebuildRows();
    roll.repaint();
    refreshRollDrops();
    roll.rangeStart = loopRange.valid() ? loopRange.start : -1.0;
    roll.rangeEnd = loopRange.valid() ? loopRange.end : -1.0;
    rollBackBtn.setButtonText ("< " + store.song.tracks[(size_t) track].name);
    showRoll (true);
}

void MainComponent::openGhostRoll (int index)
{
    const auto& take = review->take().takeSong;
    if (index < 0 || index >= (int) take.tracks.size())
        return;
    ghostRollSong = veskdaw::Song();
    ghostRollSong.bpm = take.bpm;
    ghostRollSong.key = take.key;
    ghostRollSong.lengthBars = take.lengthBars;
    ghostRollSong.tracks = { take.tracks[(size_t) index] };
    roll.open (ghostRollSong, 0, true);
    rollHeldByTake = false;
    roll.ghostDiff = rollGhostPtr();
    roll.rebuildRows();
    roll.repaint();
    refreshRollDrops();
    rollBackBtn.setButtonText ("< " + ghostRollSong.tracks[0].name + " (take)");
    showRoll (true);
}

void MainComponent::showRoll (bool show)
{
    if (show)
    {
        mixBtn.setToggleState (false, juce::dontSendNotification);
        liveBtn.setToggleState (false, juce::dontSendNotification);
    }
    roll.setVisible (show);
    rollBackBtn.setVisible (show);
    resized();
    repaint();
    if (show && isShowing())
        roll.grabKeyboardFocus();
}

void MainComponent::closeRoll()
{
    if (roll.auditionPitch >= 0)
    {
        roll.auditionPitch = -1;
        if (roll.onAuditionOff)
            roll.onAuditionOff();
        roll.repaint();
    }
    // A take copy never touches the live song, so it has nothing to save;
    // saving then could even write the old song over a take the producer has
    // just kept (the roll closes while the kept take is being read back).
    // While a verdict is in flight the song file is the producer's.
    if (! roll.readOnly && review->savesAllowed())
        saveNow();
    // While the take is auditioned the engine plays the take: it stays as it
    // is, and edits made meanwhile reach it at the next start of playback.
    const auto& t = review->take();
    if (t.auditionTake || t.liveListen)
        engineStale = true;
    else
    {
        stopPlayback();
        rebuildEngine (store.song);
    }
    showRoll (false);
    rebuildLanes();
}

void MainComponent::layoutRoll()
{
    if (! roll.isVisible())
        return;
    for (auto& lane : lanes)
        lane->setVisible (false);
    lanesView.setVisible (false);
    hScroll.setVisible (false);
    auto area = layout.lanesViewport.isEmpty() ? layout.workArea : layout.lanesViewport;
    rollBackBtn.setBounds (area.removeFromTop (26).removeFromLeft (240).reduced (2));
    roll.setBounds (area);
}

void MainComponent::refreshRollDrops()
{
    std::set<unsigned> drops;
    const auto* s = roll.song;
    if (roll.ghostDiff != nullptr && s != nullptr && roll.track >= 0 && roll.track < (int) s->tracks.size())
    {
        const auto& held = review->take().heldBackHunks;
        const auto it = held.find (s->tracks[(size_t) roll.track].name);
        if (it != held.end())
            for (size_t i = 0; i < roll.ghostDiff->added.size(); ++i)
                if (it->second.count (noteKey (roll.ghostDiff->added[i])) > 0)
                    drops.insert ((unsigned) i);
    }
    if (drops != roll.droppedGhosts)
    {
        roll.droppedGhosts = std::move (drops);
        roll.repaint();
    }
}

void MainComponent::refreshGhostRollCopy()
{
    if (! roll.readOnly || roll.song != &ghostRollSong || ghostRollSong.tracks.empty())
        return;
    const auto& take = review->take().takeSong;
    for (const auto& t : take.tracks)
        if (t.name == ghostRollSong.tracks[0].name)
        {
            ghostRollSong.tracks[0] = t;
            ghostRollSong.bpm = take.bpm;
            ghostRollSong.lengthBars = take.lengthBars;
            return;
        }
    closeRoll();
}

void MainComponent::rollFollowTake()
{
    if (roll.song == nullptr)
        return;
    const auto& t = review->take();
    if (t.takePending || t.auditionTake)
    {
        if (roll.song == &store.song && ! roll.readOnly)
        {
            roll.readOnly = rollHeldByTake = true;
            appendActivity ("[ui] resolve the take before editing");
        }
        refreshGhostRollCopy();
        roll.ghostDiff = rollGhostPtr();
        roll.rebuildRows();
        roll.repaint();
        refreshRollDrops();
        return;
    }
    if (rollHeldByTake)
        roll.readOnly = rollHeldByTake = false;
    // The take is gone: a take copy has nothing left to show.
    if (roll.readOnly && roll.isVisible())
        closeRoll();
    roll.ghostDiff = nullptr;
    roll.droppedGhosts.clear();
    roll.rebuildRows();
    roll.repaint();
}
