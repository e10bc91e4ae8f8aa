// PianoRollEditor: mouse, wheel and keys, and the editing steps they run.
// A gesture lives from mouse down to mouse up: drags apply against the
// copies taken at mouse down (never cumulatively), each step handed to the
// owner, and the owner's follow-up comes once at mouse up. A key, a paste or
// an operation is one edit of a copy of the notes, handed over whole.

#include "PianoRollEditor.h"

#include <algorithm>
#include <cmath>

using veskdaw::SongNote;
namespace roll = veskdaw::roll;

namespace
{
// Packs name and value pairs into one object for onOperation. The returned var holds a counted
// reference to the DynamicObject, so the raw new needs no matching delete.
juce::var args (std::initializer_list<std::pair<const char*, juce::var>> items)
{
    auto* o = new juce::DynamicObject();
    for (const auto& [k, v] : items)
        o->setProperty (k, v);
    return juce::var (o);
}

// Track `track`'s notes in the song the owner hands over, null when it is gone.
std::vector<SongNote>* trackNotes (veskdaw::Song& s, int track)
{
    // The index is checked against the song handed over, not the one the roll last showed, because
    // the edit runs on the owner's copy of the track list.
    return track >= 0 && track < (int) s.tracks.size() ? &s.tracks[(size_t) track].notes : nullptr;
}

// Erasing moves the later notes down by one index, so a caller has to drop or rebuild selection
// and focusNote afterwards: both hold plain indices.
void eraseNote (std::vector<SongNote>& list, int index)
{
    if (index >= 0 && index < (int) list.size())
        list.erase (list.begin() + index);
}

// Compares exactly, in order, and differs when the lengths differ. No tolerance is needed, because
// notes an edit left alone are bit for bit copies of the originals.
bool sameNotes (const std::vector<SongNote>& a, const std::vector<SongNote>& b)
{
    return std::equal (a.begin(), a.end(), b.begin(), b.end(), [] (const SongNote& x, const SongNote& y) {
        return x.start == y.start && x.len == y.len && x.pitch == y.pitch && x.vel == y.vel && x.chance == y.chance;
    });
}
} // namespace

bool PianoRollEditor::editNotes (const std::function<bool (NoteDraft&)>& change)
{
    // The pointer leads into the shown song, so it is used for the copy and the comparison only.
    // Once the owner has changed the song, notes() must be asked again.
    const auto* list = notes();
    if (list == nullptr || readOnly)
        return false;
    NoteDraft draft { *list, selection, focusNote };
    if (! change (draft))
        return false;
    // A change of selection or focus alone skips the owner. It therefore needs no owner, makes no
    // song edit and leaves an open gesture open.
    if (! sameNotes (draft.notes, *list))
    {
        if (owner == nullptr)
            return false;
        // The owner ends a gesture still open before an edit: so does the roll.
        endGesture();
        const int t = track;
        // Only the draft's notes are moved out here; its selection and focus stay intact for the
        // lines below. The track number is captured as a value, so the edit keeps its target
        // whatever happens to the member meanwhile.
        const bool changed = owner->editSong (veskdaw::EditKind::view, [&draft, t] (veskdaw::Song& s) {
            auto* target = trackNotes (s, t);
            if (target == nullptr)
                return false;
            *target = std::move (draft.notes);
            return true;
        });
        // On refusal the draft is dropped whole. The roll's selection and focus were not touched
        // yet, so they still match the unchanged notes.
        if (! changed)
            return false;
    }
    selection = std::move (draft.selection);
    focusNote = draft.focus;
    return true;
}

// Unlike editNotes this works directly on the owner's notes, without a copy. Callers gather new
// selections in locals and adopt them after a true result, since after a false one the indices
// could point at notes that were not added.
bool PianoRollEditor::stepNotes (const std::function<void (std::vector<SongNote>&)>& change)
{
    if (owner == nullptr || song == nullptr || readOnly || gestureRefused)
        return false;
    const int t = track;
    const bool ran = owner->editSongStep (
        veskdaw::EditKind::view,
        [&change, t] (veskdaw::Song& s) {
            auto* list = trackNotes (s, t);
            if (list == nullptr)
                return false;
            change (*list);
            return true;
        },
        ! gestureStepped);
    // The refusal is latched, so the remaining mouse events or notches of this gesture return
    // early instead of asking the owner again. endGesture() clears the latch.
    if (! ran)
    {
        gestureRefused = true;
        return false;
    }
    // From now on the last argument above is false: later steps continue the gesture instead of
    // opening one.
    gestureStepped = true;
    return true;
}

void PianoRollEditor::endGesture()
{
    // The flags are cleared before the owner is called, so a call back into the roll during
    // endSongEdit finds no gesture open. A gesture that was refused or made no step ends without
    // telling the owner.
    const bool stepped = gestureStepped;
    gestureStepped = gestureRefused = wheelGesture = false;
    if (stepped && owner != nullptr)
        owner->endSongEdit();
}

void PianoRollEditor::repaintKeyboard()
{
    repaint (0, 0, geometry().keyboardWidth(), getHeight());
}

// Velocity comes in as 0 to 1 and goes out as 1 to 127: 0.8 gives 101.6, rounded to 102. The lower
// limit is 1 because a MIDI note-on with velocity 0 means note off. auditionPitch stays set until
// mouseUp() stops the sound.
void PianoRollEditor::auditionOn (int pitch, double v)
{
    if (pitch < 0 || pitch > 127 || readOnly)
        return;
    auditionPitch = pitch;
    if (onAuditionOn)
        onAuditionOn (pitch, juce::jlimit (1, 127, (int) std::round (v * 127.0)));
    repaintKeyboard();
}

