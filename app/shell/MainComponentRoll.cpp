// MainComponent: the piano roll. It shows in place of the lanes for one
// track: the live song's track for editing, or a copy of a take's track
// read-only. Its edits are view edits of the edit runner, one runner gesture
// per roll gesture (the undo snapshot before its first change, then the
// autosave countdown and a stale engine); closing it saves and brings the
// engine and the lanes up to date. The note operations, the ops menu and
// the property editor are the roll's own; here they ask the edit rule first.

#include "MainComponent.h"

#include <engine/model/Edit.h>
#include <engine/model/Track.h>
#include <pianoroll/RollModel.h>

void MainComponent::wireRoll()
{
    addChildComponent (roll);
    addChildComponent (rollBackBtn);
    rollBackBtn.onClick = [this] { closeRoll(); };
    // Opening the roll takes no snapshot: the first edit does, so merely
    // looking at a track keeps the redo history. Each roll gesture is one
    // runner gesture: the previous one ends (its follow-up) and the new one
    // snapshots the song before the roll changes it. While a take waits the
    // runner refuses, and the roll turns read-only until the take is gone.
    roll.onBeforeEdit = [this] {
        editRunner.end();
        const bool stepped = editRunner.step (veskdaw::EditKind::view, [] (veskdaw::Song&, veskdaw::Touch& touch) {
            touch();
            return veskdaw::EditOutcome {};
        });
        if (! stepped && ! roll.readOnly && roll.song == &store.song)
            roll.readOnly = rollHeldByTake = true;
    };
    roll.onEdited = [this] {
        store.armAutosave();
        engineStale = true;
    };
    roll.onOperation = [this] (const juce::String& op, const juce::var& args) {
        if (! roll.readOnly && ! editRunner.refused())
            roll.runNamedOp (op, args);
    };
    roll.onOpsMenu = [this] (int noteIndex) {
        // A stamp only picks the chord of the next placed note: no edit to refuse.
        auto menu = roll.opsMenuFor (noteIndex, [this] (const veskdaw::noteops::OpsAction& action) {
            return action.kind == veskdaw::noteops::OpsAction::stamp || ! editRunner.refused();
        });
        if (menu.getNumItems() > 0)
            menu.showMenuAsync (juce::PopupMenu::Options());
    };
    roll.onPropEdit = [this] (int kind) {
        roll.openPropEditor (kind, [this] (int k, const juce::String& text) { commitRollProp (k, text); });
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

void MainComponent::commitRollProp (int kind, const juce::String& text)
{
    roll.propKind = -1;
    if (roll.notes() != nullptr && ! roll.readOnly && roll.song != nullptr && ! editRunner.refused())
        roll.commitProp (kind, text);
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
    return i >= 0 && i < (int) t.takeDiff.tracks.size() && ! t.takeDiff.tracks[(size_t) i].dropped ? &t.takeDiff.tracks[(size_t) i] : nullptr;
}

void MainComponent::openRoll (int track, bool force)
{
    if (! force && songSession.refuse (veskdaw::EditKind::view))
        return;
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
    ghostRollSong = veskdaw::roll::takeTrackCopy (take, index);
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
    // The last roll gesture ends here; a stay without an edit opened none.
    editRunner.end();
    if (roll.propEditor != nullptr)
        roll.propEditor->setVisible (false);
    roll.propKind = -1;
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
    const auto* s = roll.song;
    const bool onTrack = s != nullptr && roll.track >= 0 && roll.track < (int) s->tracks.size();
    auto drops = onTrack ? veskdaw::roll::heldBackGhosts (review->take(), roll.ghostDiff) : std::set<unsigned>();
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
    if (! veskdaw::roll::followTakeTrack (ghostRollSong, review->take().takeSong))
        closeRoll();
}

void MainComponent::rollFollowTake()
{
    if (roll.song == nullptr)
        return;
    const auto& t = review->take();
    if (t.takePending || t.auditionTake)
    {
        // The roll's notes are the song's: the one rule holds them while the take is here.
        const auto why = songSession.refusal (veskdaw::EditKind::view);
        if (roll.song == &store.song && ! roll.readOnly && why.isNotEmpty())
        {
            roll.readOnly = rollHeldByTake = true;
            appendActivity ("[ui] " + why);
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
