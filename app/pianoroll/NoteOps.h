#pragma once
// The roll's note operations as plain functions on one track's note list and
// the roll's selection: quantize, humanize, legato, mirror, retrograde,
// stretch, velocity ramps, strum, arpeggiate, repeat right, the knife, chord
// stamps, and the three selection operations; plus the ops menu as data.
//
// Every editing operation returns true when it edited the notes, and false,
// having changed nothing, on its early exit. The roll runs them on a copy of
// its track's notes and hands the result to the song's owner as one edit.
// Indices may be stale: an index that is not below the current note count
// is skipped.

#include "pianoroll/NoteNames.h"
#include "song/Song.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <set>
#include <vector>

namespace veskdaw::noteops
{

using Selection = std::set<unsigned>;

// What an operation works on: the open track's notes, the roll's selection
// and focus, and the song figures the operations read.
struct NoteTarget
{
    NoteTarget (std::vector<SongNote>& n, Selection& s, int& focus) : notes (n), selection (s), focusNote (focus) {}

    std::vector<SongNote>& notes;
    Selection& selection;
    int& focusNote;
    double totalBeats = 16.0;
    double gridBeats = 0.25;       // 0: no grid
    double bpm = 120.0;            // base tempo (strum)
    const Song* song = nullptr;    // chords and meter (spine stamp)
    // The pitch a stamped chord tone takes (the roll's scale or chord lock);
    // unset leaves the tone as it is.
    std::function<int (int pitch, double beat)> snapPitch;

    // A start held to [0, total beats - 0.05].
    double clampStart (double start) const;
};

struct Stack
{
    double start = 0.0;
    std::vector<unsigned> indices;
};

// The selected indices in ascending order, or every index when nothing is
// selected; stale indices are left out.
std::vector<unsigned> selOrAll (const std::vector<SongNote>& notes, const Selection& selection);
// selOrAll grouped into chords: a note joins the first stack whose start is
// within 0.001 beat of its own, else opens a new one.
std::vector<Stack> selStacks (const std::vector<SongNote>& notes, const Selection& selection);

// ---- editing operations (true when the notes were edited)
bool quantize (NoteTarget&, double strength);
bool humanize (NoteTarget&);
bool legato (NoteTarget&);
bool mirror (NoteTarget&);
bool retrograde (NoteTarget&);
bool stretch (NoteTarget&, double factor);
bool velRamp (NoteTarget&, bool up);
bool strum (NoteTarget&, double ms, bool up);
enum ArpMode { arpUp = 0, arpDown = 1, arpUpDown = 2 };
bool arpeggiate (NoteTarget&, int mode);
bool repeatRight (NoteTarget&);
// The knife: cuts note `index` at `beat` (snapped to the grid when the snap
// leaves the cut inside the note); false when the cut lies within 0.02 beat
// of either end.
bool splitNoteAt (NoteTarget&, size_t index, double beat);

// ---- chord stamps
// 0 none ... 8 add9, 9 spine (the song's chord in force, voiced below).
constexpr int stampModeCount = 10;
juce::String stampName (int mode);
// The intervals above the placed pitch of modes 1..8 (empty otherwise).
std::vector<int> stampIntervals (int mode);
// Adds the stamp's chord tones to a note just placed at (start, len, pitch);
// the added notes join the selection. Returns how many were added.
int stampAt (NoteTarget&, int mode, double start, double len, int pitch);

// ---- selection operations (the notes untouched; focus = lowest selected, -1 none)
void selectSamePitch (NoteTarget&, int pitch, bool inRange, double rangeStart, double rangeEnd);
void selectStacked (NoteTarget&);
void invertSelection (NoteTarget&);

// ---- the ops menu
struct OpsAction
{
    enum Kind
    {
        none, quantize, humanize, legato, mirror, retrograde, stretch, velRamp, strum, arp,
        repeatRight, selectSamePitch, selectStacked, invertSelection, stamp
    };
    Kind kind = none;
    double value = 0.0; // quantize strength, stretch factor, strum ms, arp mode, pitch, stamp mode
    bool flag = false;  // ramp or strum up
};

struct OpsMenuState
{
    int stampMode = 0;
    bool songHasChords = false;
    int notePitch = -1; // pitch of the clicked note; -1: no valid note (no "Select same pitch")
};

// The menu's items in order; each item's action reaches `run`.
juce::PopupMenu buildOpsMenu (const OpsMenuState& state, std::function<void (OpsAction)> run);

// Carries out a menu action: `edited` when it edited the notes (a mirror
// needs the rows rebuilt), `selection` when it only picked notes; `stamp`
// has set the stamp mode and nothing else.
enum class OpsOutcome { nothing, edited, selection, stamp };
OpsOutcome runOpsAction (NoteTarget&, const OpsAction& action, int& stampMode);

// The roll's operation names (its keys and double click) as actions:
// "quantize" (args.strength, 1 when missing), "select_same_pitch"
// (args.pitch, -1 when missing), "humanize", "legato", "mirror",
// "retrograde", "repeat_right", "select_stacked", "invert_selection";
// anything else is `none`.
OpsAction actionOfName (const juce::String& op, const juce::var& args);

} // namespace veskdaw::noteops
