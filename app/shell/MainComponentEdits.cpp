// MainComponent: the arrangement's hand edits. The lanes' gestures, menus and
// keys become one song-session call each (the session owns the selection and
// the block clipboard, runs the edit and says what changed); this file turns
// pointer positions into beats and lanes, mirrors the selection into the
// lanes and paints the drag previews.

#include "MainComponent.h"

#include <arrange/TrackEdits.h>
#include <commands/Theme.h>
#include <commands/TransportText.h>
#include <engine/model/Edit.h>
#include <producer/Receipts.h>
#include <song/Chords.h>

namespace
{
using veskdaw::EditKind;
} // namespace

//==============================================================================
void MainComponent::wireEditRunner()
{
    // The song session runs every edit; the window narrates and repaints.
    auto& h = songSession.host;
    h.status = [this] (const juce::String& t) { setStatus (t); };
    h.activity = [this] (const juce::String& t) { appendActivity (t); };
    h.receipt = [this] (const juce::String& tool, const juce::StringArray& tracks, const juce::String& summary) {
        handReceipt (tool, tracks, summary);
    };
    songSession.onChanged = [this] (int changes) { songChanged (changes); };

    ruler.onSectionCommand = [this] (const juce::String& command, int index) { sectionCommand (command, index); };
    // Undo or redo in the middle of a gesture replaces the song under it:
    // the gesture ends there without saving over the restored song.
    store.hooks.afterUndoRedo = [this] { editRunner.abandon(); };
}

void MainComponent::songChanged (int changes)
{
    stirred();
    using S = veskdaw::SongSession;
    if ((changes & S::lanesRebuilt) != 0)
        rebuildLanes();
    else if ((changes & S::lanesRefreshed) != 0)
    {
        for (auto& lane : lanes)
        {
            lane->markDirty();
            lane->repaint();
        }
        syncLaneNotes();
        pushClipViews();
    }
    if ((changes & S::rulerChanged) != 0)
        syncRulerSections();
    if ((changes & S::transportChanged) != 0)
        refreshTransportLabels();
    if ((changes & S::mixChanged) != 0)
    {
        const auto& muted = updater->mutedTracks;
        const auto& soloed = updater->soloTracks;
        // The track lanes come first, in track order; a bus lane's own button already shows its flag.
        for (size_t j = 0; j < std::min (lanes.size(), store.song.tracks.size()); ++j)
        {
            lanes[j]->muteButton.setToggleState (muted.count ((int) j) > 0, juce::dontSendNotification);
            lanes[j]->soloButton.setToggleState (soloed.count ((int) j) > 0, juce::dontSendNotification);
        }
        syncGroupBars();
        mixerView.repaint();
    }
}

void MainComponent::patchEngineNow()
{
    songSession.patchEngine();
}

void MainComponent::handReceipt (const juce::String& tool, const juce::StringArray& tracks, const juce::String& summary)
{
    if (receiptsFile == juce::File())
        return;
    veskdaw::appendHandReceipt (receiptsFile, veskdaw::handReceiptLine (tool, tracks, summary, store.songName,
                                                                        juce::Time::currentTimeMillis()));
}

double MainComponent::laneSnapBeats() const
{
    return ::laneSnapBeats (gridChoice);
}

double MainComponent::parseNumeric (juce::String text, double current)
{
    // Text that is no number keeps the current value.
    return veskdaw::parseNumeric (text, current).value_or (current);
}

veskdaw::MixMarks MainComponent::mixMarks() const { return songSession.mixMarks(); }
void MainComponent::setMixMarks (const veskdaw::MixMarks& m) { songSession.setMixMarks (m); }

//==============================================================================
// Selection.

void MainComponent::editsBeforeLaneRebuild()
{
    // New lanes start with no notes or clips picked (their indices may be
    // gone) and no marquee; the picked tracks stay.
    laneSel.notes.clear();
    laneSel.clips.clear();
    marqueeActive = blockDragActive = false;
    reorderFrom = reorderSlot = -1;
}

