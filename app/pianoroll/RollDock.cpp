#include "RollDock.h"
#include "RollDockLayout.h"

#include <producer/AskContext.h>

#include <engine/model/Edit.h>
#include <engine/model/Track.h>

RollDock::RollDock (juce::Component& p, veskdaw::SongSession& s, Window& w)
    : parent (p), session (s), window (w), store (s.store), review (s.review)
{
}

bool RollDock::editSong (veskdaw::EditKind kind, const std::function<bool (veskdaw::Song&)>& change, bool rebuild)
{
    const bool changed = session.editSong (kind, change, rebuild);
    if (! changed)
        holdIfRefused (kind);
    return changed;
}

bool RollDock::editSongStep (veskdaw::EditKind kind, const std::function<bool (veskdaw::Song&)>& change, bool firstStep)
{
    const bool ran = session.editSongStep (kind, change, firstStep);
    if (! ran)
        holdIfRefused (kind);
    return ran;
}

bool RollDock::endSongEdit() { return session.endSongEdit(); }

void RollDock::holdIfRefused (veskdaw::EditKind kind)
{
    if (! roll.readOnly && roll.song == &store.song && ! session.mayEdit (kind))
        roll.readOnly = heldByTake = true;
}

void RollDock::wireLane (TrackLane& lane, const LaneSpec& spec)
{
    if (spec.kind == LaneKind::track)
        lane.onOpenRoll = [this, t = spec.trackIndex] { open (t, false); };
    else if (spec.kind == LaneKind::takeOnly)
        lane.onOpenRoll = [this, t = spec.trackIndex] { openTakeTrack (t); };
}

void RollDock::addContext (veskdaw::AskContext& ctx) const
{
    if (! roll.isVisible() || roll.track < 0)
        return;
    ctx.rollTrack = roll.track;
    for (auto i : roll.selection)
        ctx.rollSelection.push_back ((int) i);
}

void RollDock::addWidgets()
{
    parent.addChildComponent (roll);
    parent.addChildComponent (backButton);
    backButton.onClick = [this] { close(); };
    // Opening the roll takes no snapshot: the first edit does, so merely
    // looking at a track keeps the redo history. The roll hands its edits to
    // the dock as the song's owner (editSong above).
    roll.onOperation = [this] (const juce::String& op, const juce::var& args) {
        if (! roll.readOnly && ! session.refuse (veskdaw::EditKind::view))
            roll.runNamedOp (op, args);
    };
    roll.onOpsMenu = [this] (int noteIndex) {
        // A stamp only picks the chord of the next placed note: no edit to refuse.
        auto menu = roll.opsMenuFor (noteIndex, [this] (const veskdaw::noteops::OpsAction& action) {
            return action.kind == veskdaw::noteops::OpsAction::stamp || ! session.refuse (veskdaw::EditKind::view);
        });
        if (menu.getNumItems() > 0)
            menu.showMenuAsync (juce::PopupMenu::Options());
    };
    roll.onPropEdit = [this] (int kind) {
        roll.openPropEditor (kind, [this] (int k, const juce::String& text) { commitProp (k, text); });
    };
    roll.onGhostToggle = [this] (unsigned index) { review->toggleHunkFor (trackName(), roll.ghostDiff, (int) index); };
    roll.onAuditionOn = [this] (int pitch, int velocity) {
        if (auto* e = session.edit(); e != nullptr && ! roll.readOnly)
            if (auto* t = e->getTrack (roll.track))
                t->playGuideNote (pitch, velocity, true);
    };
    roll.onAuditionOff = [this] {
        if (auto* e = session.edit())
            for (auto* t : e->getTracks())
                t->turnOffGuideNotes();
    };
    // Undo and redo replace the notes under the roll: its rows follow.
    store.hooks.rebuildRollRows = [this] {
        roll.rebuildRows();
        roll.clampViewV();
        roll.repaint();
    };
}

void RollDock::commitProp (int kind, const juce::String& text)
{
    roll.propKind = -1;
    roll.commitProp (kind, text); // the session's rule refuses it while a take waits
}

//==============================================================================
juce::String RollDock::trackName() const
{
    const auto* s = roll.song;
    return s != nullptr && roll.track >= 0 && roll.track < (int) s->tracks.size() ? s->tracks[(size_t) roll.track].name
                                                                                  : juce::String();
}

