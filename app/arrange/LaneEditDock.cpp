/*
 * Turns gestures, commands and lane callbacks into selection changes and song edits. wireRuler,
 * wireLane and bindCommands attach the handlers; these update the selection shared with the
 * session or call the edit target, and the view is then told what to highlight. Drags are tracked
 * in window coordinates, because they cross lanes, and paintOverlays draws their state. In the
 * drag handlers phase 0 starts a gesture, 2 ends it, and other values continue it. Lane callbacks
 * capture track indices, so lanes must be wired again when the order of tracks changes.
 */
#include "LaneEditDock.h"

#include "edits/BlockEdits.h"
#include "edits/SongChange.h"
#include "edits/TrackEdits.h"

#include <commands/look/Theme.h>
#include <session/SongSession.h>

// Everything is held by reference, and sel is the session's own selection rather than a copy, so
// all of these must outlive the dock.
LaneEditDock::LaneEditDock (juce::Component& w, ArrangementView& v, veskdaw::SongSession& s, veskdaw::LaneEditTarget& e,
                            Window& h)
    : window (w), view (v), session (s), sel (s.selection), edits (e), win (h)
{
}

juce::String LaneEditDock::takeOnlyRefusal (bool takePending)
{
    return takePending ? "this layer arrives with the take - KEEP to make it real"
                       : "the agent is still composing this layer - it lands with the proposal";
}

size_t LaneEditDock::trackLanes() const
{
    // The view can hold more lanes than the song has tracks, or fewer. The smaller count keeps an
    // index valid in both lists.
    return std::min (view.lanes.size(), view.liveSong().tracks.size());
}

//==============================================================================
// Selection.

void LaneEditDock::beforeLaneRebuild()
{
    // Notes and clips are selected by index and drags refer to lane positions, none of which need
    // hold after a rebuild. The selected tracks are left alone here.
    sel.notes.clear();
    sel.clips.clear();
    marqueeActive = blockDragActive = false;
    reorderFrom = reorderSlot = -1;
}

void LaneEditDock::showSelection()
{
    view.showSelectedNotes (sel.notes);
    view.showSelectedClips (sel);
}

void LaneEditDock::songChanged (int changes)
{
    using C = veskdaw::SongChange;
    // Refreshed lanes need their highlights set again. When the lanes were rebuilt as well,
    // nothing is done here.
    if ((changes & C::lanesRefreshed) != 0 && (changes & C::lanesRebuilt) == 0)
        showSelection();
}

void LaneEditDock::announce()
{
    if (const auto line = sel.announce(); line.isNotEmpty())
        session.status (line);
}

void LaneEditDock::selectTrack (int track, bool toggle)
{
    sel.selectTrack (track, toggle);
    view.showPickedTracks (sel);
}

void LaneEditDock::toggleNote (int track, int note)
{
    sel.toggleNote (view.liveSong(), track, note);
    showSelection();
    announce();
}

void LaneEditDock::clipPick (int track, int clip, bool toggle)
{
    sel.clipPick (track, clip, toggle);
    showSelection();
}

void LaneEditDock::selectNotesOnTrack (int track)
{
    const auto line = sel.selectNotesOnTrack (view.liveSong(), track);
    // An empty line means there is nothing to show, so the picked track and the status stay as
    // they were.
    if (line.isEmpty())
        return;
    showSelection();
    selectTrack (track, false);
    session.status (line);
}

void LaneEditDock::selectAll()
{
    const auto line = sel.selectAll (view.liveSong());
    if (line.isEmpty())
        return;
    view.showPickedTracks (sel);
    showSelection();
    session.status (line);
}

void LaneEditDock::clearBlock()
{
    if (sel.clearBlock())
        showSelection();
}

void LaneEditDock::stageMarquee (juce::Rectangle<int> r)
{
    marqueeFrom = r.getTopLeft();
    marqueeTo = r.getBottomRight();
    // Left on after the selection is applied, so the rectangle stays drawn, unlike a mouse
    // marquee, which ends at phase 2.
    marqueeActive = true;
    applyMarquee (r);
    window.repaint();
}

