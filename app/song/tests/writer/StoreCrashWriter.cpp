// Saves one song through the store as fast as it can, forever, changing it
// between saves (also through snapshot and undo, which save too), until it is
// killed. Argument: the payload root, which holds songs/crash.json.
// Exit codes: 2 bad arguments, 3 the song did not load.

#include "song/SongStore.h"

#include <cstdlib>

int main (int argc, char** argv)
{
    if (argc < 2)
        return 2;
    ::setenv ("VESKDAW_ROOT", argv[1], 1);

    veskdaw::SongStore store;
    if (! store.loadSong (juce::File (juce::String::fromUTF8 (argv[1])).getChildFile ("songs/crash.json")))
        return 3;

    const auto base = store.song.tracks.at (0);
    for (juce::uint32 i = 0;; ++i)
    {
        auto& track = store.song.tracks[0];
        // Vary the size a lot so that a torn write could not look whole.
        const size_t notes = 1 + (i * 97u) % 600u;
        track.notes.resize (notes, base.notes.empty() ? veskdaw::SongNote {} : base.notes.front());
        for (size_t n = 0; n < notes; ++n)
            track.notes[n].start = (double) n * 0.25;
        store.song.bpm = 60.0 + (double) (i % 120u);

        if (i % 7u == 3u)
        {
            store.snapshot();
            store.song.bpm += 1.0;
            store.undo(); // restores and saves at once
        }
        else
        {
            store.saveNow();
        }
    }
}