//==============================================================================
void PianoRollEditor::mouseDown (const juce::MouseEvent& e)
{
    // The areas are tested from the outside in: pitch band, keyboard, chips, velocity lane, notes,
    // empty grid. The order decides who gets a click where areas overlap, so a chip lying over a
    // note wins.
    auto* list = notes();
    if (list == nullptr || rows.empty())
        return;
    const auto p = e.getPosition();
    const auto mods = e.mods;
    const bool popup = mods.isPopupMenu();
    const bool command = mods.isCommandDown();
    const auto g = geometry();
    const auto grid = g.gridArea();
    const bool normal = g.layout == roll::Layout::normal;
    // Closes a wheel gesture that has not rested yet, and clears an old refusal, so the steps of
    // this press form their own gesture.
    endGesture();

    if (normal && g.pitchNavBand().contains (p) && ! popup)
    {
        dragKind = 7;
        hasSavedView = false;
        dragPitchNav (e);
        repaint();
        return;
    }
    // The farther right the key is hit, the louder it sounds: 0.35 at the left edge, 0.675 at x =
    // 26. Indexing rows relies on the check for empty rows at the top.
    if (normal && p.x < g.keyboardWidth() && p.x <= 51 && ! popup && ! readOnly)
    {
        dragKind = 8;
        hasSavedView = false;
        keyDragY = p.y;
        keyDragScroll = scrollY;
        auditionOn (rows[(size_t) g.rowAtY (p.y)], 0.35 + 0.65 * juce::jlimit (0.0, 1.0, p.x / 52.0));
        return;
    }
    // Everything below changes notes, selection or view settings, so a read-only roll stops here.
    // Toggling a ghost stays possible because it goes to the host's callback and not to the song.
    if (readOnly)
    {
        if (popup)
            if (const int gi = ghostAt (p); gi >= 0 && onGhostToggle)
                onGhostToggle ((unsigned) gi);
        return;
    }
    const auto pf = p.toFloat();
    if (! popup && followChip.contains (pf))
    {
        follow = true;
        followSuspended = false;
        repaint();
        return;
    }
    if (! popup && chaseChip.contains (pf))
    {
        chase = ! chase;
        // A chase is made pending only with a playhead in place; a negative playheadBeat means
        // there is none.
        chasePending = chase && playheadBeat >= 0.0;
        repaint();
        return;
    }
    if (! popup && scaleChip.contains (pf))
    {
        // The mode steps 0, 1, 2 and back to 0. Folding changes which pitches have rows, so the
        // rows are rebuilt first and the scroll position is then clamped against the new height.
        scaleMode = (scaleMode + 1) % 3;
        rebuildRows();
        clampViewV();
        repaint();
        return;
    }
    for (int k = 0; k < 4; ++k)
        if (! popup && scrubChips[(size_t) k].contains (pf))
        {
            dragKind = 9;
            scrubFrom = p;
            beginScrub (k);
            repaint();
            return;
        }
    if (! popup && keyValid && keyChip.contains (pf))
    {
        // Clicks step through off, scale lock, chord lock and off. Without chords in the song the
        // second click leads straight back to off, so the two locks are not both set by this chip.
        if (chordLock)
            chordLock = scaleLock = false;
        else if (scaleLock)
        {
            scaleLock = false;
            chordLock = song != nullptr && ! song->chords.empty();
        }
        else
            scaleLock = true;
        repaint();
        return;
    }
    const int lane = g.velocityHeight();
    if (g.layout != roll::Layout::drumRows && lane > 0 && p.y >= getHeight() - lane && p.x >= grid.getX())
    {
        dragKind = 4;
        adjustVelocity (e);
        return;
    }

    bool onEnd = false, onStart = false;
    const int hit = noteAt (p, onEnd, &onStart);
    if (hit >= 0)
    {
        const auto index = (unsigned) hit;
        // The knife is one complete edit through editNotes and sets no dragKind, so moving the
        // mouse after the cut drags nothing.
        if (keyHeld ('k') && ! popup)
            splitNoteAt (index, beatOfX (p.x));
        else if (popup && command)
        {
            if (onOpsMenu)
                onOpsMenu (hit);
        }
        else if (popup)
        {
            // The first erased note opens the gesture, and eraseMode lets the drag go on erasing
            // in that same gesture. If the owner refuses, eraseMode stays off. The selection goes
            // because the indices behind the erased note have shifted.
            if (stepNotes ([hit] (std::vector<SongNote>& l) { eraseNote (l, hit); }))
            {
                focusNote = -1;
                selection.clear();
                eraseMode = true;
            }
        }
        else if (mods.isShiftDown())
        {
            // erase() returns how many entries it removed, so 0 means the note was not selected
            // and gets added: a toggle with one lookup.
            if (selection.erase (index) == 0)
                selection.insert (index);
            focusNote = selection.empty() ? -1 : hit;
        }
        else
        {
            // Pressing a note that is already selected keeps the whole selection, which is what
            // lets a group be dragged by one of its notes.
            if (selection.count (index) == 0)
                selection = { index };
            focusNote = hit;
            // Where a very short note reports both edges, the end edge wins.
            dragKind = onEnd ? 2 : onStart ? 3 : 1;
            dragOriginals.clear();
            for (auto i : selection)
                if (i < list->size())
                    dragOriginals.emplace_back (i, (*list)[i]);
            // lastNote is the grabbed note as it was at mouse down. dragNotes() measures its
            // offsets against it, while dragOriginals holds the starting state of the whole
            // selection.
            lastNote = (*list)[index];
            if (dragKind == 1)
                auditionOn (lastNote.pitch, lastNote.vel);
        }
        repaint();
        return;
    }
    if (! grid.contains (p))
        return;
    if (command)
    {
        dragKind = 5;
        marqueeFrom = marqueeTo = p;
        if (! mods.isShiftDown())
            selection.clear();
    }
    else if (popup)
    {
        if (const int gi = ghostAt (p); gi >= 0)
        {
            if (onGhostToggle)
                onGhostToggle ((unsigned) gi);
        }
        else
            eraseMode = true;
    }
    else
        placeNote (e);
    repaint();
}