void LaneEditDock::applyMarquee (juce::Rectangle<int> r)
{
    std::vector<veskdaw::LaneSelection::Span> spans;
    // A rectangle under 4 px wide is treated as covering nothing. The selection is still given the
    // empty list of spans, so it hears of such a marquee too.
    if (r.getWidth() >= 4 && r.getHeight() >= 1)
    {
        for (size_t j = 0; j < trackLanes(); ++j)
        {
            const auto& lane = *view.lanes[j];
            const auto b = lane.getBounds();
            if (b.isEmpty() || ! b.intersects (r))
                continue;
            // beatAtX counts from the lane's own left edge. For a lane at x = 100, a rectangle
            // from 140 to 300 is asked for at 40 and 200.
            spans.push_back ({ (int) j, lane.beatAtX (r.getX() - b.getX()), lane.beatAtX (r.getRight() - b.getX()) });
        }
    }
    sel.applyMarquee (view.liveSong(), spans);
    showSelection();
    announce();
}

void LaneEditDock::loopSelection()
{
    const auto region = sel.loopOfNotes (view.liveSong());
    if (! region)
        return;
    // Setting the ruler's fields directly does not go through onLoopChanged, so the window is told
    // separately.
    view.ruler.loopStart = region->start;
    view.ruler.loopEnd = region->end;
    win.setLoop (region->start, region->end);
    view.ruler.repaint();
    session.status (region->status);
}

std::optional<juce::Point<int>> LaneEditDock::selectionAnchor() const
{
    const auto& s = view.liveSong();
    for (const auto& [track, notes] : sel.notes)
    {
        // Skips entries whose track no longer has both a lane and a song track; the first usable
        // entry gives the anchor.
        if (track < 0 || track >= (int) view.lanes.size() || track >= (int) s.tracks.size() || notes.empty())
            continue;
        const auto& lane = *view.lanes[(size_t) track];
        const auto& trackNotes = s.tracks[(size_t) track].notes;
        // -1 stands for no note found yet. Starts of 6, 2.5 and 4 leave 2.5, and indices past the
        // end of the track's notes are passed over.
        double first = -1.0;
        for (auto i : notes)
            if (i < trackNotes.size())
                first = first < 0.0 ? trackNotes[i].start : juce::jmin (first, trackNotes[i].start);
        // If none of the selected indices is valid, the anchor falls back to the left edge of the
        // lane's content.
        const int x = first >= 0.0 ? (int) lane.geometry().xOfBeat (first) : lane.geometry().contentX();
        return lane.getBounds().getTopLeft().translated (x, lane.getHeight() / 2);
    }
    return std::nullopt;
}

//==============================================================================
// The block.

void LaneEditDock::copyBlock()
{
    const auto [start, end] = loop();
    const auto text = edits.copyBlock (start, end);
    // Nothing copied leaves the clipboard's earlier text in place.
    if (text.isNotEmpty())
        juce::SystemClipboard::copyTextToClipboard (text);
}

void LaneEditDock::pasteBlock()
{
    // -1 is the value handed in for when there is no playhead beat; the paste then goes to the
    // left edge of the view.
    double beat = session.playheadBeat (-1.0);
    if (beat < 0.0)
        beat = view.viewStart;
    // The edit reports through this flag that the view should return to the start. Position and
    // zoom are both cleared before applyViewport runs, so it works with the new values.
    bool viewReset = false;
    edits.pasteBlock (juce::SystemClipboard::getTextFromClipboard(), beat, snap(), viewReset);
    if (viewReset)
    {
        view.viewStart = 0.0;
        view.pxPerBeat = 0.0;
        view.applyViewport();
    }
}

void LaneEditDock::repeatBlockRight()
{
    edits.repeatBlockRight (snap());
}

