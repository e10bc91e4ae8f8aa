/*
 * Builds notes, clips, tracks and songs in memory with defaults that keep the expected numbers in
 * the tests simple.
 */
#pragma once
// Small songs for the edit tests.

#include <song/Song.h>

namespace edits
{
inline veskdaw::SongNote note (double start, int pitch, double len = 0.5, double vel = 0.8, double chance = 1.0)
{
    veskdaw::SongNote n;
    n.start = start;
    n.pitch = pitch;
    n.len = len;
    n.vel = vel;
    n.chance = chance;
    return n;
}

// At the default 120 BPM one beat is half a second, which the tests use to turn trimmed beats into
// file offsets.
inline veskdaw::SongAudioClip clip (const juce::String& file, double start, double len, double bpm = 120.0)
{
    veskdaw::SongAudioClip c;
    c.file = file;
    c.startBeat = start;
    c.lengthBeats = len;
    c.sourceBpm = bpm;
    return c;
}

inline veskdaw::SongTrack track (const juce::String& name, std::vector<veskdaw::SongNote> notes = {})
{
    veskdaw::SongTrack t;
    t.name = name;
    t.notes = std::move (notes);
    return t;
}

// n tracks named A, B, C, ... on a 16-bar 4/4 song.
inline veskdaw::Song song (int tracks = 3)
{
    veskdaw::Song s;
    // In 4/4 this makes 64 beats, the end that the clamping tests measure against.
    s.lengthBars = 16;
    for (int i = 0; i < tracks; ++i)
        s.tracks.push_back (track (juce::String::charToString ((juce::juce_wchar) ('A' + i))));
    return s;
}
} // namespace edits