void PianoRollEditor::placeNote (const juce::MouseEvent& e)
{
    if (notes() == nullptr)
        return;
    const auto g = geometry();
    const double total = totalBeats();
    const double len = gridBeats > 0.0 ? gridBeats : 0.25;
    // Rounds down to the cell under the pointer: beat 1.3 on a 0.25 grid is cell 5, so the note
    // starts at 1.25. The next line pulls it back far enough to end within the song; the outer max
    // keeps 0 when the song is shorter than one cell.
    double start = std::floor (g.beatOfX (e.x) / len) * len;
    start = std::max (0.0, std::min (start, total - len));
    const int row = g.rowAtY (e.y);
    const int pitch = snapPitchScale (rows[(size_t) row], start);
    const SongNote n { start, len, pitch, 0.8, 1.0 };
    std::set<unsigned> placed;
    int focus = -1;
    if (! stepNotes ([&] (std::vector<SongNote>& list) {
            // The size before push_back is the index the new note will get. stampAt() may then add
            // chord tones and update the picked set and the focus, which is why these live in
            // locals until the step has run.
            focus = (int) list.size();
            placed = { (unsigned) focus };
            list.push_back (n);
            stampAt (list, placed, focus, start, len, pitch);
        }))
        return;
    selection = std::move (placed);
    focusNote = focus;
    auditionOn (pitch, 0.8);
    // Records the cell just filled, so the first brush movement inside it does not paint there
    // again.
    if (keyHeld ('b'))
    {
        dragKind = 6;
        brushRow = row;
        brushBeat = start;
        return;
    }
    dragKind = 1;
    dragOriginals.clear();
    // The list is read afresh after the step, so the copies include the new note and its stamped
    // tones. The same press can then go on as a move of the whole chord.
    if (const auto* list = notes())
        for (auto i : selection)
            if (i < list->size())
                dragOriginals.emplace_back (i, (*list)[i]);
    lastNote = n;
}

// Removes at most one note per mouse event, hit-tested against the notes as the previous step left
// them. The index found here is therefore valid for the erase that follows.
void PianoRollEditor::eraseAt (juce::Point<int> p)
{
    bool onEnd = false;
    const int hit = noteAt (p, onEnd);
    if (notes() == nullptr || hit < 0)
        return;
    if (! stepNotes ([hit] (std::vector<SongNote>& l) { eraseNote (l, hit); }))
        return;
    focusNote = -1;
    selection.clear();
}

void PianoRollEditor::mouseDrag (const juce::MouseEvent& e)
{
    if (song == nullptr)
        return;
    const auto p = e.getPosition();
    // Tested before dragKind, because an erasing press leaves dragKind at 0 and would otherwise
    // fall through to the last branch.
    if (eraseMode)
        eraseAt (p);
    else if (dragKind == 8)
    {
        // Measured from the press and not from the last event, so clamping at an end does not
        // build up an offset: the keys return under the pointer when it comes back.
        scrollY = keyDragScroll - (p.y - keyDragY);
        clampViewV();
    }
    else if (dragKind == 7)
        dragPitchNav (e);
    else if (dragKind == 5)
    {
        marqueeTo = p;
        applyMarquee();
    }
    else if (dragKind == 6)
        brushAt (e);
    else if (dragKind == 9)
        applyScrub (p.x - scrubFrom.x);
    else if (dragKind == 4)
        adjustVelocity (e);
    else if (dragKind >= 1 && dragKind <= 3)
        dragNotes (e);
    else
        return;
    repaint();
}