void LaneEditDock::bindCommands (veskdaw::CommandTable& c)
{
    // A nudge is one grid step, a quarter beat at the least (SLIP included).
    auto nudge = [this] (int direction) { edits.moveBlock (direction * juce::jmax (0.25, snap()), 0, false); };
    c.bind ("block.delete", [this] { edits.deleteBlock(); });
    c.bind ("block.delete2", [this] { edits.deleteBlock(); });
    c.bind ("block.nudgeLeft", [nudge] { nudge (-1); });
    c.bind ("block.nudgeRight", [nudge] { nudge (1); });
    c.bind ("block.repeat", [this] { repeatBlockRight(); });
    c.bind ("block.duplicate", [this] { repeatBlockRight(); });
    c.bind ("block.copy", [this] { copyBlock(); });
    c.bind ("block.cut", [this] {
        if (! sel.blockEmpty())
        {
            // The copy has to come first, since deleting takes away the notes it reads.
            copyBlock();
            edits.deleteBlock();
        }
    });
    c.bind ("block.paste", [this] { pasteBlock(); });
    c.bind ("block.transposeUp", [this] { edits.transposeBlock (1); });
    c.bind ("block.transposeDown", [this] { edits.transposeBlock (-1); });
    c.bind ("block.transposeUpOct", [this] { edits.transposeBlock (12); });
    c.bind ("block.transposeDownOct", [this] { edits.transposeBlock (-12); });
    c.bind ("track.selectNotes", [this] { selectNotesOnTrack (sel.primary); });
    c.bind ("transport.loopSelection", [this] { loopSelection(); });
    // The Edit menu's loop-region verbs on a track (the argument, else the
    // selection's primary track); a track without a lane is left alone.
    auto regionVerb = [this] (const juce::var& arg, bool duplicate) {
        // Numbers of type double are accepted and cut to whole ones, so 2.0 means track 2. Other
        // arguments, or none, fall back to the primary track.
        const int t = (arg.isInt() || arg.isInt64() || arg.isDouble()) ? (int) arg : sel.primary;
        // The negative test comes first, because -1 cast to size_t would become a huge index.
        if (t < 0 || (size_t) t >= trackLanes())
            return;
        const auto [start, end] = loop();
        if (duplicate)
            edits.duplicateRegion (t, start, end);
        else
            edits.clearRegion (t, start, end);
    };
    c.bindArg ("edit.duplicateLoopRegion", [regionVerb] (const juce::var& arg) { regionVerb (arg, true); });
    c.bindArg ("edit.clearLoopRegion", [regionVerb] (const juce::var& arg) { regionVerb (arg, false); });
    c.bind ("block.clearSelection", [this] { clearBlock(); });
    c.bind ("block.selectAll", [this] { selectAll(); });
}

void LaneEditDock::duplicateTrack (int index)
{
    // The copy sits directly below its source, hence index + 1. A refused edit leaves the
    // selection alone.
    if (edits.duplicateTrack (index))
        selectTrack (index + 1, false);
}

//==============================================================================
// Gestures.

void LaneEditDock::marquee (const juce::MouseEvent& e, int phase)
{
    const auto p = e.getEventRelativeTo (&window).getPosition();
    // Taken before the corners change, so the repaint covers both the old rectangle and the new
    // one. The extra 3 px take in the outline.
    const auto before = juce::Rectangle<int> (marqueeFrom, marqueeTo);
    if (phase == 0)
    {
        marqueeFrom = p;
        marqueeActive = true;
    }
    marqueeTo = p;
    window.repaint (before.getUnion (juce::Rectangle<int> (marqueeFrom, marqueeTo)).expanded (3));
    if (phase == 2)
    {
        marqueeActive = false;
        // Building the rectangle from two opposite corners puts them in order, so dragging up or
        // to the left works as well.
        applyMarquee (juce::Rectangle<int> (marqueeFrom, marqueeTo));
    }
}

void LaneEditDock::blockDrag (const juce::MouseEvent& e, int phase)
{
    const auto p = e.getEventRelativeTo (&window).getPosition();
    if (phase == 0)
        blockDragFrom = p;
    blockDragTo = p;
    // The arrow shows until the release; the song is changed only in phase 2, by the single
    // moveBlock call below.
    blockDragActive = phase != 2;
    window.repaint();
    if (phase != 2)
        return;
    double d = 0.0;
    if (! view.lanes.empty())
    {
        const auto& first = *view.lanes.front();
        // The distance is the difference of two beats on the first lane, so that lane's own offset
        // cancels out. Without lanes it stays 0.
        d = first.beatAtX (blockDragTo.x - first.getX()) - first.beatAtX (blockDragFrom.x - first.getX());
        d = veskdaw::snapBlockDrag (d, snap());
    }
    auto laneAtY = [this] (int y) {
        // The top edge is included and the bottom one is not, so a point on the border of two
        // touching lanes belongs to the lower one.
        for (size_t j = 0; j < trackLanes(); ++j)
            if (y >= view.lanes[j]->getY() && y < view.lanes[j]->getBottom())
                return (int) j;
        return -1;
    };
    const int from = laneAtY (blockDragFrom.y), to = laneAtY (blockDragTo.y);
    // A drag from lane 1 to lane 3 moves the block by 2 tracks. If either end misses the track
    // lanes, the block moves in time only.
    edits.moveBlock (d, from >= 0 && to >= 0 ? to - from : 0, e.mods.isAltDown());
    window.repaint();
}

