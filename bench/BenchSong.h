#pragma once
// The song the producer and take benchmarks measure: numTracks keys tracks of
// notesPerTrack notes each, scattered reproducibly from the seed.

#include <song/Song.h>

inline veskdaw::Song benchSong (int numTracks, int notesPerTrack, int seed, double gainDb = 0.0)
{
    veskdaw::Song s;
    juce::Random rng (seed);
    for (int t = 0; t < numTracks; ++t)
    {
        veskdaw::SongTrack tr;
        tr.name = "track " + juce::String (t);
        tr.source.id = "rhodes";
        tr.gainDb = gainDb;
        for (int n = 0; n < notesPerTrack; ++n)
        {
            veskdaw::SongNote note;
            note.start = n * 2.0 + rng.nextInt (4) * 0.25;
            note.len = 0.5;
            note.pitch = 40 + rng.nextInt (40);
            note.vel = 0.5 + rng.nextInt (40) / 100.0;
            tr.notes.push_back (note);
        }
        s.tracks.push_back (std::move (tr));
    }
    return s;
}
