#pragma once
// The difference between the current song and a take, for the take review.

#include "Song.h"

// One track: a track of the current song and the take's track it became,
// a track only the current song has (the take removes it) or one only the
// take has (the take adds it).
struct TrackDiff
{
    std::vector<veskdaw::SongNote> added;   // in the take only, by key text
    std::vector<veskdaw::SongNote> removed; // in the current song only, by key text
    juce::StringArray changes;              // change lines
    std::vector<veskdaw::SongAuto> automation; // the take's lanes when they differ
    int currentIndex = -1;                  // the current song's track, -1 for an added track
    int takeIndex = -1;                     // the take's track, -1 for a removed track
    bool renamed = false;                   // both exist under different names
    juce::String name;                      // the current song's name, the take's for an added track
    juce::String takeName;                  // the take's name, empty for a removed track
    bool dropped = false;                   // the review reverts this track to the current song's

    bool isAdded() const { return currentIndex < 0 && takeIndex >= 0; }
    bool isRemoved() const { return currentIndex >= 0 && takeIndex < 0; }
    bool hasChanges() const { return ! added.empty() || ! removed.empty() || ! changes.isEmpty(); }
};

// How the current song's tracks were paired with the take's.
enum class TrackMatch
{
    name,     // same name (the n-th of a name with the n-th of that name)
    rename,   // same source, most notes in common
    position  // left over on both sides at one index with the same source
};

struct SongDiff
{
    // Entry i < the current song's track count is the current song's track i;
    // the take's added tracks follow in the take's order.
    std::vector<TrackDiff> tracks;
    juce::StringArray songChanges;
    // Both songs have the same track names in the same order: entry i pairs
    // track i with track i.
    bool inPlace = true;

    // The entry of the current song's track `index`, or of the take's; -1 none.
    int entryForCurrent (int index) const;
    int entryForTake (int index) const;
    const TrackDiff* forCurrent (int index) const;
    const TrackDiff* forTake (int index) const;
};

// Compares the current song with the take. Tracks are paired by identity:
// by index when both songs have the same track names in the same order,
// else by name, then as renamed when the source and most notes agree, then
// by position for leftovers with the same source. Unpaired tracks are
// removed ("REMOVED TRACK: " line, all notes removed) or added
// ("NEW TRACK: " line, all notes added).
SongDiff diffSongs (const veskdaw::Song& current, const veskdaw::Song& take);

// The pairs (current index, take index) diffSongs compares, in the order of
// SongDiff::tracks; -1 on the side a track is missing.
std::vector<std::pair<int, int>> matchTracks (const veskdaw::Song& current, const veskdaw::Song& take);

// The name an entry is known by: the current song's track, else the take's.
juce::String diffTrackName (const TrackDiff& d, const veskdaw::Song& current, const veskdaw::Song& take);
// The take's name of an entry (the current one for a removed track).
juce::String diffTakeName (const TrackDiff& d, const veskdaw::Song& current, const veskdaw::Song& take);

// Index in diff.tracks of the first entry whose name (diffTrackName) is
// `name`, else of the first whose take track bears it. -1 when the name is
// empty, the diff has no tracks or nothing matches.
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