void LaneEditDock::reorder (const juce::MouseEvent& e, int phase)
{
    // A reorder drag does nothing while the one rule refuses structure edits.
    if (! edits.mayRestructure())
        return;
    int from = -1;
    std::vector<std::pair<int, int>> rows;
    for (size_t j = 0; j < trackLanes(); ++j)
    {
        const auto& lane = *view.lanes[j];
        // The dragged lane is known by the component that sent the event, not by the pointer's
        // height, which may already be over another lane.
        if (e.eventComponent == &lane)
            from = (int) j;
        // Hidden lanes still get a row, of no height, so that a row's position in the list remains
        // its track index.
        rows.push_back (lane.isVisible() ? std::make_pair (lane.getY(), lane.getHeight()) : std::make_pair (-1, 0));
    }
    if (from < 0)
        return;
    const int slot = veskdaw::reorderSlot (rows, e.getEventRelativeTo (&window).getPosition().y);
    if (phase != 2)
    {
        reorderFrom = from;
        reorderSlot = slot;
        window.repaint();
        return;
    }
    // The marker is cleared before the move, so it does not linger over the new order whether or
    // not the edit is taken.
    reorderFrom = reorderSlot = -1;
    window.repaint();
    edits.moveTrack (from, slot, true);
}

void LaneEditDock::paintOverlays (juce::Graphics& g) const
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
    const size_t n = trackLanes();
    // n must be above 0, or n - 1 below would wrap around to a huge index.
    if (reorderFrom >= 0 && reorderSlot >= 0 && n > 0)
    {
        const auto& lanes = view.lanes;
        // A slot is a gap between lanes. With 3 lanes, slots 0 to 2 lie at the lanes' top edges
        // and slot 3 at the bottom of the last one.
        const int y = reorderSlot < (int) n ? lanes[(size_t) reorderSlot]->getY() : lanes[n - 1]->getBottom();
        g.setColour (theme::accent);
        g.fillRect (lanes.front()->getX(), y - 1, lanes.front()->getWidth(), 3);
    }
}

//==============================================================================
// The ruler's and the lanes' callbacks.

void LaneEditDock::wireRuler()
{
    auto& ruler = view.ruler;
    ruler.onLoopChanged = [this] (double start, double end) { win.setLoop (start, end); };
    ruler.onSectionClicked = [this] (double beat) { session.seek (beat); };
    ruler.onSectionCommand = [this] (const juce::String& command, int index) { edits.sectionCommand (command, index); };
    // The ruler's handlers send its own edited lists to the edit target. When an edit is not
    // taken, the lanes are rebuilt, so that the display does not keep a change the song lacks.
    auto mapEdited = [this] (bool taken) {
        if (! taken)
            win.rebuildLanes();
    };
    ruler.onSectionsChanged = [this, mapEdited, &ruler] { mapEdited (edits.setSections (ruler.sections)); };
    ruler.onTempoChanged = [this, mapEdited, &ruler] { mapEdited (edits.setTempoMap (ruler.tempoPoints, ruler.bpm)); };
    ruler.onMeterChanged = [this, mapEdited, &ruler] { mapEdited (edits.setMeterMap (ruler.meterPoints)); };
}

