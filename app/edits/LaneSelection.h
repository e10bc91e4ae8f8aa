#pragma once
// The arrangement's one selection: the picked tracks with the primary track,
// the selected notes and audio clips per track (together THE BLOCK, which the
// block edits act on and the producer sees), and the loop region. Nothing
// here changes the song; the window mirrors the state into its lanes.

#include <song/Song.h>

#include <map>
#include <optional>
#include <set>
#include <vector>

namespace veskdaw
{

struct AskContext;

// Index remapping when tracks change places: every index-keyed piece of view
// state (mute and solo sets, picked tracks, the primary track) follows its
// track. Move f -> final position t; delete at d; a copy inserted at d + 1.
int remapMoved (int index, int from, int to);
std::set<int> remapMoved (const std::set<int>& s, int from, int to);
std::set<int> remapDeleted (const std::set<int>& s, int deleted);
std::set<int> remapInserted (const std::set<int>& s, int source);

struct LaneSelection
{
    std::set<int> tracks;
    int primary = -1;
    bool active = false;
    std::map<int, std::set<unsigned>> notes;
    std::map<int, std::set<int>> clips;
    double loopStart = -1.0, loopEnd = -1.0;

    bool blockEmpty() const { return notes.empty() && clips.empty(); }
    bool loopValid() const { return loopStart >= 0.0 && loopStart < loopEnd; }
    // Is lane j lit (the primary or a picked track)?
    bool lit (int j) const { return j == primary || tracks.count (j) > 0; }

    void selectTrack (int track, bool toggle);
    // ctrl+click on a note; nothing for indices outside the song.
    void toggleNote (const Song& song, int track, int note);
    // A clip pick; clip < 0 empties the clip selection. A plain pick drops
    // the notes.
    void clipPick (int track, int clip, bool toggle);

    // What a marquee covers: per track, the beat range [lo, hi] under it.
    struct Span
    {
        int track = -1;
        double lo = 0.0, hi = 0.0;
    };
    // Replaces the notes and clips with those the spans cover; a span list
    // from a rectangle under 4 px wide or 1 px high is passed empty.
    void applyMarquee (const Song& song, const std::vector<Span>& spans);

    // Select every track, note and clip; returns the status line ("" when
    // the song has no tracks).
    juce::String selectAll (const Song& song);
    // Every note of one track (the track becomes the pick); the status line,
    // "" for an index outside the song.
    juce::String selectNotesOnTrack (const Song& song, int track);
    // Empties the block; false when it was empty.
    bool clearBlock();
    // The selection line, "" when the block is empty.
    juce::String announce() const;

    // The loop region the selected notes span, whole bars; with its status.
    struct Loop
    {
        double start = 0.0, end = 0.0;
        juce::String status;
    };
    std::optional<Loop> loopOfNotes (const Song& song) const;

    // The selected notes over every track.
    int noteCount() const;
    // The context tray's chips for this selection, each "<key>|<label>": the
    // piano roll's track and its picked notes when the roll is open on a
    // track of the song (`rollTrack` >= 0, `rollPicked` notes picked), else
    // the picked notes per track (one summary chip over more than three
    // tracks), else the picked tracks, the primary first.
    juce::StringArray chips (const Song& song, int rollTrack, int rollPicked) const;
    // The picked notes (by track) and the picked tracks into an ask's context.
    void addContext (AskContext&) const;

    // Track structure changes: the picked tracks and the primary follow,
    // the block is dropped (its indices point at the old lists).
    void tracksMoved (int from, int to);
    void trackDeleted (int index, int tracksLeft);
    void trackCopied (int source);
};

// What a follower of the picked tracks last saw (the rails' selection cards,
// the MIDI input's track): `changed` is true once after the picked tracks or
// the primary track changed.
class TrackPickWatch
{
public:
    bool changed (const LaneSelection&);

private:
    std::set<int> tracks;
    int primary = -1;
};

} // namespace veskdaw
