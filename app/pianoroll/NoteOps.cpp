/*
 * Edits, selects and stamps notes in a NoteTarget, and links those operations to a menu and to
 * named commands. buildOpsMenu and actionOfName both produce an OpsAction, and runOpsAction
 * carries it out and reports whether notes, the selection or only the stamp mode changed. The
 * editing operations take their notes from selOrAll, directly or through selStacks, so an empty
 * selection means the whole track. Selections and focus are indices into the note list, so code
 * that erases notes must rebuild them.
 */
#include "pianoroll/NoteOps.h"

#include <algorithm>
#include <cmath>

namespace veskdaw::noteops
{
namespace
{
double gridOr (double grid, double fallback)
{
    // Callers divide by the result or step a loop with it, so a zero or negative grid must not get
    // through.
    return grid > 0 ? grid : fallback;
}

// Indices sorted by start, ascending; equal starts keep their order.
std::vector<unsigned> byStart (const std::vector<SongNote>& notes, std::vector<unsigned> idx)
{
    std::stable_sort (idx.begin(), idx.end(), [&] (unsigned a, unsigned b) { return notes[a].start < notes[b].start; });
    return idx;
}

void focusLowest (NoteTarget& t)
{
    t.focusNote = t.selection.empty() ? -1 : (int) *t.selection.begin();
}

// Appends a stamped tone unless it is out of range or already sounds there.
bool addTone (NoteTarget& t, double start, double len, int tone)
{
    if (tone < 0 || tone > 127)
        return false;
    // Same pitch within 0.0001 beats counts as already sounding. The false result keeps the
    // refused tone out of the count in stampAt.
    for (const auto& n : t.notes)
        if (n.pitch == tone && std::abs (n.start - start) < 1e-4)
            return false;
    t.notes.push_back ({ start, len, tone, 0.8, 1.0 });
    t.selection.insert ((unsigned) (t.notes.size() - 1));
    return true;
}
} // namespace

double NoteTarget::clampStart (double start) const
{
    // The lower bound is applied last, so a total shorter than 0.05 beats gives 0 and not a
    // negative start.
    return std::max (0.0, std::min (start, totalBeats - 0.05));
}

std::vector<unsigned> selOrAll (const std::vector<SongNote>& notes, const Selection& selection)
{
    std::vector<unsigned> out;
    if (selection.empty())
    {
        out.reserve (notes.size());
        for (size_t i = 0; i < notes.size(); ++i)
            out.push_back ((unsigned) i);
        return out;
    }
    // Indices past the end are dropped, which lets callers index the notes without checking. A
    // selection holding only such indices yields nothing, not the whole track.
    for (auto i : selection)
        if (i < notes.size())
            out.push_back (i);
    return out;
}

std::vector<Stack> selStacks (const std::vector<SongNote>& notes, const Selection& selection)
{
    std::vector<Stack> stacks;
    for (auto i : selOrAll (notes, selection))
    {
        const double s = notes[i].start;
        // Each note is compared with the start of the stack's first note, so closeness does not
        // chain: starts 0, 0.0008 and 0.0016 make two stacks, with the third note alone.
        auto it = std::find_if (stacks.begin(), stacks.end(), [s] (const Stack& k) { return std::abs (k.start - s) < 0.001; });
        if (it == stacks.end())
            stacks.push_back ({ s, { i } });
        else
            it->indices.push_back (i);
    }
    return stacks;
}

bool quantize (NoteTarget& t, double strength)
{
    const double g = gridOr (t.gridBeats, 0.25);
    const auto idx = selOrAll (t.notes, t.selection);
    for (auto i : idx)
    {
        auto& n = t.notes[i];
        // Strength is the share of the way to the grid line. On a 0.25 grid a start of 1.1 has its
        // line at 1.0, so strength 0.5 moves it to 1.05.
        const double q = std::round (n.start / g) * g;
        n.start = t.clampStart (n.start + (q - n.start) * strength);
    }
    return true;
}

bool humanize (NoteTarget& t)
{
    const auto idx = selOrAll (t.notes, t.selection);
    // The seed comes from the notes themselves, so the same notes always move the same way.
    juce::uint64 h = 1469;
    for (auto i : idx)
        h = h * 31u + (juce::uint64) (juce::int64) (t.notes[i].pitch * 7)
            + (juce::uint64) (juce::int64) std::trunc (t.notes[i].start * 96.0);
    juce::Random random ((juce::int64) h);
    // Each note takes two draws in index order, first for the start (up to 0.03 beats either way),
    // then for the velocity (up to 8 percent either way). An extra draw or a changed order would
    // alter the result for the same notes.
    for (auto i : idx)
    {
        auto& n = t.notes[i];
        n.start = t.clampStart (n.start + (random.nextDouble() - 0.5) * 0.06);
        n.vel = juce::jlimit (0.05, 1.0, n.vel * (1.0 + (random.nextDouble() - 0.5) * 0.16));
    }
    return true;
}

bool legato (NoteTarget& t)
{
    const auto idx = byStart (t.notes, selOrAll (t.notes, t.selection));
    // Each note is stretched or cut to the start of the next one in the working set, not of the
    // next one in the track. The last keeps its length. Starts 0, 1 and 2.5 give lengths 1 and
    // 1.5. Writing the test as k + 1 avoids wrapping below zero when the set is empty.
    for (size_t k = 0; k + 1 < idx.size(); ++k)
        t.notes[idx[k]].len = std::max (t.notes[idx[k + 1]].start - t.notes[idx[k]].start, 0.05);
    return true;
}

bool mirror (NoteTarget& t)
{
    const auto idx = selOrAll (t.notes, t.selection);
    int lo = 127, hi = 0;
    for (auto i : idx)
    {
        lo = std::min (lo, t.notes[i].pitch);
        hi = std::max (hi, t.notes[i].pitch);
    }
    // The starting bounds are crossed on purpose: with no notes they stay at 127 and 0 and end the
    // call here.
    if (lo > hi)
        return false;
    // Reflects about the middle of the used range, so lowest and highest swap: 60, 64, 67 become
    // 67, 63, 60.
    for (auto i : idx)
        t.notes[i].pitch = juce::jlimit (0, 127, lo + hi - t.notes[i].pitch);
    return true;
}

bool retrograde (NoteTarget& t)
{
    const auto idx = selOrAll (t.notes, t.selection);
    double first = 1e18, end = -1e18;
    for (auto i : idx)
    {
        first = std::min (first, t.notes[i].start);
        end = std::max (end, t.notes[i].start + t.notes[i].len);
    }
    if (first >= end)
        return false;
    for (auto i : idx)
    {
        auto& n = t.notes[i];
        // The distance from a note's end to the end of the phrase becomes its distance from the
        // phrase start. Notes spanning 0 to 1 and 1 to 3 move to 2 and 0, with their lengths kept.
        n.start = std::max (0.0, end - (n.start + n.len) + first);
    }
    return true;
}

bool stretch (NoteTarget& t, double f)
{
    const auto idx = selOrAll (t.notes, t.selection);
    double anchor = 1e18;
    for (auto i : idx)
        anchor = std::min (anchor, t.notes[i].start);
    if (anchor > 1e17)
        return false;
    for (auto i : idx)
    {
        auto& n = t.notes[i];
        // The earliest start stays fixed and the other starts scale away from it: with the anchor
        // at 4 and a factor of 2, a note at 5 goes to 6. The start must be set before the length,
        // because the length is cut to the room left after the new start.
        n.start = t.clampStart (anchor + (n.start - anchor) * f);
        const double len = n.len * f;
        n.len = len < 0.05 ? 0.05 : std::min (len, t.totalBeats - n.start);
    }
    return true;
}

bool velRamp (NoteTarget& t, bool up)
{
    const auto idx = byStart (t.notes, selOrAll (t.notes, t.selection));
    if (idx.size() < 2)
        return false;
    // Two notes are the minimum because this divisor is one less than their number. Four notes
    // ramping up get 0.4, 0.6, 0.8 and 1.0.
    const double n = (double) (idx.size() - 1);
    for (size_t j = 0; j < idx.size(); ++j)
    {
        const double v = up ? 0.4 + 0.6 * (double) j / n : 1.0 - 0.6 * (double) j / n;
        t.notes[idx[j]].vel = juce::jlimit (0.05, 1.0, v);
    }
    return true;
}

bool strum (NoteTarget& t, double ms, bool up)
{
    const auto stacks = selStacks (t.notes, t.selection);
    if (std::none_of (stacks.begin(), stacks.end(), [] (const Stack& s) { return s.indices.size() >= 2; }))
        return false;
    // Milliseconds become beats: at 120 bpm, 15 ms is 120 * 15 / 60000 = 0.03 beats.
    const double step = std::max (t.bpm, 1.0) * ms / 60000.0;
    for (const auto& s : stacks)
    {
        if (s.indices.size() < 2)
            continue;
        // The order is sorted in a copy because the stacks are read only here. They were all
        // grouped before any start moved, so shifted notes cannot change the grouping.
        auto idx = s.indices;
        std::stable_sort (idx.begin(), idx.end(), [&] (unsigned a, unsigned b)
                          { return up ? t.notes[a].pitch < t.notes[b].pitch : t.notes[a].pitch > t.notes[b].pitch; });
        for (size_t k = 0; k < idx.size(); ++k)
        {
            auto& n = t.notes[idx[k]];
            const double d = (double) k * step;
            n.start = t.clampStart (n.start + d);
            // The delay is taken off the length so that the note still ends where it did, unless
            // less than 0.05 beats would remain.
            n.len = n.len - d > 0.05 ? n.len - d : 0.05;
        }
    }
    return true;
}

bool arpeggiate (NoteTarget& t, int mode)
{
    const double g = gridOr (t.gridBeats, 0.25);
    std::vector<SongNote> made;
    std::vector<unsigned> gone;
    for (const auto& s : selStacks (t.notes, t.selection))
    {
        if (s.indices.size() < 2)
            continue;
        std::vector<int> pitches;
        double longest = 0.0, velSum = 0.0;
        for (auto i : s.indices)
        {
            pitches.push_back (t.notes[i].pitch);
            longest = std::max (longest, t.notes[i].len);
            velSum += t.notes[i].vel;
            gone.push_back (i);
        }
        const double vel = velSum / (double) s.indices.size();
        std::sort (pitches.begin(), pitches.end());
        std::vector<int> seq = pitches;
        if (mode == arpDown)
            std::reverse (seq.begin(), seq.end());
        else if (mode == arpUpDown && pitches.size() >= 3)
            for (size_t k = pitches.size() - 2; k >= 1; --k)
                seq.push_back (pitches[k]);

        const double end = s.start + longest;
        size_t k = 0;
        // The pattern fills the stack's longest note in grid steps and the last step is cut to
        // fit: 0.9 beats on a 0.25 grid gives three notes of 0.25 and one of 0.15. The tolerance
        // prevents a sliver note from rounding.
        for (double at = s.start; at < end - 1e-6; at += g, ++k)
            made.push_back ({ at, std::min (end - at, g), seq[k % seq.size()], vel, 1.0 });
    }
    if (gone.empty())
        return false;

    // Erasing from the highest index down keeps the remaining indices valid.
    std::sort (gone.begin(), gone.end(), std::greater<>());
    for (auto i : gone)
        t.notes.erase (t.notes.begin() + (std::ptrdiff_t) i);
    // The erased notes have shifted the others, so the old selection is meaningless and is rebuilt
    // from the new notes at the end of the list.
    t.selection.clear();
    for (const auto& n : made)
    {
        t.notes.push_back (n);
        t.selection.insert ((unsigned) (t.notes.size() - 1));
    }
    t.focusNote = made.empty() ? -1 : (int) t.notes.size() - 1;
    return true;
}

bool repeatRight (NoteTarget& t)
{
    const auto idx = selOrAll (t.notes, t.selection);
    double first = 1e18, end = -1e18;
    for (auto i : idx)
    {
        first = std::min (first, t.notes[i].start);
        end = std::max (end, t.notes[i].start + t.notes[i].len);
    }
    if (end <= first)
        return false;
    const double g = std::max (0.25, gridOr (t.gridBeats, 0.25));
    // The shift is the phrase length rounded up to whole grid steps: 3.9 beats on a 0.25 grid
    // shifts by 4. The tolerance keeps an exact fit from gaining one more step.
    const double shift = std::ceil ((end - first) / g - 1e-9) * g;
    std::vector<SongNote> copies;
    for (auto i : idx)
    {
        auto c = t.notes[i];
        c.start += shift;
        if (c.start < t.totalBeats)
            copies.push_back (c);
    }
    // Selecting the copies lets the next call continue from them. Copies starting at or after the
    // end of the song were left out above.
    t.selection.clear();
    for (const auto& c : copies)
    {
        t.notes.push_back (c);
        t.selection.insert ((unsigned) (t.notes.size() - 1));
    }
    return true;
}

bool splitNoteAt (NoteTarget& t, size_t index, double beat)
{
    if (index >= t.notes.size())
        return false;
    // This has to be a copy: the original is shortened and the list may reallocate before its
    // values are used for the right half.
    const auto n = t.notes[index];
    const double end = n.start + n.len;
    auto inside = [&] (double c) { return c > n.start + 0.02 && c < end - 0.02; };
    double cut = t.gridBeats > 0 ? std::round (beat / t.gridBeats) * t.gridBeats : beat;
    // The grid position is preferred, but if it would leave a part of 0.02 beats or less the exact
    // position is tried. On a note from 0 to 1 with a 0.5 grid, a cut at 0.1 rounds to 0, so 0.1
    // is used.
    if (! inside (cut))
        cut = beat;
    if (! inside (cut))
        return false;
    t.notes[index].len = cut - n.start;
    t.notes.push_back ({ cut, end - cut, n.pitch, n.vel, n.chance });
    t.selection = { (unsigned) index, (unsigned) (t.notes.size() - 1) };
    t.focusNote = (int) index;
    return true;
}

juce::String stampName (int mode)
{
    // The position in this list is the mode number that stampIntervals, stampAt and the menu use,
    // so an entry inserted in the middle would shift the meaning of those after it.
    static const char* const names[stampModeCount] = { "none (single note)", "maj", "min", "7", "m7", "maj7",
                                                       "sus2", "sus4", "add9", "spine (chord track, voiced)" };
    return mode >= 0 && mode < stampModeCount ? names[mode] : "";
}

std::vector<int> stampIntervals (int mode)
{
    // Semitones above the stamped pitch, which is not itself in the list. Modes 0 and 9 return
    // nothing: one adds no tones, the other reads the song's chord in stampAt.
    switch (mode)
    {
        case 1: return { 4, 7 };
        case 2: return { 3, 7 };
        case 3: return { 4, 7, 10 };
        case 4: return { 3, 7, 10 };
        case 5: return { 4, 7, 11 };
        case 6: return { 2, 7 };
        case 7: return { 5, 7 };
        case 8: return { 4, 7, 14 };
        default: return {};
    }
}

int stampAt (NoteTarget& t, int mode, double start, double len, int pitch)
{
    int added = 0;
    if (mode >= 1 && mode <= 8)
    {
        for (int iv : stampIntervals (mode))
        {
            // Snapping or clamping can bring two intervals to the same tone, and addTone then
            // refuses the second. Without a snap, pitch 125 as "maj" gives 129 and 132, both
            // clamped to 127, so at most one note is added.
            const int tone = juce::jlimit (0, 127, t.snapPitch ? t.snapPitch (pitch + iv, start) : pitch + iv);
            added += addTone (t, start, len, tone) ? 1 : 0;
        }
        return added;
    }
    if (mode != 9 || t.song == nullptr)
        return 0;

    const auto* chord = notes::chordInForce (*t.song, start);
    if (chord == nullptr || (chord->pcMask & 0xfff) == 0)
        return 0;
    const int root = ((chord->root % 12) + 12) % 12;
    int bass = -1;
    // The bass is the nearest root at least 7 semitones below the pitch: for 72 over a root of 0
    // it is 60. Low pitches may have none, and bass then stays -1.
    if (pitch > 6)
        for (int q = pitch - 7; q >= 0; --q)
            if (q % 12 == root)
            {
                bass = q;
                break;
            }
    if (bass >= 0)
        added += addTone (t, start, len, bass) ? 1 : 0;

    bool used[12] = {};
    // The root counts as used from the start, so the upper voices never double it.
    used[root] = true;
    int tones = 0;
    // Walks down from the pitch towards the bass, taking up to three different chord tones. Pitch
    // 72 over a C major chord gives 67 and 64 above the bass 60.
    for (int q = pitch - 1; q > bass && q >= 0 && tones < 3; --q)
    {
        const int pc = q % 12;
        if (used[pc] || (chord->pcMask >> pc & 1) == 0)
            continue;
        used[pc] = true;
        // Counted before addTone is asked, so a tone that already sounds still takes up one of the
        // three places.
        ++tones;
        added += addTone (t, start, len, q) ? 1 : 0;
    }
    return added;
}

void selectSamePitch (NoteTarget& t, int pitch, bool inRange, double rangeStart, double rangeEnd)
{
    // The range applies only when it is switched on and not empty. It includes its start and
    // excludes its end, so a note on the border belongs to the later range.
    const bool range = inRange && rangeStart < rangeEnd;
    t.selection.clear();
    for (size_t i = 0; i < t.notes.size(); ++i)
    {
        const auto& n = t.notes[i];
        if (n.pitch == pitch && (! range || (n.start >= rangeStart && n.start < rangeEnd)))
            t.selection.insert ((unsigned) i);
    }
    focusLowest (t);
}

void selectStacked (NoteTarget& t)
{
    t.selection.clear();
    for (size_t i = 0; i < t.notes.size(); ++i)
        for (size_t j = 0; j < t.notes.size(); ++j)
        {
            const auto& a = t.notes[i];
            const auto& b = t.notes[j];
            // Stacked here means true duplicates, with equal pitch, start and length, unlike
            // selStacks, which groups by start alone. Every note is tested against all others, so
            // each copy is selected, including the first.
            if (i != j && a.pitch == b.pitch && std::abs (a.start - b.start) < 0.0001 && std::abs (a.len - b.len) < 0.0001)
            {
                t.selection.insert ((unsigned) i);
                break;
            }
        }
    focusLowest (t);
}

void invertSelection (NoteTarget& t)
{
    // Built separately because the loop still reads the old selection.
    Selection inverted;
    for (size_t i = 0; i < t.notes.size(); ++i)
        if (t.selection.count ((unsigned) i) == 0)
            inverted.insert ((unsigned) i);
    t.selection = std::move (inverted);
    focusLowest (t);
}

juce::PopupMenu buildOpsMenu (const OpsMenuState& state, std::function<void (OpsAction)> run)
{
    // Each item keeps its own copy of run, because the menu is used after this function has
    // returned. An empty run makes the items do nothing.
    auto item = [run] (OpsAction a) { return [run, a] { if (run) run (a); }; };
    using A = OpsAction;

    juce::PopupMenu quant;
    quant.addItem ("100% (Q)", item ({ A::quantize, 1.0 }));
    quant.addItem ("75%", item ({ A::quantize, 0.75 }));
    quant.addItem ("50% (shift+Q)", item ({ A::quantize, 0.5 }));
    quant.addItem ("25%", item ({ A::quantize, 0.25 }));

    juce::PopupMenu strumArp;
    strumArp.addItem ("Strum up 15ms", item ({ A::strum, 15, true }));
    strumArp.addItem ("Strum up 35ms", item ({ A::strum, 35, true }));
    strumArp.addItem ("Strum down 15ms", item ({ A::strum, 15, false }));
    strumArp.addItem ("Strum down 35ms", item ({ A::strum, 35, false }));
    strumArp.addSeparator();
    strumArp.addItem ("Arp up @ grid", item ({ A::arp, arpUp }));
    strumArp.addItem ("Arp down @ grid", item ({ A::arp, arpDown }));
    strumArp.addItem ("Arp up-down @ grid", item ({ A::arp, arpUpDown }));

    juce::PopupMenu stamps;
    // Mode 9 takes its tones from the chord track, so it is greyed out when the song has no
    // chords. The current mode is ticked.
    for (int m = 0; m < stampModeCount; ++m)
        stamps.addItem (stampName (m), m < 9 || state.songHasChords, state.stampMode == m, item ({ A::stamp, (double) m }));

    juce::PopupMenu menu;
    menu.addSubMenu ("Quantize to grid", quant);
    menu.addItem ("Humanize (H)", item ({ A::humanize }));
    menu.addItem ("Legato (ctrl+L)", item ({ A::legato }));
    menu.addItem ("Mirror pitch", item ({ A::mirror }));
    menu.addItem ("Retrograde", item ({ A::retrograde }));
    menu.addItem ("Stretch x2", item ({ A::stretch, 2.0 }));
    menu.addItem ("Stretch /2", item ({ A::stretch, 0.5 }));
    menu.addItem ("Velocity ramp up", item ({ A::velRamp, 0, true }));
    menu.addItem ("Velocity ramp down", item ({ A::velRamp, 0, false }));
    menu.addSubMenu ("Strum / Arp", strumArp);
    menu.addSeparator();
    menu.addItem ("Repeat right (ctrl+B)", item ({ A::repeatRight }));
    menu.addSeparator();
    if (state.notePitch >= 0)
        menu.addItem ("Select same pitch (dbl-click)", item ({ A::selectSamePitch, (double) state.notePitch }));
    menu.addItem ("Select stacked notes", item ({ A::selectStacked }));
    menu.addItem ("Invert selection (ctrl+I)", item ({ A::invertSelection }));
    menu.addSeparator();
    menu.addSubMenu ("Chord stamp (rides click + brush)", stamps);
    return menu;
}

OpsOutcome runOpsAction (NoteTarget& t, const OpsAction& a, int& stampMode)
{
    auto edited = [] (bool e) { return e ? OpsOutcome::edited : OpsOutcome::nothing; };
    switch (a.kind)
    {
        case OpsAction::quantize: return edited (quantize (t, a.value));
        case OpsAction::humanize: return edited (humanize (t));
        case OpsAction::legato: return edited (legato (t));
        case OpsAction::mirror: return edited (mirror (t));
        case OpsAction::retrograde: return edited (retrograde (t));
        case OpsAction::stretch: return edited (stretch (t, a.value));
        case OpsAction::velRamp: return edited (velRamp (t, a.flag));
        case OpsAction::strum: return edited (strum (t, a.value, a.flag));
        case OpsAction::arp: return edited (arpeggiate (t, (int) a.value));
        case OpsAction::repeatRight: return edited (repeatRight (t));
        case OpsAction::selectSamePitch: selectSamePitch (t, (int) a.value, false, -1, -1); return OpsOutcome::selection;
        case OpsAction::selectStacked: selectStacked (t); return OpsOutcome::selection;
        case OpsAction::invertSelection: invertSelection (t); return OpsOutcome::selection;
        // Only the mode changes here and no note is touched. stampAt adds the tones later, when it
        // is called with this mode.
        case OpsAction::stamp: stampMode = juce::jlimit (0, stampModeCount - 1, (int) a.value); return OpsOutcome::stamp;
        case OpsAction::none:
        default: return OpsOutcome::nothing;
    }
}

} // namespace veskdaw::noteops

namespace veskdaw::noteops
{
OpsAction actionOfName (const juce::String& op, const juce::var& args)
{
    using A = OpsAction;
    if (op == "quantize")
        return { A::quantize, (double) args.getProperty ("strength", 1.0) };
    if (op == "select_same_pitch")
        return { A::selectSamePitch, (double) (int) args.getProperty ("pitch", -1) };
    static const std::pair<const char*, A::Kind> plain[] = {
        { "humanize", A::humanize }, { "legato", A::legato }, { "mirror", A::mirror },
        { "retrograde", A::retrograde }, { "repeat_right", A::repeatRight },
        { "select_stacked", A::selectStacked }, { "invert_selection", A::invertSelection },
    };
    // Stretch, velocity ramps, strum, arpeggio and stamp have no name here, so asking for them
    // gives the same default action as an unknown name.
    for (const auto& [name, kind] : plain)
        if (op == name)
            return { kind };
    return {};
}
} // namespace veskdaw::noteops