void MainComponent::syncLaneNotes() { arrangement.showSelectedNotes (laneSel); }
void MainComponent::pushClipViews() { arrangement.showSelectedClips (laneSel); }

void MainComponent::selectTrack (int track, bool toggle)
{
    laneSel.selectTrack (track, toggle);
    arrangement.showPickedTracks (laneSel);
}

void MainComponent::announceLaneSelection()
{
    if (const auto line = laneSel.announce(); line.isNotEmpty())
        setStatus (line);
}

void MainComponent::toggleLaneNote (int track, int note)
{
    laneSel.toggleNote (store.song, track, note);
    syncLaneNotes();
    pushClipViews();
    announceLaneSelection();
}

void MainComponent::clipPick (int track, int clip, bool toggle)
{
    laneSel.clipPick (track, clip, toggle);
    syncLaneNotes();
    pushClipViews();
}

void MainComponent::selectNotesOnTrack (int track)
{
    const auto line = laneSel.selectNotesOnTrack (store.song, track);
    if (line.isEmpty())
        return;
    syncLaneNotes();
    pushClipViews();
    selectTrack (track, false);
    setStatus (line);
}

void MainComponent::selectAllTracks()
{
    const auto line = laneSel.selectAll (store.song);
    if (line.isEmpty())
        return;
    arrangement.showPickedTracks (laneSel);
    syncLaneNotes();
    pushClipViews();
    setStatus (line);
}

void MainComponent::clearLaneSelection()
{
    if (! laneSel.clearBlock())
        return;
    syncLaneNotes();
    pushClipViews();
}

void MainComponent::laneMarquee (const juce::MouseEvent& e, int phase)
{
    const auto p = e.getEventRelativeTo (this).getPosition();
    const auto before = juce::Rectangle<int> (marqueeFrom, marqueeTo);
    if (phase == 0)
    {
        marqueeFrom = p;
        marqueeActive = true;
    }
    marqueeTo = p;
    repaint (before.getUnion (juce::Rectangle<int> (marqueeFrom, marqueeTo)).expanded (3));
    if (phase == 2)
    {
        marqueeActive = false;
        applyMarquee (juce::Rectangle<int> (marqueeFrom, marqueeTo));
    }
}

void MainComponent::applyMarquee (juce::Rectangle<int> r)
{
    std::vector<veskdaw::LaneSelection::Span> spans;
    if (r.getWidth() >= 4 && r.getHeight() >= 1)
    {
        const size_t n = std::min (store.song.tracks.size(), lanes.size());
        for (size_t j = 0; j < n; ++j)
        {
            const auto& lane = *lanes[j];
            const auto b = lane.getBounds();
            if (b.isEmpty() || ! b.intersects (r))
                continue;
            spans.push_back ({ (int) j, lane.beatAtX (r.getX() - b.getX()), lane.beatAtX (r.getRight() - b.getX()) });
        }
    }
    laneSel.applyMarquee (store.song, spans);
    syncLaneNotes();
    pushClipViews();
    announceLaneSelection();
}

void MainComponent::loopSelection()
{
    const auto loop = laneSel.loopOfNotes (store.song);
    if (! loop)
        return;
    loopRange = { loop->start, loop->end };
    ruler.loopStart = loop->start;
    ruler.loopEnd = loop->end;
    loopBtn.setToggleState (true, juce::dontSendNotification);
    applyLoop();
    ruler.repaint();
    setStatus (loop->status);
}

//==============================================================================
// Block edits.