void PianoRollEditor::dragNotes (const juce::MouseEvent& e)
{
    const auto* current = notes();
    if (current == nullptr || focusNote < 0 || focusNote >= (int) current->size())
        return;
    const auto geo = geometry();
    const double b = geo.beatOfX (e.x);
    const double total = totalBeats();
    const double g = gridBeats;
    const int focus = focusNote;
    const bool stepped = stepNotes ([&] (std::vector<SongNote>& list) {
        if (focus >= (int) list.size())
            return;
        if (dragKind == 1)
        {
            // The middle of the grabbed note follows the pointer. With length 0.5 and the pointer
            // at beat 4.0 the start becomes 3.75; if the note began at 3.0, the delta of 0.75 is
            // added to each copy.
            double c = b - lastNote.len / 2.0;
            if (g > 0.0)
                c = roll::roundTo (c, g);
            const double delta = juce::jlimit (0.0, std::max (0.0, total - 0.05), c) - lastNote.start;
            // The vertical shift counts rows, not semitones, so in a folded view notes step
            // through the visible pitches. If the grabbed pitch has no row the shift is 0, and a
            // note whose own pitch has no row keeps that pitch.
            const int lastRow = roll::rowOfPitch (rows, lastNote.pitch);
            const int shift = lastRow < 0 ? 0 : geo.rowAtY (e.y) - lastRow;
            for (const auto& [i, copy] : dragOriginals)
            {
                if (i >= list.size())
                    continue;
                auto& n = list[i];
                // Each note is clamped on its own, so a group pushed against an end of the song
                // closes up. Since the start comes from the copy, the spacing returns when the
                // pointer moves back. The inner max keeps the limits in order for very short
                // songs.
                n.start = juce::jlimit (0.0, std::max (0.0, total - 0.05), copy.start + delta);
                if (const int row = roll::rowOfPitch (rows, copy.pitch); row >= 0)
                    n.pitch = rows[(size_t) juce::jlimit (0, (int) rows.size() - 1, row + shift)];
            }
        }
        else if (dragKind == 3)
        {
            double t = g > 0.0 ? roll::roundTo (b, g) : b;
            // The start may come no closer than 0.05 beats to the end: a note from 2.0 to 3.0 can
            // be shortened from the left to 2.95. The other notes take the same delta, each
            // keeping its own end.
            t = juce::jlimit (0.0, std::max (0.0, lastNote.start + lastNote.len - 0.05), t);
            const double delta = t - lastNote.start;
            for (const auto& [i, copy] : dragOriginals)
            {
                if (i >= list.size())
                    continue;
                const double end = copy.start + copy.len;
                auto& n = list[i];
                n.start = juce::jlimit (0.0, std::max (0.0, end - 0.05), copy.start + delta);
                n.len = end - n.start;
            }
        }
        else
        {
            auto& f = list[(size_t) focus];
            double c = b - f.start;
            // Lengths snap to half the grid and are at least that long: on a 0.25 grid, steps of
            // 0.125. Without a grid the minimum is 0.05.
            if (g > 0.0)
                c = std::max (roll::roundTo (c, g / 2.0), g / 2.0);
            const double len = c < 0.05 ? 0.05 : std::min (c, total - f.start);
            f.len = len;
            // The other selected notes take the focused note's new length itself, not the change
            // in length, so they come out equal unless the end of the song cuts one short.
            for (const auto& [i, copy] : dragOriginals)
                if (i < list.size() && (int) i != focus)
                    list[i].len = std::max (0.05, std::min (len, total - list[i].start));
        }
    });
    // The notes are fetched again because the step changed them. Comparing with auditionPitch
    // plays a sound when the drag reaches another pitch, not on each mouse event.
    if (stepped && dragKind == 1)
        if (const auto* list = notes(); list != nullptr && focus < (int) list->size())
            if (const auto& f = (*list)[(size_t) focus]; f.pitch != auditionPitch)
                auditionOn (f.pitch, f.vel);
}

void PianoRollEditor::mouseUp (const juce::MouseEvent&)
{
    if (auditionPitch >= 0)
    {
        auditionPitch = -1;
        if (onAuditionOff)
            onAuditionOff();
        repaintKeyboard();
    }
    // The gesture's follow-up, once, when a step of it changed the song.
    eraseMode = false;
    endGesture();
    dragKind = 0;
    brushRow = -1;
    brushBeat = -1.0;
    repaint();
}

void PianoRollEditor::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (readOnly || notes() == nullptr || rows.empty())
        return;
    const auto p = e.getPosition();
    for (int k = 0; k < 4; ++k)
        if (scrubChips[(size_t) k].contains (p.toFloat()))
        {
            if (onPropEdit)
                onPropEdit (k);
            return;
        }
    // A note under the pointer takes precedence over the keyboard. pitch stays -1 on an empty spot
    // of the grid, and then no operation is sent.
    bool onEnd = false;
    int pitch = -1;
    if (const int hit = noteAt (p, onEnd); hit >= 0)
        pitch = (*notes())[(size_t) hit].pitch;
    else if (p.x < geometry().keyboardWidth())
        pitch = rows[(size_t) rowAtY (p.y)];
    if (pitch >= 0 && onOperation)
        onOperation ("select_same_pitch", args ({ { "pitch", pitch }, { "inRange", e.mods.isCommandDown() } }));
}

void PianoRollEditor::mouseMove (const juce::MouseEvent& e)
{
    bool onEnd = false, onStart = false;
    const bool edge = ! readOnly && song != nullptr && noteAt (e.getPosition(), onEnd, &onStart) >= 0 && (onEnd || onStart);
    setMouseCursor (edge ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::NormalCursor);
}

void PianoRollEditor::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& w)
{
    // Horizontal movement stands in when there is no vertical movement, with its sign turned so
    // that both feed the same branches.
    const double amount = w.deltaY != 0.0f ? w.deltaY : -w.deltaX;
    if (amount == 0.0)
        return;
    const auto p = e.getPosition();
    const auto mods = e.mods;
    const auto g = geometry();
    if (mods.isAltDown() && ! readOnly && ! selection.empty() && g.gridArea().contains (p))
        velWheelNotch (amount > 0 ? 1 : -1, mods.isShiftDown(), p);
    else if (mods.isCommandDown() && mods.isShiftDown())
    {
        hasSavedView = false;
        zoomRowsAround (p.y, amount > 0 ? 1.18 : 1.0 / 1.18);
    }
    else if (mods.isCommandDown())
    {
        hasSavedView = false;
        // Keeps the beat under the pointer where it is. With the view at 8, the pointer at beat 12
        // and 100 pixels per beat, zooming to 118 puts the view at 12 - 100/118 * 4, about 8.61.
        // geometry() is asked again because the effective scale is derived from the members.
        const double oldPpb = g.effPpb();
        const double b = g.beatOfX (p.x);
        const double oldStart = viewStart;
        zoomPpb = juce::jlimit (0.02, 240.0, oldPpb * (amount > 0 ? 1.18 : 1.0 / 1.18));
        viewStart = b - oldPpb / std::max (geometry().effPpb(), 0.02) * (b - oldStart);
        clampView();
    }
    else if (! mods.isShiftDown() && g.layout == roll::Layout::normal && g.rowCount * g.rowH() > g.gridArea().getHeight()
             && std::abs (w.deltaY) >= std::abs (w.deltaX))
    {
        hasSavedView = false;
        scrollY += w.deltaY * g.gridArea().getHeight() * -0.15;
        clampViewV();
    }
    else
    {
        hasSavedView = false;
        // Scrolling through time by hand suspends following while there is a playhead. The follow
        // chip or the F key lifts the suspension.
        if (playheadBeat >= 0.0)
            followSuspended = true;
        viewStart += g.visibleBeats() * amount * -0.25;
        clampView();
    }
    repaint();
}

