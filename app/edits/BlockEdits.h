#pragma once
// Edits of THE BLOCK (the selected notes and audio clips across the lanes):
// drag or nudge it (move, or clone), delete, transpose, repeat it to the
// right, copy it to the block clipboard and paste that. Each edit calls
// touch() right before its first change, replaces the selection with the
// items it leaves selected, and reports its status line and hand receipt.

#include "Clipboard.h"
#include "EditRunner.h"
#include "LaneSelection.h"

namespace veskdaw
{

// The grid of block operations: max(0.25, snap), snap 0 meaning off.
inline double blockGrid (double snap) { return std::max (0.25, snap); }
// A drag distance on the snap grid (unchanged with snapping off), halves away
// from zero.
double snapBlockDrag (double dBeats, double snap);
// The paste position on the block grid for a transport position.
double pasteBeatFor (double transportBeat, double snap);

EditOutcome commitBlockMove (Song&, Touch&, LaneSelection&, double dBeats, int dLanes, bool clone);
EditOutcome blockDelete (Song&, Touch&, LaneSelection&);
EditOutcome blockTranspose (Song&, Touch&, LaneSelection&, int semitones);
// The distance a repeat to the right clones the block by; 0 when nothing is
// selected.
double repeatRightStep (const Song&, const LaneSelection&, double snap);

struct CopyResult
{
    bool copied = false;
    juce::String text;   // for the system clipboard
    juce::String status;
};
// Fills the block clipboard (clips trimmed to the loop region when it is in
// force) and returns its text.
CopyResult blockCopy (const Song&, const LaneSelection&, BlockClipboard&);

// Takes the system clipboard's content into the block clipboard when it
// differs; true when it did.
bool adoptClipboard (BlockClipboard&, const ClipboardContent&);

// Pastes the block clipboard at pasteBeat. viewReset is set when the song
// grew to hold the clips.
EditOutcome blockPaste (Song&, Touch&, LaneSelection&, const BlockClipboard&, double pasteBeat, bool& viewReset);

} // namespace veskdaw
