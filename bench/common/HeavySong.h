#pragma once
// The heavy song the benchmarks measure the window and the store on: 40
// tracks of 250 notes, 10,000 in all.

#include <song/Song.h>

namespace benchsong
{
// varied: notes of four lengths and six velocities in a song with a key and
// sections (what the painters draw differently); otherwise all alike.
inline veskdaw::Song heavySong (bool varied)
{
    veskdaw::Song s;
    s.bpm = 124.0;
    s.lengthBars = 64.0;
    if (varied)
    {
        s.key = "A minor";
        s.sections = { { "intro", 0 }, { "verse", 16 }, { "drop", 32 }, { "outro", 48 } };
    }
    const char* voices[] = { "kick_808", "snare", "hat", "bass_warm", "rhodes", "pad_evolve", "pluck", "marimba" };
    for (int t = 0; t < 40; ++t)
    {
        veskdaw::SongTrack track;
        track.name = "track" + juce::String (t);
        track.source.id = voices[t % 8];
        for (int n = 0; n < 250; ++n)
        {
            veskdaw::SongNote note;
            note.start = n * 1.0;
            note.len = varied ? 0.5 + (n % 4) * 0.25 : 0.5;
            note.pitch = 36 + (t * 7 + n * 5) % 48;
            note.vel = varied ? 0.4 + (n % 6) * 0.1 : 0.7;
            track.notes.push_back (note);
        }
        s.tracks.push_back (std::move (track));
    }
    return s;
}
} // namespace benchsong