//==============================================================================
bool PianoRollEditor::keyPressed (const juce::KeyPress& key)
{
    auto* list = notes();
    if (list == nullptr || readOnly)
        return false;
    const auto mods = key.getModifiers();
    const bool command = mods.isCommandDown();
    const bool shift = mods.isShiftDown();
    // Plain letters are matched by the typed character in lower case, so Shift can act as a
    // variant of the same letter; command shortcuts are matched by key code in upper case.
    const auto typed = juce::CharacterFunctions::toLowerCase (key.getTextCharacter());
    const auto code = juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key.getKeyCode());
    auto op = [this] (const juce::String& name, const juce::var& a = {}) {
        if (onOperation)
            onOperation (name, a);
        // The key counts as used even when no host is connected, so it is not passed on to a
        // parent component.
        return true;
    };

    if (! command)
    {
        if (typed == 'q')
            return op ("quantize", args ({ { "strength", shift ? 0.5 : 1.0 } }));
        if (typed == 'h')
            return op ("humanize");
        if (typed == 'f')
        {
            follow = ! follow;
            followSuspended = false;
            repaint();
            return true;
        }
        if (typed == 'z')
        {
            opZoomToSelection (shift);
            return true;
        }
    }
    else
    {
        switch (code)
        {
            case 'A':
                selection.clear();
                for (unsigned i = 0; i < (unsigned) list->size(); ++i)
                    selection.insert (i);
                repaint();
                return true;
            case 'B': return op ("repeat_right");
            case 'C': copySelection(); return true;
            case 'I': return op ("invert_selection");
            case 'L': return op ("legato");
            case 'V':
                // Pulled before the test, so notes copied elsewhere count as something to paste.
                // paste() pulls once more, which then finds equal notes and changes nothing.
                pullSystemClip();
                if (clipboard().empty())
                    return false;
                paste();
                return true;
            case 'D':
                if (selection.empty())
                    return false;
                duplicateSelection();
                return true;
            default: break;
        }
    }

    const int k = key.getKeyCode();
    const bool horizontal = k == juce::KeyPress::leftKey || k == juce::KeyPress::rightKey;
    const bool vertical = k == juce::KeyPress::upKey || k == juce::KeyPress::downKey;
    const bool remove = k == juce::KeyPress::deleteKey || k == juce::KeyPress::backspaceKey;
    const bool escape = k == juce::KeyPress::escapeKey;
    if (! (horizontal || vertical || remove || escape) || selection.empty())
        return false;
    if (escape)
    {
        selection.clear();
        focusNote = -1;
        repaint();
        return true;
    }
    const double total = totalBeats();
    int lo = 128, hi = -1;
    const bool changed = editNotes ([&] (NoteDraft& d) {
        auto& l = d.notes;
        if (horizontal)
        {
            // Shift moves by a fixed 0.0625 beats; otherwise the step is one grid cell, or 0.25
            // with the grid off.
            const double step = (shift ? 0.0625 : gridBeats > 0.0 ? gridBeats : 0.25) * (k == juce::KeyPress::leftKey ? -1.0 : 1.0);
            for (auto i : d.selection)
                if (i < l.size())
                    l[i].start = juce::jlimit (0.0, std::max (0.0, total - 0.05), l[i].start + step);
        }
        else if (vertical)
        {
            const int step = (shift ? 12 : 1) * (k == juce::KeyPress::upKey ? 1 : -1);
            for (auto i : d.selection)
                if (i < l.size())
                {
                    auto& n = l[i];
                    // Arrow keys move by semitones, or by 12 with Shift, whatever rows are
                    // visible. lo and hi gather the resulting pitches so the view can follow after
                    // the edit.
                    n.pitch = juce::jlimit (0, 127, n.pitch + step);
                    lo = std::min (lo, n.pitch);
                    hi = std::max (hi, n.pitch);
                }
        }
        else
        {
            // Goes from the highest index down, because erasing moves the later notes: with 2 and
            // 5 selected, removing 5 first leaves index 2 valid.
            for (auto it = d.selection.rbegin(); it != d.selection.rend(); ++it)
                if (*it < l.size())
                    l.erase (l.begin() + (long) *it);
            d.selection.clear();
            d.focus = -1;
        }
        // A nudge that is already at its limit also reports true. editNotes then finds equal notes
        // and hands nothing to the owner.
        return true;
    });
    if (changed && vertical)
    {
        const auto layout = roll::layoutOf (cardMode, drumMode);
        // rows runs from the highest pitch to the lowest, so front() is the upper bound. A folded
        // view is rebuilt in any case, since its rows need not be consecutive pitches.
        const bool outside = hi >= 0 && (rows.empty() || hi > rows.front() || lo < rows.back());
        if (scaleMode == 2 || (layout != roll::Layout::normal && outside))
            rebuildRows();
        if (layout == roll::Layout::normal && hi >= 0)
            scrollPitchIntoView (lo, hi);
    }
    repaint();
    return true;
}

