#pragma once
// The difference between the current song and a take, for the take review.

#include "Song.h"

// One track index.
struct TrackDiff
{
    std::vector<veskdaw::SongNote> added;   // in the take only, by key text
    std::vector<veskdaw::SongNote> removed; // in the current song only, by key text
    juce::StringArray changes;              // change lines
    std::vector<veskdaw::SongAuto> automation; // the take's lanes when they differ
};

struct SongDiff
{
    std::vector<TrackDiff> tracks; // one per index up to the larger track count
    juce::StringArray songChanges;
};

// Compares the current song with the take. Tracks are matched by index.
SongDiff diffSongs (const veskdaw::Song& current, const veskdaw::Song& take);

// Index in diff.tracks of the first track named `name`: the current song's
// track at that index, or the take's beyond the current song's tracks.
// -1 when the name is empty, the diff has no tracks or nothing matches.
int diffIndexForTrackName (const SongDiff& diff, const veskdaw::Song& current,
                           const veskdaw::Song& take, const juce::String& name);

// Signatures compared for equality.
juce::String fxSig (const std::vector<veskdaw::SongFx>& fx);
juce::String busSig (const std::vector<veskdaw::SongBus>& buses);
juce::String autoSig (const std::vector<veskdaw::SongAuto>& lanes);
juce::String clipSig (const std::vector<veskdaw::SongAudioClip>& clips);
juce::String srcSig (const veskdaw::SongSource& source);

// Descriptions shown in change lines.
juce::String fxDesc (const std::vector<veskdaw::SongFx>& fx);
juce::String sendDesc (const std::vector<veskdaw::SongSend>& sends);
juce::String autoDesc (const std::vector<veskdaw::SongAuto>& lanes);

// A number as the change lines show it: two decimals, trailing zeros and
// point removed (120, 0.5, 121.46, -1.5).
juce::String diffNumberText (double value);
