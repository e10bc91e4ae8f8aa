#pragma once
// Edits of the song's track list: move, delete, duplicate, delete a return
// bus, give a track a new sound, add a track from a rail item, rename and
// colour. Track names key lane heights, held-back notes and the piano roll's
// lookup, so they stay unique: new names are numbered until free (within the
// 24 characters a name may have), and a rename to a taken name or to
// "master" is refused.

#include "EditRunner.h"
#include "LaneSelection.h"

namespace veskdaw
{

constexpr int maxTrackNameChars = 24;

// The mute and solo marks by engine track: track i as i, bus b as (number of
// tracks) + b.
struct MixMarks
{
    std::set<int> muted, soloed;
};

// A free name for a new track that wants `wanted` (cut to 24 characters;
// "master" and taken names get a number).
juce::String uniqueTrackName (const Song& song, const juce::String& wanted);
// The name of a copy of a track: its base (a trailing " <digits>" dropped)
// with the first free number from 2.
juce::String duplicateTrackName (const Song& song, const juce::String& source);
// Why a track cannot be called `name` ("" when it can); `self` is the
// track being renamed.
juce::String trackNameProblem (const Song& song, const juce::String& name, int self);

// The slot a reorder drag lands in: just after the last lane whose middle is
// above y. Lanes as (top, height) in track order; hidden lanes as height 0
// with top -1.
int reorderSlot (const std::vector<std::pair<int, int>>& lanes, int y);

EditOutcome moveTrack (Song&, Touch&, LaneSelection&, MixMarks&, int from, int to);
EditOutcome deleteTrack (Song&, Touch&, LaneSelection&, MixMarks&, int index);
EditOutcome duplicateTrack (Song&, Touch&, LaneSelection&, MixMarks&, int index);
EditOutcome deleteBus (Song&, Touch&, MixMarks&, int bus);
// railSection "KITS" gives a sample source, "VST3" a plug-in, else a voice.
EditOutcome assignSource (Song&, Touch&, int index, const juce::String& railSection, const juce::String& itemId);
EditOutcome addTrackWithSource (Song&, Touch&, LaneSelection&, const juce::String& railSection,
                                const juce::String& itemId, double beat);
EditOutcome renameTrack (Song&, Touch&, int index, const juce::String& name);
// "#rrggbb", or "" for the ring colour by position.
EditOutcome setTrackColour (Song&, Touch&, int index, const juce::String& colour);

} // namespace veskdaw