//==============================================================================
void PianoRollEditor::copySelection()
{
    auto* list = notes();
    auto& clip = clipboard();
    clip.clear();
    double earliest = 1e300;
    if (list != nullptr)
        for (auto i : selection)
            if (i < list->size())
                earliest = std::min (earliest, (*list)[i].start);
    if (list != nullptr)
        for (auto i : selection)
            if (i < list->size())
            {
                auto n = (*list)[i];
                // Clipboard starts are relative to the earliest copied note: notes at 5.0 and 6.5
                // are kept as 0.0 and 1.5, and paste() adds its anchor to them.
                n.start -= earliest;
                clip.push_back (n);
            }
    pushSystemClip();
    if (onNotesCopied)
        onNotesCopied();
}

void PianoRollEditor::paste()
{
    pullSystemClip();
    auto& clip = clipboard();
    if (notes() == nullptr || clip.empty())
        return;
    // The anchor is snapped to a quarter beat or to the grid if that is coarser. It comes from the
    // playhead, or from the left edge of the view when there is none.
    const double step = std::max (0.25, gridBeats);
    const double anchor = roll::roundTo (playheadBeat >= 0.0 ? playheadBeat : viewStart, step);
    const double total = totalBeats();
    editNotes ([&] (NoteDraft& d) {
        d.selection.clear();
        for (auto n : clip)
        {
            // Notes that would land past the end are held just inside the song, not dropped as in
            // duplicateSelection(). The clip is copied note by note, so it can be pasted again
            // unchanged.
            n.start = juce::jlimit (0.0, std::max (0.0, total - 0.05), n.start + anchor);
            d.selection.insert ((unsigned) d.notes.size());
            d.notes.push_back (n);
        }
        return true;
    });
    repaint();
}

void PianoRollEditor::duplicateSelection()
{
    const auto* list = notes();
    if (list == nullptr)
        return;
    double first = 1e300, last = -1e300;
    for (auto i : selection)
        if (i < list->size())
        {
            first = std::min (first, (*list)[i].start);
            last = std::max (last, (*list)[i].start + (*list)[i].len);
        }
    // The starting values are still in place when no selected index is valid, and that is the one
    // case where last lies below first for notes of positive length.
    if (last < first)
        return;
    double span = last - first;
    if (gridBeats > 0.0)
    {
        // With a grid on, the offset is rounded up to whole beats or to a coarser grid: notes
        // spanning 3.5 beats repeat 4 beats later. The 1e-9 keeps rounding noise just above 4 from
        // becoming 5. With the grid off the copies follow directly.
        const double unit = std::max (1.0, gridBeats);
        span = std::ceil (span / unit - 1e-9) * unit;
    }
    const double total = totalBeats();
    std::vector<SongNote> copies;
    for (auto i : selection)
        if (i < list->size())
        {
            auto n = (*list)[i];
            n.start += span;
            if (n.start < total)
                copies.push_back (n);
        }
    // Copies past the song's end are dropped; with none left only the selection goes.
    editNotes ([&] (NoteDraft& d) {
        d.selection.clear();
        for (const auto& n : copies)
        {
            d.selection.insert ((unsigned) d.notes.size());
            d.notes.push_back (n);
        }
        return true;
    });
    repaint();
}

void PianoRollEditor::pushSystemClip()
{
    // A roll that uses its own clipboard stays apart from the system's, both here and in
    // pullSystemClip().
    if (sharedClipboard != nullptr)
        juce::SystemClipboard::copyTextToClipboard (clipboardText (*sharedClipboard));
}

void PianoRollEditor::pullSystemClip()
{
    if (sharedClipboard == nullptr)
        return;
    const auto incoming = notesFromClipboardText (juce::SystemClipboard::getTextFromClipboard());
    // Text without notes leaves the shared clipboard as it is, so copying ordinary text elsewhere
    // does not lose the copied notes.
    if (incoming.empty())
        return;
    bool same = incoming.size() == sharedClipboard->size();
    for (size_t i = 0; same && i < incoming.size(); ++i)
    {
        const auto& a = incoming[i];
        const auto& b = (*sharedClipboard)[i];
        // The numbers have been through text, so they are compared with a small tolerance. A match
        // keeps the notes already held and does not announce a copy.
        same = std::abs (a.start - b.start) <= 1e-9 && std::abs (a.len - b.len) <= 1e-9
               && std::abs (a.vel - b.vel) <= 1e-9 && a.pitch == b.pitch;
    }
    if (same)
        return;
    *sharedClipboard = incoming;
    if (onNotesCopied)
        onNotesCopied();
}

//==============================================================================
void PianoRollEditor::dragPitchNav (const juce::MouseEvent& e)
{
    const auto g = geometry();
    const auto grid = g.gridArea();
    const double f = juce::jlimit (0.0, 1.0, (e.y - grid.getY()) / (double) std::max (grid.getHeight(), 1));
    // The height within the band picks a point in the whole stack of rows, and that point is
    // centred. With 128 rows of 14 pixels and a grid 400 high, the middle gives 896 - 200 = 696.
    scrollY = f * g.rowCount * g.rowH() - grid.getHeight() / 2.0;
    clampViewV();
}

void PianoRollEditor::beginScrub (int kind)
{
    endGesture();
    scrubIndex = kind;
    dragOriginals.clear();
    if (const auto* list = notes())
        for (auto i : selection)
            if (i < list->size())
                dragOriginals.emplace_back (i, (*list)[i]);
}