int RollDock::diffIndex() const
{
    const auto name = trackName();
    if (name.isEmpty())
        return -1;
    const auto& t = review->take();
    return diffIndexForTrackName (t.takeDiff, store.song, t.takeSong, name);
}

const TrackDiff* RollDock::ghostDiff() const
{
    if (review == nullptr)
        return nullptr;
    const auto& t = review->take();
    if (! (t.takePending || t.auditionTake))
        return nullptr;
    const int i = diffIndex();
    return i >= 0 && i < (int) t.takeDiff.tracks.size() && ! t.takeDiff.tracks[(size_t) i].dropped ? &t.takeDiff.tracks[(size_t) i] : nullptr;
}

void RollDock::opened (const juce::String& buttonText)
{
    heldByTake = false;
    roll.ghostDiff = ghostDiff();
    roll.rebuildRows();
    roll.repaint();
    refreshDrops();
    backButton.setButtonText (buttonText);
}

void RollDock::open (int track, bool force)
{
    // While a take waits, a track it keeps opens as the take has it (read
    // only): the roll shows what KEEP would make of it.
    if (! force && review != nullptr && review->take().takePending && ! review->take().auditionTake)
        if (const auto* d = review->take().takeDiff.forCurrent (track); d != nullptr && d->takeIndex >= 0)
        {
            openTakeTrack (d->takeIndex);
            return;
        }
    if (! force && session.refuse (veskdaw::EditKind::view))
        return;
    if (track < 0 || track >= (int) store.song.tracks.size())
        return;
    roll.open (store.song, track, false);
    opened ("< " + store.song.tracks[(size_t) track].name);
    const auto loop = window.loopRegion();
    const bool looped = loop.first < loop.second;
    roll.rangeStart = looped ? loop.first : -1.0;
    roll.rangeEnd = looped ? loop.second : -1.0;
    show (true);
}

void RollDock::openTakeTrack (int index)
{
    const auto& take = review->take().takeSong;
    if (index < 0 || index >= (int) take.tracks.size())
        return;
    takeCopy = veskdaw::roll::takeTrackCopy (take, index);
    roll.open (takeCopy, 0, true);
    opened ("< " + takeCopy.tracks[0].name + " (take)");
    show (true);
}

void RollDock::show (bool shown)
{
    roll.setVisible (shown);
    backButton.setVisible (shown);
    window.rollShown (shown);
    if (shown && parent.isShowing())
        roll.grabKeyboardFocus();
}

void RollDock::close()
{
    // The last roll gesture ends here (a wheel run not yet rested); a stay
    // without an edit opened none.
    roll.endGesture();
    session.endSongEdit();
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
        session.saveNow();
    // While the take is auditioned the engine plays the take: it stays as it
    // is, and edits made meanwhile reach it at the next start of playback.
    const auto& t = review->take();
    if (t.auditionTake || t.liveListen)
        session.engineStale = true;
    else
    {
        window.stopPlayback();
        session.rebuildEngine (store.song);
    }
    show (false);
    window.rebuildLanes();
}

void RollDock::place (juce::Rectangle<int> area)
{
    const auto slots = veskdaw::RollDockLayout::place (area);
    backButton.setBounds (slots.back);
    roll.setBounds (slots.roll);
}

void RollDock::refreshDrops()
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

void RollDock::refreshTakeCopy()
{
    if (! roll.readOnly || roll.song != &takeCopy || takeCopy.tracks.empty())
        return;
    if (! veskdaw::roll::followTakeTrack (takeCopy, review->take().takeSong))
        close();
}

void RollDock::followTake()
{
    if (roll.song == nullptr)
        return;
    const auto& t = review->take();
    if (t.takePending || t.auditionTake)
    {
        // The roll's notes are the song's: the one rule holds them while the take is here.
        const auto why = session.refusal (veskdaw::EditKind::view);
        if (roll.song == &store.song && ! roll.readOnly && why.isNotEmpty())
        {
            roll.readOnly = heldByTake = true;
            session.activity ("[ui] " + why);
        }
        refreshTakeCopy();
        roll.ghostDiff = ghostDiff();
        roll.rebuildRows();
        roll.repaint();
        refreshDrops();
        return;
    }
    if (heldByTake)
        roll.readOnly = heldByTake = false;
    // The take is gone: a take copy has nothing left to show.
    if (roll.readOnly && roll.isVisible())
        close();
    roll.ghostDiff = nullptr;
    roll.droppedGhosts.clear();
    roll.rebuildRows();
    roll.repaint();
}