void LaneEditDock::wireLane (TrackLane& lane, const LaneSpec& spec)
{
    lane.gridBeats = juce::jmax (0.25, snap()); // SLIP: quarter beats
    lane.onMarquee = [this] (const juce::MouseEvent& e, int phase) { marquee (e, phase); };
    // An editable bus lane gets only these two actions besides the grid and marquee set above.
    if (spec.kind == LaneKind::bus && ! spec.readOnly)
    {
        const int bus = spec.busIndex;
        lane.onDelete = [this, bus] { edits.deleteBus (bus); };
        lane.onOpenRack = [this, bus] { win.openBusRack (bus); };
        return;
    }
    if (spec.kind == LaneKind::takeOnly)
    {
        // A layer that exists only in the take: every edit says why it waits,
        // and a right-click says so in place of a menu of refusals.
        lane.offersMenu = false;
        // The pending state is read at the moment of each refusal, so the message changes once the
        // take has finished streaming, without wiring the lane again.
        auto refuse = [this] { session.status (takeOnlyRefusal (view.takeView().pending)); };
        lane.onDelete = lane.onDuplicateRegion = lane.onClearRegion = lane.onShowHistory = lane.onOpenRack
            = lane.onDuplicate = lane.onSelectAllNotes = refuse;
        lane.onMove = lane.onOpenFace = [refuse] (int) { refuse(); };
        lane.onSelect = [refuse] (bool) { refuse(); };
        lane.onRename = [refuse] (const juce::String&) { refuse(); };
        lane.onRailDrop = [refuse] (const juce::String&, const juce::String&, double) { refuse(); };
        lane.onStepToggle = [refuse] (double) { refuse(); };
        lane.onMute = lane.onSolo = [refuse] (bool) { refuse(); };
        lane.onVolume = lane.onPan = [refuse] (double) { refuse(); };
        return;
    }
    // Read-only lanes, buses among them, stop here and keep just the grid and the marquee.
    if (spec.kind != LaneKind::track || spec.readOnly)
        return;
    const int t = spec.trackIndex;
    // The callbacks holding this pointer are stored in the lane itself, so they do not outlive it.
    TrackLane* self = &lane;
    lane.setSelected (sel.lit (t));
    lane.onSelect = [this, t] (bool toggle) { selectTrack (t, toggle); };
    lane.onNoteToggle = [this, t] (int n) { toggleNote (t, n); };
    lane.onClipPick = [this, t] (int c, bool toggle) { clipPick (t, c, toggle); };
    lane.onSelectAllNotes = [this, t] { selectNotesOnTrack (t); };
    lane.onBlockDrag = [this] (const juce::MouseEvent& e, int phase) { blockDrag (e, phase); };
    lane.onClipEdit = [this, t] (int c, int kind, double v) { edits.editClip (t, c, kind, v); };
    lane.onClipsEdit = [this, t] (std::vector<int> c, double d, bool clone) { edits.editClips (t, c, d, clone); };
    lane.onStepToggle = [this, t] (double beat) { edits.toggleCell (t, beat); };
    lane.onAutoEdit = [this, t, self] (int l, int p, double b, double v, int mode) {
        // The clamp keeps the number within 0 to 3 before it is cast to the enum.
        const auto m = (veskdaw::AutoMode) juce::jlimit (0, 3, mode);
        edits.autoEdit (t, l, p, b, v, m);
        if (m == veskdaw::AutoMode::move)
        {
            self->markDirty();
            self->repaint();
        }
    };
    lane.onClipDragPreview = [this, self] (double d) {
        // Other lanes with selected clips follow the drag, so a selection across tracks moves as
        // one. The dragged lane is left out, and this changes only what is drawn, not the song.
        for (auto& other : view.lanes)
            if (other.get() != self && ! other->selectedClips.empty())
            {
                other->clipDragBeats = d;
                other->repaint();
            }
    };
    lane.onReorder = [this] (const juce::MouseEvent& e, int phase) { reorder (e, phase); };
    lane.onDelete = [this, t] { edits.deleteTrack (t); };
    lane.onOpenRack = [this, t] { win.openTrackRack (t); };
    lane.onShowHistory = [this, t] {
        // Checked at the time of the call, since the song may have lost tracks after the lane was
        // wired. The history is looked up by name, not by index.
        if (t >= 0 && t < (int) view.liveSong().tracks.size())
            win.showHistory (view.liveSong().tracks[(size_t) t].name);
    };
    lane.onDuplicate = [this, t] { duplicateTrack (t); };
    // moveTrack takes a gap, not a track index. Moving track 2 down needs gap 4, below track 3,
    // because gap 3 is just under track 2 itself; moving it up needs gap 1.
    lane.onMove = [this, t] (int d) { edits.moveTrack (t, d < 0 ? t - 1 : t + 2, true); };
    lane.onRename = [this, t] (const juce::String& name) {
        if (! win.renameTrack (t, name))
            win.rebuildLanes(); // the label shows the stored name again
    };
    lane.onColour = [this, t] (const juce::String& colour) { edits.setTrackColour (t, colour); };
    lane.onClearRegion = [this, t] {
        // The loop is read when the command runs, so a later change of the loop counts without
        // wiring the lane again.
        const auto [start, end] = loop();
        edits.clearRegion (t, start, end);
    };
    lane.onDuplicateRegion = [this, t] {
        const auto [start, end] = loop();
        edits.duplicateRegion (t, start, end);
    };
    lane.onRailDrop = [this, t] (const juce::String& section, const juce::String& id, double beat) {
        win.railDrop (t, section, id, beat);
    };
}
