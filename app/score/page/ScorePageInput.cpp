// ScorePage: pointer and keyboard. Hit tests, the insertion place under the
// pointer, the gestures from press to release (select, marquee, move,
// resize, insert), the keys, step entry and the note clipboard. Each change
// of the notes goes to the song's owner as a function (edit); a drag's steps
// go as one gesture, ended at the release.

#include "score/page/ScorePage.h"

#include "commands/look/Theme.h"
#include "score/Spelling.h"
#include "score/page/PageShared.h"

#include <algorithm>
#include <cmath>

namespace veskdaw
{

using scorepage::maxScale;
using scorepage::minScale;
using scorepage::roundAway;
using scorepage::staffTracks;
using scorepage::toolbarH;

// ---- pointer -----------------------------------------------------------------------

const score::Hit* ScorePage::hitAt (juce::Point<float> pos) const
{
    // Hit boxes are kept in page coordinates, so the scroll offset is added to the pointer's y
    // before the test. The result points into the layout's own list; use it before the layout is
    // rebuilt. Null means no note under the pointer.
    const float py = pos.y + (float) scrollY;
    for (const auto& h : geo().hits)
        if (h.box.contains (pos.x, py))
            return &h;
    return nullptr;
}

// Answers for the name, the mute dot and the solo dot alike, so a caller that cares which of the
// three was hit has to test the boxes again, as mouseDown does for the name.
const score::LabelHit* ScorePage::labelAt (juce::Point<float> pos) const
{
    const float py = pos.y + (float) scrollY;
    for (const auto& l : geo().labelHits)
        if (l.label.contains (pos.x, py) || l.mute.contains (pos.x, py) || l.solo.contains (pos.x, py))
            return &l;
    return nullptr;
}

// Turns a view position into system, staff, beat and staff position. The four outputs are written
// just before the true return; on false they keep what the caller put in. Unlike resolveInsert, it
// allows no margin around systems or bars.
bool ScorePage::placeAt (juce::Point<float> pos, int& system, int& staff, double& beat, int& staffPos) const
{
    const auto& g = geo();
    const float py = pos.y + (float) scrollY;
    for (int k = 0; k < (int) g.systems.size(); ++k)
    {
        const auto& s = g.systems[(size_t) k];
        if (py < s.y || py >= s.y + s.height || s.staffY.empty())
            continue;
        int best = 0;
        float bestD = 1e9f;
        for (int i = 0; i < (int) s.staffY.size(); ++i)
        {
            // Staff distance is measured to the middle line, two spaces below the top line, so a
            // pointer between two staves goes to the one whose centre is nearer.
            const float d = std::abs (py - (s.staffY[(size_t) i] + 2.0f * g.scale));
            if (d < bestD)
            {
                bestD = d;
                best = i;
            }
        }
        for (int m = s.first; m < s.first + s.count && m < (int) g.meas.size(); ++m)
        {
            const auto& mg = g.meas[(size_t) m];
            if (pos.x >= mg.x && pos.x < mg.x + mg.w)
            {
                system = k;
                staff = best;
                beat = g.xToBeat (m, pos.x);
                // Position 8 is the top line and each half space down takes off one, which puts
                // the bottom line at 0. With a scale of 8, a pointer 16 px below the top line
                // gives 8 - 16 / 4 = 4, the middle line.
                staffPos = 8 - juce::roundToInt ((py - s.staffY[(size_t) best]) / (0.5f * g.scale));
                return true;
            }
        }
    }
    return false;
}

int ScorePage::pitchAtPosition (int staff, int pos) const
{
    const auto& s = model().staves[(size_t) staff];
    return score::pitchAtPosition (pos, s.clef, model().key);
}

void ScorePage::mouseDown (const juce::MouseEvent& e)
{
    grabKeyboardFocus();
    mousePos = e.position;
    // A double click on a staff's name focuses the staff (its first click selected the staff's notes).
    if (e.getNumberOfClicks() >= 2 && ! helpShown && e.position.y >= toolbarH)
        if (const auto* l = labelAt (e.position); l != nullptr && l->label.contains (e.position.x, e.position.y + (float) scrollY))
        {
            toggleFocus (l->staff);
            return;
        }
    // Taken before press() runs, because press can change the selection and the layout that these
    // hit tests read. The same goes for wasHelp and onPill below: a click that closes the help
    // card or starts a prompt must not also insert a note.
    const bool onNothing = hitAt (e.position) == nullptr && e.position.y >= toolbarH && labelAt (e.position) == nullptr;
    const bool wasHelp = helpShown;
    const bool onPill = std::any_of (pills.begin(), pills.end(), [&] (const PillChip& c) { return c.r.contains (e.position); });
    press (e.position, e.mods.isPopupMenu(), e.mods.isShiftDown(), e.mods.isCommandDown());
    if (! wasHelp && ! onPill && ! e.mods.isPopupMenu() && (e.mods.isAltDown() || e.getNumberOfClicks() >= 2) && ! takeOnStand
        && onNothing)
    {
        // press() has just begun a marquee on the empty spot. Dropping it here keeps the release
        // from treating the inserting click as a seek.
        gesture = {};
        insertAt (e.position);
    }
}

// Finds where a new note would go for a pointer position. The hover preview and insertAt both use
// it, so the note lands where the preview showed it. Early returns leave ok unset, and callers
// must test ok before they use the other fields.
ScorePage::InsertTarget ScorePage::resolveInsert (juce::Point<float> pos) const
{
    InsertTarget t;
    const auto& g = geo();
    if (song == nullptr || g.systems.empty())
        return t;
    const float py = pos.y + (float) scrollY;
    int sys = -1;
    // Systems accept 14 px above and below and bars 6 px to the left, so a pointer slightly
    // outside still finds a place. The first system that matches wins where two margins overlap.
    for (int k = 0; k < (int) g.systems.size() && sys < 0; ++k)
        if (py >= g.systems[(size_t) k].y - 14.0f && py <= g.systems[(size_t) k].y + g.systems[(size_t) k].height + 14.0f)
            sys = k;
    if (sys < 0 || g.systems[(size_t) sys].staffY.empty())
        return t;
    const auto& s = g.systems[(size_t) sys];
    int staff = 0;
    float best = 1e9f;
    for (int i = 0; i < (int) s.staffY.size(); ++i)
        if (const float d = std::abs (py - (s.staffY[(size_t) i] + 2.0f * g.scale)); d < best)
        {
            best = d;
            staff = i;
        }
    int measure = -1;
    for (int m = s.first; m < s.first + s.count && m < (int) g.meas.size() && measure < 0; ++m)
        if (pos.x >= g.meas[(size_t) m].x - 6.0f && pos.x <= g.meas[(size_t) m].endX)
            measure = m;
    if (measure < 0 || staff >= (int) model().staves.size())
        return t;

    t.system = sys;
    t.staff = staff;
    t.measure = measure;
    t.rawBeat = g.xToBeat (measure, pos.x);
    const double start = g.measureStart (measure), step = gridStep();
    // The grid counts from the start of the bar, not from the start of the song. In a bar starting
    // at beat 4 with a step of 0.5, a raw beat of 5.3 is 2.6 steps in, rounds to 3 and gives 5.5.
    // Near the right edge, 7.9 rounds to 8, the start of the next bar.
    t.beat = std::max (0.0, roundAway ((t.rawBeat - start) / step) * step + start);
    t.pos = (int) roundAway ((py - s.staffY[(size_t) staff]) / (-0.5 * g.scale) + 8.0);

    const auto& st = model().staves[(size_t) staff];
    const auto valid = [this] (int tr) { return tr >= 0 && tr < (int) song->tracks.size(); };
    if (st.drums)
    {
        // On a drum staff the height picks a track, not a pitch: the track whose role sits nearest
        // the pointer wins, and on a tie the first one found stays.
        int track = -1, bestD = 1 << 20, at = 9;
        for (int tr : staffTracks (st))
            if (valid (tr))
            {
                const int p = score::drumRolePosition (score::roleForTrack (song->tracks[(size_t) tr]));
                if (std::abs (p - t.pos) < bestD)
                {
                    bestD = std::abs (p - t.pos);
                    track = tr;
                    at = p;
                }
            }
        if (track < 0)
            return t;
        const auto& tr = song->tracks[(size_t) track];
        t.track = track;
        // A drum note repeats the pitch of the track's first note so that it matches what the
        // track already plays; an empty track gets 36.
        t.pitch = tr.notes.empty() ? 36 : tr.notes.front().pitch;
        t.label = tr.name;
        t.pos = at; // the preview sits on the drum's own line
    }
    else
    {
        t.pitch = juce::jlimit (0, 127, pitchAtPosition (staff, t.pos));
        t.track = st.track;
        t.label = noteName (t.pitch);
    }
    // A locked track still fills in the target but leaves ok false, so there is neither a preview
    // nor an insert. The range test comes first because it guards the index into tracks.
    t.ok = valid (t.track) && ! song->tracks[(size_t) t.track].locked;
    return t;
}

bool ScorePage::insertAt (juce::Point<float> pos)
{
    const auto t = resolveInsert (pos);
    if (! t.ok)
        return false;
    const double g = gridStep();
    int idx = -1;
    // The index of the new note comes out through the captured idx. A negative index makes the
    // edit function return false, and then the selection and the entry state below stay as they
    // were.
    edit ([&] (Song&) {
        idx = insertNote (t.track, t.beat, g, t.pitch, 0.85);
        return idx >= 0;
    });
    if (idx >= 0)
    {
        // Step entry writes to pitched tracks, so a drum insert must not move its track or its
        // reference pitch.
        if (! trackIsDrum (t.track))
        {
            entryTrack = t.track;
            lastPitch = t.pitch;
        }
        selectedKeys.clear();
        selectedKeys[key ({ t.track, idx })] = { t.track, idx };
        mirrorSelection();
        auditionBlip (t.track, t.pitch, 0.85, 220);
    }
    return idx >= 0;
}

void ScorePage::press (juce::Point<float> pos, bool right, bool shift, bool command)
{
    // The tests run from the topmost layer down: toolbar, help card, readout strip, prompt pills,
    // staff labels, then notes. The toolbar comes before the help test, so its chips still work
    // while the card is open. A layer that takes the press returns before a gesture starts.
    if (pos.y < toolbarH)
    {
        toolbarClick (pos);
        return;
    }
    if (helpShown)
    {
        helpShown = false;
        repaint();
        return;
    }
    if (pos.y >= (float) getHeight() - 22.0f)
        return;
    // Pills are in view coordinates and were recorded by the last paint, so they are tested
    // against pos without the scroll offset.
    for (const auto& c : pills)
        if (c.r.contains (pos))
        {
            if (onPrompt)
                onPrompt (c.prompt);
            return;
        }
    // Edits and drags mark the layout dirty. The boxes have to be brought up to date before the
    // tests below, or a press could pick a note by its old place.
    rebuildIfNeeded();
    const float py = pos.y + (float) scrollY;
    for (const auto& l : geo().labelHits)
    {
        // The mute and solo dots take clicks 2 px beyond their drawn edge on each side, so an 8 px
        // dot answers over 12 px. Mute is tested first and wins where the two grown boxes overlap.
        const auto grown = [] (const score::Box& b) { return score::Box { b.x - 2, b.y - 2, b.w + 4, b.h + 4 }; };
        if (grown (l.mute).contains (pos.x, py))
            return toggleStaffFlag (l.staff, true);
        if (grown (l.solo).contains (pos.x, py))
            return toggleStaffFlag (l.staff, false);
        if (l.label.contains (pos.x, py))
        {
            if (command)
                toggleFocus (l.staff);
            else if (! takeOnStand)
                selectStaffNotes (l.staff);
            return;
        }
    }
    gesture = {};
    gesture.start = gesture.current = pos;
    // With a take on the stand a press may still seek but must not select or edit. The marquee
    // flag routes the release to the seek code, while drag() returns at once, so no rectangle
    // grows.
    if (takeOnStand)
    {
        gesture.marquee = true;
        return;
    }
    const auto* h = hitAt (pos);
    // A right click deletes the one note under the pointer, even when it belongs to a larger
    // selection. On empty space it does nothing and the selection stays.
    if (right)
    {
        if (h != nullptr && noteFor (h->src) != nullptr)
            deleteNotes ({ h->src });
        gesture = {};
        return;
    }
    if (h != nullptr)
    {
        const auto k = key (h->src);
        // Shift toggles the note: erase returns 0 when it was not selected, and then it is added.
        // The gesture is dropped so that a shift press cannot turn into a drag.
        if (shift)
        {
            if (selectedKeys.erase (k) == 0)
                selectedKeys[k] = h->src;
            mirrorSelection();
            gesture = {};
            repaint();
            return;
        }
        // Pressing a note that is already selected keeps the whole selection, which is what lets a
        // group be dragged by one of its notes.
        if (selectedKeys.count (k) == 0)
        {
            selectedKeys.clear();
            selectedKeys[k] = h->src;
            mirrorSelection();
        }
        gesture.dragNotes = true;
        gesture.anchor = h->src;
        // The right 35 percent of the box is the resize handle: with x 100 and width 20, a press
        // beyond 113 changes the length. Drum notes move but are not resized.
        gesture.resize = ! trackIsDrum (h->src.track) && pos.x > h->box.x + h->box.w * 0.65f;
        // Start, length and pitch are stored as they are now, and drag() works from these copies.
        // References that no longer resolve to a note are left out.
        for (const auto& [kk, src] : selectedKeys)
            if (auto* n = noteFor (src))
                gesture.origs.push_back ({ src, n->start, n->len, n->pitch });
        if (auto* n = noteFor (h->src))
        {
            // A clicked note sets where step entry writes next: its staff,
            // and its pitch as the one the first letter lands nearest, so
            // entry starts in the octave the user was reading.
            if (! trackIsDrum (h->src.track))
            {
                entryTrack = h->src.track;
                lastPitch = n->pitch;
            }
            auditionBlip (h->src.track, n->pitch, n->vel, 0);
        }
    }
    else
    {
        gesture.marquee = true;
        if (! command)
        {
            selectedKeys.clear();
            mirrorSelection();
        }
    }
    repaint();
}

void ScorePage::mouseDrag (const juce::MouseEvent& e) { drag (e.position, e.mods.isAltDown()); }

void ScorePage::drag (juce::Point<float> pos, bool alt)
{
    if (takeOnStand)
        return;
    if (gesture.marquee)
    {
        gesture.current = pos;
        // Both corners are view positions, so the rectangle is shifted by the scroll offset to
        // meet the hit boxes. The selection is then built afresh on each move, so notes drop out
        // again when the rectangle shrinks. Touching a box is enough; it need not lie inside.
        const auto r = juce::Rectangle<float> (gesture.start, gesture.current).translated (0.0f, (float) scrollY);
        selectedKeys.clear();
        if (r.getWidth() > 0 && r.getHeight() > 0)
            for (const auto& h : geo().hits)
                if (h.box.w > 0 && h.box.h > 0 && h.box.x < r.getRight() && h.box.y < r.getBottom()
                    && h.box.x + h.box.w > r.getX() && h.box.y + h.box.h > r.getY())
                    selectedKeys[key (h.src)] = h.src;
        mirrorSelection();
        repaint();
        return;
    }
    if (! gesture.dragNotes)
        return;
    // Movement up to 3 px counts as a click, so a shaky press does not shift notes. Once passed,
    // the threshold stays passed, and dragging back to the start gives a distance of 0 and
    // restores the stored values.
    if (! gesture.moved)
    {
        if (pos.getDistanceFrom (gesture.start) <= 3.0f)
            return;
        gesture.moved = true;
    }
    // Each step applies against the notes as they were at the press.
    const double g = gridStep();
    // A beat is a fixed width here, 6 times the scale and at least 12 px, whatever the spacing of
    // the bar. With scale 8 that is 48 px: a move of 40 px is 0.83 beats, or 1.67 steps of 0.5,
    // which rounds to 2 steps and gives d = 1.
    const double d = roundAway ((pos.x - gesture.start.x) / std::max (6.0 * scale, 12.0) / g) * g;
    if (gesture.resize)
    {
        // Most mouse moves stay within one grid step. They end here, so the owner gets no edit
        // that would change nothing.
        if (std::abs (d - gesture.lastBeats) < 1e-9)
            return;
        const bool stepped = dragStep ([&] (Song&) {
            for (const auto& o : gesture.origs)
                if (auto* n = noteFor (o.src))
                    n->len = std::max (o.len + d, g);
            return true;
        });
        // lastBeats moves on only after the step was accepted, so a refused step is tried again on
        // the next mouse move.
        if (! stepped)
            return;
        gesture.lastBeats = d;
        layoutDirty = true;
        repaint();
        return;
    }
    // Half a staff space is one step, and y grows downwards, so the sign is turned to make up
    // positive. With scale 8, dragging up 12 px gives steps = -3 and raises the notes by 3 staff
    // steps, or by 3 semitones with Alt.
    const int steps = juce::roundToInt ((pos.y - gesture.start.y) / (0.5f * scale));
    // The same distance means semitones with Alt and staff steps without, so each mode keeps its
    // own last value. It is a reference because the accepted value is written back below.
    int& compared = alt ? gesture.lastSemis : gesture.lastSteps;
    const bool repitch = -steps != compared;
    const bool shift = std::abs (d - gesture.lastBeats) > 1e-9;
    if (! repitch && ! shift)
        return;
    // Pitch and time go into one function, so a diagonal move reaches the owner as a single step.
    // Drum notes in a mixed selection follow in time but keep their pitch.
    const bool stepped = dragStep ([&] (Song&) {
        if (repitch)
            for (const auto& o : gesture.origs)
                if (auto* n = noteFor (o.src); n != nullptr && ! trackIsDrum (o.src.track))
                    n->pitch = alt ? juce::jlimit (0, 127, o.pitch - steps) : pitchAtStepDelta (o.pitch, -steps);
        if (shift)
            for (const auto& o : gesture.origs)
                if (auto* n = noteFor (o.src))
                    n->start = std::max (0.0, o.start + d);
        return true;
    });
    if (! stepped)
        return;
    if (repitch)
    {
        compared = -steps;
        if (auto* a = noteFor (gesture.anchor))
            auditionBlip (gesture.anchor.track, a->pitch, a->vel, 0);
    }
    if (shift)
        gesture.lastBeats = d;
    layoutDirty = true;
    repaint();
}

void ScorePage::mouseUp (const juce::MouseEvent& e) { release (e.position); }

void ScorePage::release (juce::Point<float> pos)
{
    if (auditioning)
    {
        auditioning = false;
        if (onAuditionStop)
            onAuditionStop();
    }
    if (gesture.marquee)
    {
        // The click test needs the gesture's start, so it has to run before the gesture is
        // cleared.
        const bool click = pos.getDistanceFrom (gesture.start) <= 3.0f;
        gesture = {};
        int sys = 0, staff = 0, p = 0;
        double beat = 0;
        if (click && seekTo && placeAt (pos, sys, staff, beat, p))
        {
            const auto& st = model().staves[(size_t) staff];
            // A staff that stands for several tracks has no single track of its own; the first of
            // its list then decides whether the staff is locked. A locked one does not seek.
            const int t = st.track >= 0 ? st.track : (st.tracks.empty() ? -1 : st.tracks.front());
            // Seeks snap to quarter beats whatever the note grid is: beat 5.3 becomes 21.2
            // quarters, rounds to 21 and gives 5.25.
            if (t >= 0 && song != nullptr && t < (int) song->tracks.size() && ! song->tracks[(size_t) t].locked)
                seekTo (std::max (0.0, std::round (beat * 4.0) / 4.0));
        }
        repaint();
        return;
    }
    // Saved before the reset, since it says whether a drag step was made. A plain click on a note
    // made none, so there is no song edit to end.
    const bool stepped = gesture.stepped;
    gesture = {};
    if (stepped && owner != nullptr && owner->endSongEdit())
        edited();
}

void ScorePage::mouseMove (const juce::MouseEvent& e)
{
    mousePos = e.position;
    const bool inView = e.position.y > (float) toolbarH - 1.0f && e.position.y < (float) getHeight() - 22.0f;
    const auto* h = inView ? hitAt (e.position) : nullptr;
    const auto k = h != nullptr ? key (h->src) : juce::String();
    hoverRef = h != nullptr ? h->src : score::SrcRef { -1, -1 };
    // A place to insert is looked up only when no note is under the pointer and nothing else
    // claims the page; otherwise the empty target clears an earlier preview.
    const auto target = h == nullptr && inView && ! takeOnStand && ! stepMode && ! helpShown ? resolveInsert (e.position)
                                                                                            : InsertTarget();
    const bool moved = target.ok != hoverInsert.ok
                       || (target.ok && (target.staff != hoverInsert.staff || std::abs (target.beat - hoverInsert.beat) > 1e-9
                                         || target.pos != hoverInsert.pos));
    // While a target is valid, each move repaints, because the bubble with the note's name follows
    // the pointer even when the snapped place is the same. Otherwise a change of hovered note or
    // target is needed.
    const bool again = target.ok || k != hoverKey || moved;
    hoverKey = k;
    hoverInsert = target;
    if (again)
        repaint();
}

void ScorePage::mouseExit (const juce::MouseEvent&)
{
    if (hoverKey.isNotEmpty() || hoverInsert.ok)
    {
        // hoverRef keeps its old value, which is harmless to the readout: it reads hoverRef only
        // while hoverKey is not empty.
        hoverKey = {};
        hoverInsert = {};
        repaint();
    }
}

// ---- keyboard ----------------------------------------------------------------------

bool ScorePage::keyPressed (const juce::KeyPress& k)
{
    const auto c = k.getTextCharacter();
    // Clearing bit 0x20 turns a lower case letter into its capital, as n (0x6E) into N (0x4E), so
    // the letter keys work with and without Shift.
    const auto upper = (juce::juce_wchar) (c & ~0x20);
    const int code = k.getKeyCode();
    const auto mods = k.getModifiers();
    const auto done = [this] {
        repaint();
        return true;
    };
    if (c == '?')
    {
        helpShown = ! helpShown;
        return done();
    }
    if (helpShown)
    {
        helpShown = false;
        return done();
    }
    // Each Escape undoes one layer: step mode first, then the selection, then the staff focus.
    // With nothing left it returns false so that the key can go on to another handler.
    if (code == juce::KeyPress::escapeKey)
    {
        if (stepMode)
            stepMode = false;
        else if (! selectedKeys.empty())
        {
            selectedKeys.clear();
            mirrorSelection();
        }
        else if (focusTrack != -2)
        {
            focusTrack = -2;
            scopeTrack = -1;
            layoutDirty = true;
        }
        else
            return false;
        return done();
    }
    // Everything below edits notes or entry settings, so it is shut off while a take is on the
    // stand. Help and Escape above still work.
    if (takeOnStand)
        return false;
    if (upper == 'N' && ! mods.isCommandDown())
    {
        toggleStepMode();
        return done();
    }
    if (stepMode && ((c >= 'a' && c <= 'g') || (c >= 'A' && c <= 'G')))
    {
        stepInsertLetter (c >= 'a' ? c - 'a' : c - 'A');
        return done();
    }
    if (stepMode && upper == 'R')
    {
        stepBeat += gridStep();
        scrollToBeat (stepBeat);
        return done();
    }
    // This must stay ahead of the delete test further down. Step entry leaves its newest note
    // selected, and Backspace would otherwise delete it instead of moving the caret back.
    if (stepMode && code == juce::KeyPress::backspaceKey)
    {
        stepBeat = std::max (0.0, stepBeat - gridStep());
        scrollToBeat (stepBeat);
        return done();
    }
    // The digit is an index into the table, so 3 picks dens[2], a quarter.
    if (c >= '1' && c <= '6' && ! mods.isCommandDown())
    {
        static const int dens[] = { 1, 2, 4, 8, 16, 32 };
        insertDen = dens[c - '1'];
        return done();
    }
    if (c == '.')
    {
        insertDotted = ! insertDotted;
        return done();
    }
    if (upper == 'T')
    {
        insertTriplet = ! insertTriplet;
        return done();
    }
    if (mods.isCommandDown())
    {
        // Key codes can arrive in lower case, so they are brought to capitals before the
        // comparison. Other Ctrl combinations fall through, which is how Ctrl with Up or Down
        // reaches arrowEdit.
        const int letter = code >= 'a' && code <= 'z' ? code - 32 : code;
        if (letter == 'A')
            selectAll();
        else if (letter == 'C')
            copySelection();
        else if (letter == 'D')
            duplicateSelection();
        else if (letter == 'V')
            pasteClipboard();
        else if (letter == 'X')
        {
            // The copy has to come first, since it reads the notes that the next line deletes.
            copySelection();
            deleteSelection();
        }
        if (letter == 'A' || letter == 'C' || letter == 'D' || letter == 'V' || letter == 'X')
            return done();
    }
    if ((code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey) && ! selectedKeys.empty())
    {
        deleteSelection();
        return done();
    }
    if ((code == juce::KeyPress::upKey || code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey
         || code == juce::KeyPress::rightKey)
        && ! selectedKeys.empty())
    {
        arrowEdit (code, mods);
        return done();
    }
    return false;
}

void ScorePage::arrowEdit (int code, const juce::ModifierKeys& mods)
{
    const double g = gridStep();
    const double o = code == juce::KeyPress::rightKey ? g : -g;
    const int t = code == juce::KeyPress::upKey ? 1 : -1;
    const bool vertical = code == juce::KeyPress::upKey || code == juce::KeyPress::downKey;
    const SongNote* last = nullptr;
    int lastTrack = -1;
    edit ([&] (Song&) {
        for (const auto& [k, src] : selectedKeys)
        {
            auto* n = noteFor (src);
            if (n == nullptr)
                continue;
            if (vertical)
            {
                // Shift is tested before the drum check because velocity applies to drums too.
                // Each press moves it by 0.06 between 0.05 and 1.0: 0.85 goes to 0.91, 0.97 and
                // then stops at 1.0.
                if (mods.isShiftDown())
                    n->vel = juce::jlimit (0.05, 1.0, n->vel + 0.06 * t);
                else if (trackIsDrum (src.track))
                    continue;
                else if (mods.isCommandDown())
                    n->pitch = juce::jlimit (0, 127, n->pitch + 12 * t);
                else if (mods.isAltDown())
                    n->pitch = juce::jlimit (0, 127, n->pitch + t);
                else
                    n->pitch = pitchAtStepDelta (n->pitch, t);
                // Kept for the vertical keys only, so a change of pitch or velocity is heard once
                // after the edit, while time and length nudges are silent.
                last = n;
                lastTrack = src.track;
            }
            else if (mods.isAltDown())
                n->len = std::max (n->len + o, g);
            else
                n->start = std::max (0.0, n->start + o);
        }
        return true;
    });
    if (last != nullptr)
        auditionBlip (lastTrack, last->pitch, last->vel, 180);
}

void ScorePage::toggleStepMode()
{
    if (stepMode)
    {
        stepMode = false;
        repaint();
        return;
    }
    if (song == nullptr)
        return;
    rebuildIfNeeded();
    // The last entry track is kept while it is still in range and pitched. Otherwise the first
    // pitched staff is taken, and without one step mode stays off.
    if (! (entryTrack >= 0 && entryTrack < (int) song->tracks.size() && ! trackIsDrum (entryTrack)))
    {
        entryTrack = -1;
        for (const auto& s : model().staves)
            if (! s.drums && s.track >= 0)
            {
                entryTrack = s.track;
                break;
            }
        if (entryTrack < 0)
            return;
    }
    const double g = gridStep();
    const double p = getPlayhead ? getPlayhead() : -1.0;
    // The caret starts at the playhead snapped to the grid: 5.3 with a step of 0.5 gives 5.5. A
    // negative playhead, or none to ask, starts it at 0.
    stepBeat = p >= 0 ? roundAway (p / g) * g : 0.0;
    stepMode = true;
    scrollToBeat (stepBeat);
    repaint();
}

int ScorePage::pitchForLetter (int letter) const
{
    // Letters count from A but scale steps count from C, so A maps to 5, B to 6 and C to 0.
    static const int letterOf[] = { 5, 6, 0, 1, 2, 3, 4 };
    const int s = letterOf[juce::jlimit (0, 6, letter)];
    // The second modulo handles alterations below zero: a C flat is 0 - 1 = -1 and wraps to 11.
    const int q = ((score::naturalPc (s) + score::keyAlter (model().key, s)) % 12 + 12) % 12;
    const int r = lastPitch < 0 ? 60 : lastPitch;
    int best = q, bestD = 1 << 30;
    // Tries the letter in each octave and keeps the one nearest the last pitch. After 60, an A
    // (pitch class 9) gives 57, 3 away, rather than 69, 9 away. On a tie the lower one stays,
    // since it is tried first.
    for (int j = 0; j <= 10; ++j)
    {
        const int cand = q + 12 * j;
        if (cand > 127)
            break;
        const int d = std::abs (cand - r);
        if (d < bestD)
        {
            bestD = d;
            best = cand;
        }
    }
    return best;
}

int ScorePage::pitchAtStepDelta (int pitch, int steps) const
{
    const auto sp = score::spellPitch (pitch, model().key);
    // The line index counts scale steps, seven to an octave. Index 37 is step 2 in octave 5, so in
    // C major it gives 4 + 60 = 64. The double modulo keeps the step in 0 to 6 for a negative
    // index too. The result takes the key's own alteration, so an accidental on the old note is
    // not carried along.
    const int index = sp.line + steps;
    const int step = ((index % 7) + 7) % 7;
    const int p = score::naturalPc (step) + score::keyAlter (model().key, step) + 12 * ((index - step) / 7);
    return juce::jlimit (0, 127, p);
}

void ScorePage::stepInsertLetter (int letter)
{
    if (! stepMode || entryTrack < 0)
        return;
    const int p = pitchForLetter (letter);
    const double g = gridStep();
    int idx = -1;
    // The caret and the reference pitch move only after a successful insert. Each new pitch then
    // becomes the reference for the next letter, so a melody runs on without octave jumps.
    if (! edit ([&] (Song&) { return (idx = insertNote (entryTrack, stepBeat, g, p, 0.85)) >= 0; }))
        return;
    lastPitch = p;
    stepBeat += g;
    selectedKeys.clear();
    selectedKeys[key ({ entryTrack, idx })] = { entryTrack, idx };
    mirrorSelection();
    auditionBlip (entryTrack, p, 0.85, 200);
    scrollToBeat (stepBeat);
}

void ScorePage::selectAll()
{
    if (song == nullptr)
        return;
    rebuildIfNeeded();
    selectedKeys.clear();
    // Walks the staves of the model, not the song's track list, so a track without a staff is not
    // selected.
    for (const auto& s : model().staves)
        for (int t : staffTracks (s))
            if (t >= 0 && t < (int) song->tracks.size())
                for (int i = 0; i < (int) song->tracks[(size_t) t].notes.size(); ++i)
                    selectedKeys[key ({ t, i })] = { t, i };
    mirrorSelection();
    repaint();
}

void ScorePage::copySelection()
{
    if (song == nullptr || selectedKeys.empty())
        return;
    clipboard.clear();
    double origin = 1e300;
    // The first pass finds the earliest start, and the second stores each note relative to it. If
    // no reference resolves to a note, origin keeps its start value and the function leaves with
    // an empty clipboard.
    for (const auto& [k, src] : selectedKeys)
        if (auto* n = noteFor (src))
            origin = std::min (origin, n->start);
    if (origin == 1e300)
        return;
    double span = 0;
    for (const auto& [k, src] : selectedKeys)
        if (auto* n = noteFor (src))
        {
            clipboard.push_back ({ src.track, n->start - origin, n->len, n->vel, n->pitch });
            span = std::max (span, n->start - origin + n->len);
        }
    const double g = gridStep();
    clipOrigin = origin;
    // The span is rounded up to whole grid steps so that a duplicate starts on the grid pattern of
    // the original: 1.75 with a step of 0.5 becomes 2. The small subtraction keeps rounding noise
    // from adding a step to a span that already fits.
    clipSpan = std::max (g, std::ceil (span / g - 1e-9) * g);
}

void ScorePage::deleteSelection()
{
    if (selectedKeys.empty())
        return;
    std::vector<score::SrcRef> refs;
    for (const auto& [k, src] : selectedKeys)
        refs.push_back (src);
    deleteNotes (refs);
}

void ScorePage::pasteClipboard()
{
    if (clipboard.empty())
        return;
    // The step caret wins, then the playhead if it is not negative, then the place the notes were
    // copied from.
    double place = clipOrigin;
    if (stepMode)
        place = stepBeat;
    else if (const double p = getPlayhead ? getPlayhead() : -1.0; p >= 0)
        place = p;
    const double g = gridStep();
    pasteNotesAt (std::max (0.0, std::round (place / g) * g));
}

void ScorePage::duplicateSelection()
{
    if (selectedKeys.empty())
        return;
    copySelection();
    // The copy lands right behind the original: notes from beat 4 with a span of 2 repeat at 6.
    // pasteNotesAt selects the new notes, so pressing the key again continues the chain. This
    // replaces the clipboard.
    if (! clipboard.empty())
        pasteNotesAt (clipOrigin + clipSpan);
}

void ScorePage::pasteNotesAt (double b)
{
    if (song == nullptr || clipboard.empty())
        return;
    // All notes go in as one edit, each to the track it was copied from. Notes that insertNote
    // refuses are left out of the new selection.
    edit ([&] (Song&) {
        selectedKeys.clear();
        for (const auto& c : clipboard)
        {
            const int idx = insertNote (c.track, b + c.offset, c.len, c.pitch, c.vel);
            if (idx >= 0)
                selectedKeys[key ({ c.track, idx })] = { c.track, idx };
        }
        mirrorSelection();
        return true;
    });
}

} // namespace veskdaw
