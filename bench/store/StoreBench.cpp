// Costs of the store operations that run on the message thread, for a song
// of 16 tracks with `notes` notes each. Runs in a scratch payload root.

#include "song/SongStore.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
// Gives one benchmark its own payload root and removes it at the end. Declare it before the
// SongStore, so that the variable is set when the store is built and the folder outlives it.
struct Scratch
{
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("veskdaw-store-bench", "", false);
    Scratch()
    {
        root.getChildFile ("songs").createDirectory();
        ::setenv ("VESKDAW_ROOT", root.getFullPathName().toRawUTF8(), 1);
    }
    ~Scratch() { root.deleteRecursively(); }
};

void fill (veskdaw::Song& song, int notesPerTrack)
{
    song.tracks.clear();
    for (int t = 0; t < 16; ++t)
    {
        veskdaw::SongTrack track;
        track.name = "track " + juce::String (t);
        track.source.id = "keys_rhodes";
        for (int n = 0; n < notesPerTrack; ++n)
        {
            veskdaw::SongNote note;
            note.start = n * 0.25;
            note.len = 0.25;
            // 7 and 48 share no factor, so a track goes through all 48 pitches, 36 to 83, before
            // one repeats; n = 10, t = 3 gives 36 + 73 % 48 = 61.
            note.pitch = 36 + (n * 7 + t) % 48;
            note.vel = 0.5 + (n % 5) * 0.1;
            track.notes.push_back (note);
        }
        song.tracks.push_back (std::move (track));
    }
}

void BM_SaveNow (benchmark::State& state)
{
    Scratch scratch;
    veskdaw::SongStore store;
    // The argument is notes per track: 64 makes 1,024 notes in all, 1024 makes 16,384.
    fill (store.song, (int) state.range (0));
    store.songFile = scratch.root.getChildFile ("songs/bench.json");
    store.songName = "bench";
    for (auto _ : state)
        benchmark::DoNotOptimize (store.saveNow());
    // Read after the loop, while scratch still holds the file, so it is the size the last save
    // left.
    state.counters["bytes"] = (double) store.songFile.getSize();
}
BENCHMARK (BM_SaveNow)->Arg (64)->Arg (1024)->Unit (benchmark::kMillisecond);

void BM_Snapshot (benchmark::State& state)
{
    veskdaw::SongStore store;
    fill (store.song, (int) state.range (0));
    for (auto _ : state)
        store.snapshot();
}
BENCHMARK (BM_Snapshot)->Arg (64)->Arg (1024)->Unit (benchmark::kMillisecond);

void BM_UndoRestore (benchmark::State& state)
{
    Scratch scratch;
    veskdaw::SongStore store;
    fill (store.song, (int) state.range (0));
    store.songFile = scratch.root.getChildFile ("songs/bench.json");
    store.songName = "bench";
    for (auto _ : state)
    {
        // Gives the undo just below a step to go back to; its cost is part of the time.
        store.snapshot();
        store.undo(); // parse + save
    }
}
BENCHMARK (BM_UndoRestore)->Arg (64)->Arg (1024)->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