void MainComponent::laneBlockDrag (const juce::MouseEvent& e, int phase)
{
    const auto p = e.getEventRelativeTo (this).getPosition();
    if (phase == 0)
        blockDragFrom = p;
    blockDragTo = p;
    blockDragActive = phase != 2;
    repaint();
    if (phase != 2)
        return;
    double d = 0.0;
    if (! lanes.empty())
    {
        const auto& first = *lanes.front();
        d = first.beatAtX (blockDragTo.x - first.getX()) - first.beatAtX (blockDragFrom.x - first.getX());
        d = veskdaw::snapBlockDrag (d, laneSnapBeats());
    }
    auto laneAtY = [this] (int y) {
        const size_t n = std::min (store.song.tracks.size(), lanes.size());
        for (size_t j = 0; j < n; ++j)
            if (y >= lanes[j]->getY() && y < lanes[j]->getBottom())
                return (int) j;
        return -1;
    };
    const int from = laneAtY (blockDragFrom.y), to = laneAtY (blockDragTo.y);
    commitBlockMove (d, from >= 0 && to >= 0 ? to - from : 0, e.mods.isAltDown());
    repaint();
}

void MainComponent::commitBlockMove (double dBeats, int dLanes, bool clone) { songSession.moveBlock (dBeats, dLanes, clone); }
void MainComponent::blockDelete() { songSession.deleteBlock(); }
void MainComponent::blockTranspose (int semitones) { songSession.transposeBlock (semitones); }
void MainComponent::blockRepeatRight() { songSession.repeatBlockRight (laneSnapBeats()); }

void MainComponent::blockCopy()
{
    const auto text = songSession.copyBlock (loopRange.start, loopRange.end);
    if (text.isNotEmpty())
        juce::SystemClipboard::copyTextToClipboard (text);
}

void MainComponent::blockPaste()
{
    double t = -1.0;
    if (auto* e = getEdit())
        t = quarterAtTime (e->getTransport().getPosition());
    if (t < 0.0)
        t = viewStart;
    bool viewReset = false;
    songSession.pasteBlock (juce::SystemClipboard::getTextFromClipboard(), t, laneSnapBeats(), viewReset);
    if (viewReset)
    {
        viewStart = 0.0;
        pxPerBeat = 0.0;
        applyViewport();
    }
}

//==============================================================================
// Lane edits.

void MainComponent::toggleCell (int track, double beat) { songSession.toggleCell (track, beat); }
void MainComponent::editClip (int track, int clip, int kind, double value) { songSession.editClip (track, clip, kind, value); }

void MainComponent::editClipsGroup (int track, std::vector<int> clips, double deltaBeats, bool clone)
{
    songSession.editClips (track, clips, deltaBeats, clone);
}

void MainComponent::autoEdit (int track, TrackLane* lane, int automationLane, int point, double beat, double value, int mode)
{
    const auto m = (veskdaw::AutoMode) juce::jlimit (0, 3, mode);
    songSession.autoEdit (track, automationLane, point, beat, value, m);
    if (lane != nullptr && m == veskdaw::AutoMode::move)
    {
        lane->markDirty();
        lane->repaint();
    }
}

//==============================================================================
// Track structure.

void MainComponent::laneReorder (const juce::MouseEvent& e, int phase)
{
    // A reorder drag does nothing while the one rule refuses structure edits.
    if (! songSession.mayEdit (EditKind::structure))
        return;
    int from = -1;
    for (size_t j = 0; j < std::min (lanes.size(), store.song.tracks.size()); ++j)
        if (e.eventComponent == lanes[j].get())
            from = (int) j;
    if (from < 0)
        return;
    std::vector<std::pair<int, int>> rows;
    for (size_t j = 0; j < std::min (lanes.size(), store.song.tracks.size()); ++j)
        rows.push_back (lanes[j]->isVisible() ? std::make_pair (lanes[j]->getY(), lanes[j]->getHeight()) : std::make_pair (-1, 0));
    const int slot = veskdaw::reorderSlot (rows, e.getEventRelativeTo (this).getPosition().y);
    if (phase != 2)
    {
        reorderFrom = from;
        reorderSlot = slot;
        repaint();
        return;
    }
    reorderFrom = reorderSlot = -1;
    repaint();
    moveTrack (from, slot, true);
}

// The diagnostic mode's own moves (no undo step, no save) pass withUndo false.
void MainComponent::moveTrack (int from, int to, bool withUndo) { songSession.moveTrack (from, to, withUndo); }
void MainComponent::deleteTrack (int index) { songSession.deleteTrack (index); }