void PianoRollEditor::applyScrub (int dx)
{
    const auto* list = notes();
    if (list == nullptr || scrubIndex < 0 || scrubIndex > 3)
        return;
    const double total = totalBeats();
    const double step = gridBeats > 0.0 ? gridBeats : 0.25;
    // One step per 24 pixels, rounded, so the first comes at 12: 40 pixels make 2 steps, or half a
    // beat on a 0.25 grid. Position and length use this count; pitch and velocity use the pixels
    // directly.
    const double steps = std::round (dx / 24.0);
    // The notes the scrub changes, against the copies taken at its start;
    // a scrub that changes nothing hands nothing over.
    std::vector<std::pair<unsigned, SongNote>> moved;
    for (const auto& [i, copy] : dragOriginals)
    {
        if (i >= list->size())
            continue;
        // Starts from the note as it is now and replaces one property with a value computed from
        // the copy. Comparing with the current note also catches a scrub back to the original
        // value, which must be handed over to undo the previous step.
        auto n = (*list)[i];
        bool differs = false;
        switch (scrubIndex)
        {
            case 0:
            {
                // Integer division rounds towards zero, so the pitch stays put for up to 7 pixels
                // either way and then changes by one semitone per 8 pixels.
                const int v = juce::jlimit (0, 127, copy.pitch + dx / 8);
                differs = v != n.pitch;
                n.pitch = v;
                break;
            }
            case 1:
            {
                const double v = juce::jlimit (0.05, 1.0, copy.vel + dx / 381.0);
                differs = std::abs (v - n.vel) > 1e-12;
                n.vel = v;
                break;
            }
            case 2:
            {
                const double v = juce::jlimit (0.0, std::max (0.0, total - 0.05), copy.start + steps * step);
                differs = std::abs (v - n.start) > 1e-12;
                n.start = v;
                break;
            }
            default:
            {
                const double raw = copy.len + steps * step;
                const double v = raw < 0.05 ? 0.05 : std::min (raw, total - n.start);
                differs = std::abs (v - n.len) > 1e-12;
                n.len = v;
                break;
            }
        }
        if (differs)
            moved.emplace_back (i, n);
    }
    if (moved.empty())
        return;
    const bool stepped = stepNotes ([&moved] (std::vector<SongNote>& l) {
        for (const auto& [i, n] : moved)
            if (i < l.size())
                l[i] = n;
    });
    // In these views the rows depend on the pitches in use, so a changed pitch may need a row that
    // does not exist yet.
    if (stepped && scrubIndex == 0 && (cardMode || drumMode || scaleMode == 2))
        rebuildRows();
    repaint();
}

void PianoRollEditor::adjustVelocity (const juce::MouseEvent& e)
{
    const auto* list = notes();
    if (list == nullptr)
        return;
    const auto g = geometry();
    const double b = g.beatOfX (e.x);
    int target = -1;
    // Picks the note whose start is nearest to the pointer, within 0.6 beats. The strict
    // comparison lets the lower index win a tie, as between the notes of a chord.
    double best = 0.6;
    for (size_t i = 0; i < list->size(); ++i)
    {
        const double d = std::abs ((*list)[i].start - b);
        if (d < best)
        {
            best = d;
            target = (int) i;
        }
    }
    if (target < 0)
        return;
    // Leaves a margin of 4 pixels above and below. In a lane 60 high, 52 are usable, and a pointer
    // 30 pixels above the bottom gives 26/52 = 0.5. The minimum of 8 avoids dividing by zero.
    const double lane = std::max (8, g.velocityHeight() - 8);
    double v = (getHeight() - 4 - e.y) / lane;
    v = juce::jlimit (0.05, 1.0, v);
    v = std::round (v * 100.0) / 100.0;
    const bool picked = selection.count ((unsigned) target) > 0;
    if (! stepNotes ([&] (std::vector<SongNote>& l) {
            // If the nearest note is selected, the whole selection gets this same velocity;
            // otherwise that note alone changes and the selection stays.
            if (picked)
            {
                for (auto i : selection)
                    if (i < l.size())
                        l[i].vel = v;
            }
            else if ((size_t) target < l.size())
                l[(size_t) target].vel = v;
        }))
        return;
    focusNote = target;
    repaint();
}

void PianoRollEditor::splitNoteAt (size_t index, double b)
{
    if (! editNotes ([&] (NoteDraft& d) {
            // The operation works on the draft's notes, selection and focus together, so a refused
            // cut leaves none of them half changed.
            auto t = opTarget (d.notes, d.selection, d.focus);
            return veskdaw::noteops::splitNoteAt (t, index, b);
        }))
        return;
    repaint();
}

void PianoRollEditor::brushAt (const juce::MouseEvent& e)
{
    const auto* list = notes();
    const auto g = geometry();
    if (list == nullptr || ! g.gridArea().contains (e.getPosition()))
        return;
    const double len = gridBeats > 0.0 ? gridBeats : 0.25;
    double start = std::floor (g.beatOfX (e.x) / len) * len;
    start = std::max (0.0, std::min (start, totalBeats() - len));
    const int row = g.rowAtY (e.y);
    if (row == brushRow && std::abs (start - brushBeat) < len / 2.0)
        return;
    // Stored before the checks below, so a cell that is occupied or refused is not tried again
    // while the pointer stays in it.
    brushRow = row;
    brushBeat = start;
    const int pitch = snapPitchScale (rows[(size_t) row], start);
    // A note of this pitch starting less than half a cell away counts as filling the cell, so
    // brushing over existing notes does not double them.
    for (const auto& n : *list)
        if (n.pitch == pitch && std::abs (n.start - start) < len / 2.0)
            return;
    // Copies of the current selection and focus, so the stroke's notes add up in one selection,
    // adopted once the step has run.
    auto picked = selection;
    int focus = focusNote;
    if (! stepNotes ([&] (std::vector<SongNote>& l) {
            picked.insert ((unsigned) l.size());
            l.push_back ({ start, len, pitch, 0.8, 1.0 });
            stampAt (l, picked, focus, start, len, pitch);
        }))
        return;
    selection = std::move (picked);
    focusNote = focus;
    auditionOn (pitch, 0.8);
    repaint();
}

