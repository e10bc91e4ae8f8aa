#pragma once
// The edits a lane asks for directly: a drum step, one audio clip (move,
// trims, fades, gain, split, copy, removal, fade curve), several selected
// clips at once, and automation points.

#include "EditRunner.h"
#include "LaneSelection.h"

namespace veskdaw
{

enum class ClipEdit { move = 0, trimStart = 1, length = 2, fadeIn = 3, fadeOut = 4, gain = 5, split = 6, clone = 7,
                      remove = 8, fadeCurve = 9 };
enum class AutoMode { move = 0, commit = 1, add = 2, remove = 3 };

// The drum step at the 16th starting at `beat`: removes the note there, or
// adds one (pitch from the track's name or its commonest pitch).
EditOutcome toggleCell (Song&, Touch&, int track, double beat);
// The pitch a new step note on a track gets.
int stepPitch (const SongTrack&);

EditOutcome editClip (Song&, Touch&, int track, int clip, int kind, double value);
// Moves (or clones) clips by deltaBeats: every selected clip when clips on
// more than one track are selected, else the given clips of `track`.
EditOutcome editClipsGroup (Song&, Touch&, const LaneSelection&, int track, const std::vector<int>& clips,
                            double deltaBeats, bool clone);
// Adds (mode add), moves (mode move) or deletes (mode remove) a point.
EditOutcome autoEdit (Song&, Touch&, int track, int autoLane, int point, double beat, double value, AutoMode mode);

// The lane menu's loop-region note edits on one track: clear the notes that
// start in [lo, hi), or copy them right after the region (hi - lo later).
EditOutcome clearRegionNotes (Song&, Touch&, int track, double lo, double hi);
EditOutcome duplicateRegionNotes (Song&, Touch&, int track, double lo, double hi);

} // namespace veskdaw
