// Undo memory on the heavy song (40 tracks, 10,000 notes): the process's
// resident memory after loading it and after 60 edits, each a snapshot and a
// changed note as the window takes them, with the history's own byte count,
// the steps it keeps and the steps it dropped for their size. The goal: the
// history under 64 MB, at least the newest 10 steps kept.

#include "../common/HeavySong.h"
#include "song/SongJson.h"
#include "song/SongStore.h"

#include <cstdio>
#include <unistd.h>

namespace
{
double residentMb()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (f);
    }
    return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}
} // namespace

int main()
{
    const double start = residentMb();
    veskdaw::SongStore store;
    store.song = benchsong::heavySong (true);
    const auto stepBytes = store.songText().getNumBytesAsUTF8();
    const double loaded = residentMb();
    juce::String said;
    store.hooks.setStatus = [&said] (const juce::String& t) { said = t; };
    for (int i = 0; i < 60; ++i)
    {
        store.snapshot();
        auto& note = store.song.tracks[(size_t) (i % 40)].notes[(size_t) i];
        note.pitch = (note.pitch + 1) % 128;
    }
    const double edited = residentMb();
    std::printf ("heavy song: %.2f MB of text a step\n", (double) stepBytes / (1024.0 * 1024.0));
    std::printf ("resident: %.1f MB at start, %.1f MB with the song, %.1f MB after 60 edits (+%.1f MB)\n", start, loaded,
                 edited, edited - loaded);
    std::printf ("history: %.1f MB in %d undo steps, %d dropped for size (goal: <= 64 MB, >= 10 steps kept)\n",
                 (double) store.history.bytes() / (1024.0 * 1024.0), (int) store.history.undoStack.size(),
                 store.history.droppedForSize());
    std::printf ("status line: %s\n", said.isEmpty() ? "(nothing said)" : said.toRawUTF8());
    return 0;
}