void MainComponent::duplicateTrack (int index)
{
    if (songSession.duplicateTrack (index))
        selectTrack (index + 1, false);
}

void MainComponent::deleteBus (int busIndex) { songSession.deleteBus (busIndex); }

bool MainComponent::assignSourceToTrack (int index, const juce::String& railSection, const juce::String& itemId)
{
    return songSession.assignSource (index, railSection, itemId);
}

void MainComponent::addTrackWithSource (const juce::String& railSection, const juce::String& itemId, double beat)
{
    if (songSession.addTrackWithSource (railSection, itemId, beat))
        selectTrack ((int) store.song.tracks.size() - 1, false);
}

//==============================================================================
// Time line.

void MainComponent::sectionCommand (const juce::String& command, int index) { songSession.sectionCommand (command, index); }

void MainComponent::insertBars (double atBeat, double lenBeats, double sourceBeat, const juce::String& newSectionName)
{
    songSession.insertBars (atBeat, lenBeats, sourceBeat, newSectionName);
}

void MainComponent::deleteBars (double atBeat, double lenBeats) { songSession.deleteBars (atBeat, lenBeats); }

void MainComponent::syncRulerSections()
{
    const auto& s = store.song;
    ruler.sections = s.sections;
    ruler.tempoPoints = s.tempoMap;
    ruler.meterPoints = s.meterMap;
    // The song's own chords move with its time edits; a song without them
    // keeps the vote's runs.
    auto own = chordRuns (s);
    if (! own.empty())
    {
        ruler.chordRuns.clear();
        for (auto& c : own)
            ruler.chordRuns.emplace_back (c.beat, c.symbol);
    }
    ruler.totalBeats = viewTotalBeats (s, takeView());
    ruler.repaint();
}

//==============================================================================
// The lanes' callbacks.

void MainComponent::wireLaneEdits (TrackLane& lane, const LaneSpec& spec)
{
    lane.gridBeats = juce::jmax (0.25, laneSnapBeats()); // SLIP: quarter beats
    lane.onMarquee = [this] (const juce::MouseEvent& e, int phase) { laneMarquee (e, phase); };
    if (spec.kind == LaneKind::bus && ! spec.readOnly)
    {
        const int bus = spec.busIndex;
        lane.onDelete = [this, bus] { deleteBus (bus); };
        lane.onOpenRack = [this, bus] { openRack ({ veskdaw::rack::Kind::bus, bus }); };
        return;
    }
    if (spec.kind != LaneKind::track || spec.readOnly)
        return;
    const int t = spec.trackIndex;
    TrackLane* self = &lane;
    lane.setSelected (laneSel.lit (t));
    lane.onSelect = [this, t] (bool toggle) { selectTrack (t, toggle); };
    lane.onNoteToggle = [this, t] (int n) { toggleLaneNote (t, n); };
    lane.onClipPick = [this, t] (int c, bool toggle) { clipPick (t, c, toggle); };
    lane.onSelectAllNotes = [this, t] { selectNotesOnTrack (t); };
    lane.onBlockDrag = [this] (const juce::MouseEvent& e, int phase) { laneBlockDrag (e, phase); };
    lane.onClipEdit = [this, t] (int c, int kind, double v) { editClip (t, c, kind, v); };
    lane.onClipsEdit = [this, t] (std::vector<int> c, double d, bool clone) { editClipsGroup (t, std::move (c), d, clone); };
    lane.onStepToggle = [this, t] (double beat) { toggleCell (t, beat); };
    lane.onAutoEdit = [this, t, self] (int l, int p, double b, double v, int mode) { autoEdit (t, self, l, p, b, v, mode); };
    lane.onClipDragPreview = [this, self] (double d) {
        for (auto& other : lanes)
            if (other.get() != self && ! other->selectedClips.empty())
            {
                other->clipDragBeats = d;
                other->repaint();
            }
    };
    lane.onReorder = [this] (const juce::MouseEvent& e, int phase) { laneReorder (e, phase); };
    lane.onDelete = [this, t] { deleteTrack (t); };
    lane.onOpenRack = [this, t] { openRack ({ veskdaw::rack::Kind::track, t }); };
    lane.onShowHistory = [this, t] {
        if (t >= 0 && t < (int) store.song.tracks.size())
            openHistoryForLane (store.song.tracks[(size_t) t].name);
    };
    lane.onDuplicate = [this, t] { duplicateTrack (t); };
    lane.onMove = [this, t] (int d) { moveTrack (t, d < 0 ? t - 1 : t + 2, true); };
    lane.onRename = [this, t] (const juce::String& name) {
        if (! renameTrack (t, name))
            rebuildLanes(); // the label shows the stored name again
    };
    lane.onColour = [this, t] (const juce::String& colour) { songSession.setTrackColour (t, colour); };
    lane.onClearRegion = [this, t] { songSession.clearRegion (t, loopRange.start, loopRange.end); };
    lane.onDuplicateRegion = [this, t] { songSession.duplicateRegion (t, loopRange.start, loopRange.end); };
    lane.onRailDrop = [this, t] (const juce::String& section, const juce::String& id, double beat) {
        railDropOnTrack (t, section, id, beat);
    };
    lane.blockMenu = [this] {
        juce::PopupMenu m;
        const bool any = ! laneSel.blockEmpty();
        m.addItem ("Copy (ctrl+C)", any, false, [this] { blockCopy(); });
        m.addItem ("Cut (ctrl+X)", any, false, [this] {
            blockCopy();
            blockDelete();
        });
        m.addItem ("Paste at playhead (ctrl+V)", ! blockClip.empty(), false, [this] { blockPaste(); });
        m.addItem ("Duplicate right (ctrl+D)", ! laneSel.notes.empty(), false, [this] { blockRepeatRight(); });
        for (int st : { 1, -1, 12, -12 })
            m.addItem ("Transpose " + juce::String (st > 0 ? "+" : "") + juce::String (st) + " st", ! laneSel.notes.empty(),
                       false, [this, st] { blockTranspose (st); });
        m.addItem ("Delete (del)", any, false, [this] { blockDelete(); });
        return m;
    };
}