void PianoRollEditor::applyMarquee()
{
    selection.clear();
    focusNote = -1;
    auto* list = notes();
    const auto box = juce::Rectangle<int>::leftTopRightBottom (std::min (marqueeFrom.x, marqueeTo.x),
                                                               std::min (marqueeFrom.y, marqueeTo.y),
                                                               std::max (marqueeFrom.x, marqueeTo.x),
                                                               std::max (marqueeFrom.y, marqueeTo.y))
                         .toDouble();
    if (list == nullptr || box.getWidth() <= 0.0 || box.getHeight() <= 0.0)
        return;
    const auto g = geometry();
    const double ppb = g.effPpb(), r = g.rowH();
    for (size_t i = 0; i < list->size(); ++i)
    {
        const auto& n = (*list)[i];
        const int row = roll::rowOfPitch (rows, n.pitch);
        if (row < 0)
            continue;
        // Short notes count as at least 4 pixels wide, so they can still be caught at a low zoom.
        // Partial overlap is enough; merely touching an edge is not.
        const double x = g.xOf (n.start), w = std::max (4.0, n.len * ppb - 1.0), y = g.rowTop (row);
        if (x < box.getRight() && box.getX() < x + w && y < box.getBottom() && box.getY() < y + r)
            selection.insert ((unsigned) i);
    }
    // The set is ordered, so the focus goes to the lowest selected index.
    if (! selection.empty())
        focusNote = (int) *selection.begin();
}

void PianoRollEditor::velWheelNotch (int direction, bool fine, juce::Point<int> at)
{
    const auto* list = notes();
    if (list == nullptr)
        return;
    const auto now = clock();
    // A run of notches with no rest over 400 ms is one gesture; a rest, or
    // any other edit meanwhile, starts a new one from the velocities as they are.
    if (velBase.empty() || ! wheelGesture || (juce::uint32) (now - lastVelNotch) > 400u)
    {
        endGesture();
        wheelGesture = true;
        velBase.clear();
        for (auto i : selection)
            if (i < list->size())
                velBase[i] = (*list)[i].vel;
        velFactor = 1.0;
    }
    lastVelNotch = now;
    const double step = fine ? 1.01 : 1.05;
    // The factor is applied to the velocities at the start of the run, not to the last result, so
    // clamping loses nothing: 0.9 goes to 1.0 after three notches up and returns to 0.9 after
    // three down. The limits 0.05 and 20 span the whole velocity range.
    velFactor = juce::jlimit (0.05, 20.0, direction > 0 ? velFactor * step : velFactor / step);
    double lo = 2.0, hi = -1.0;
    for (const auto& [i, base] : velBase)
        if (i < list->size())
        {
            const double v = juce::jlimit (0.05, 1.0, base * velFactor);
            lo = std::min (lo, v);
            hi = std::max (hi, v);
        }
    // hi is still -1 when no index of the run points at an existing note, so there is nothing to
    // hand over or show.
    if (hi < 0.0)
    {
        repaint();
        return;
    }
    const auto factor = velFactor;
    const auto& base = velBase;
    if (! stepNotes ([&base, factor] (std::vector<SongNote>& l) {
            for (const auto& [i, b] : base)
                if (i < l.size())
                    l[i].vel = juce::jlimit (0.05, 1.0, b * factor);
        }))
    {
        repaint();
        return;
    }
    readout = "vel x" + juce::String (velFactor, 2) + "   " + juce::String (juce::roundToInt (lo * 127.0)) + "-"
              + juce::String (juce::roundToInt (hi * 127.0));
    readoutAt = at;
    // When the wheel has rested the readout goes and the gesture ends (its
    // follow-up with the owner).
    juce::WeakReference<PianoRollEditor> self (this);
    // Each notch starts its own delay, and those with a later notch behind them return early. With
    // notches at 0 and 200 ms, the call at 460 sees a rest of 260 and leaves; the one at 660 ends
    // the run. The weak reference covers a roll deleted in the meantime.
    juce::Timer::callAfterDelay (460, [self] {
        auto* r = self.get();
        if (r == nullptr || (juce::uint32) (r->clock() - r->lastVelNotch) < 400u)
            return;
        // A press or another edit may have ended the run already. Without this test the timer
        // could close a mouse gesture that is still under way.
        if (r->wheelGesture)
            r->endGesture();
        if (r->readout.isNotEmpty())
        {
            r->readout.clear();
            r->repaint();
        }
    });
    repaint();
}

void PianoRollEditor::stampAt (std::vector<SongNote>& list, std::set<unsigned>& picked, int& focus, double start, double len,
                               int pitch)
{
    if (stampMode <= 0 || stampMode >= veskdaw::noteops::stampModeCount)
        return;
    // Works on the caller's list inside its step, so the chord tones belong to the same gesture as
    // the note they are built on.
    auto t = opTarget (list, picked, focus);
    veskdaw::noteops::stampAt (t, stampMode, start, len, pitch);
}