//==============================================================================
// Keys.

bool MainComponent::editKeyPressed (const juce::KeyPress& press)
{
    const auto mods = press.getModifiers();
    if (press == juce::KeyPress::escapeKey && ! laneSel.notes.empty())
    {
        clearLaneSelection();
        return true;
    }
    const bool cmd = mods.isCtrlDown() || mods.isCommandDown();
    if (cmd && ! mods.isShiftDown() && juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) press.getKeyCode()) == 'A'
        && ! promptBox.getEditor().hasKeyboardFocus (true))
    {
        selectAllTracks();
        return true;
    }
    return false;
}

//==============================================================================
// Drag previews over the lanes.

void MainComponent::paintEditOverlays (juce::Graphics& g)
{
    if (marqueeActive)
    {
        const auto r = juce::Rectangle<int> (marqueeFrom, marqueeTo).toFloat();
        g.setColour (theme::accent.withAlpha (0.10f));
        g.fillRect (r);
        g.setColour (theme::accent.withAlpha (0.85f));
        g.drawRect (r, 1.0f);
    }
    if (blockDragActive)
    {
        g.setColour (theme::accent.withAlpha (0.7f));
        g.drawArrow (juce::Line<float> (blockDragFrom.toFloat(), blockDragTo.toFloat()), 1.5f, 8.0f, 8.0f);
    }
    if (reorderFrom >= 0 && reorderSlot >= 0 && ! lanes.empty())
    {
        const size_t n = std::min (lanes.size(), store.song.tracks.size());
        if (n > 0)
        {
            const int y = reorderSlot < (int) n ? lanes[(size_t) reorderSlot]->getY() : lanes[n - 1]->getBottom();
            g.setColour (theme::accent);
            g.fillRect (lanes.front()->getX(), y - 1, lanes.front()->getWidth(), 3);
        }
    }
}
