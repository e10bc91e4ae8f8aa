// Feeds arbitrary bytes to the song reader and checks what it gives back:
// a song that was read is written, read again and written again, and from
// the second writing on the text must no longer change.

#include "song/Chords.h"
#include "song/SongDiff.h"
#include "song/SongFile.h"
#include "song/SongJson.h"

#include <cstdio>
#include <cstdlib>

namespace
{
void check (bool ok, const char* what)
{
    if (! ok)
    {
        std::fprintf (stderr, "song fuzzer: %s\n", what);
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace veskdaw;

    const auto* text = reinterpret_cast<const char*> (data);

    // The plain JSON reader and writer.
    juce::var value;
    if (parseJsonText (text, size, value))
    {
        const auto once = toJsonText (value, false);
        juce::var again;
        check (parseJsonText (once, again), "written JSON does not read back");
        check (toJsonText (again, false) == once, "JSON text changes on a second round");
    }

    Song song;
    const bool read = parseSongText (text, size, song);

    if (! read && song.tracks.empty() && song.bpm == 120.0 && song.version == 1)
        return 0; // nothing parsed

    // Whatever was read is written, read and written again. The direct
    // writer and the framework-value writer agree. (Texts are compared as
    // bytes: hostile songs can grow to megabytes of indentation.)
    const auto first = songToJsonUtf8 (song);
    check (first == toJsonText (songToVar (song), true).toStdString(), "the two song writers disagree");
    Song second;
    check (parseSongText (first.data(), first.size(), second) == read, "a written song reads back differently");
    const auto secondText = songToJsonUtf8 (second);
    Song third;
    parseSongText (secondText.data(), secondText.size(), third);
    check (songToJsonUtf8 (third) == secondText, "song text changes on a further round");
    check (third.tracks.size() == song.tracks.size(), "tracks lost in a round");

    // The other readers of a song.
    diffSongs (song, third);
    diffSongs (Song(), song);
    chordRuns (song);
    song.totalBeats();
    for (const auto& t : song.tracks)
        for (const auto& n : t.notes)
        {
            noteKey (n);
            song.barAtBeat (n.start);
            song.engineBeatLen (n.start, n.len);
        }

    for (const auto& c : song.chords)
    {
        int root = 0, mask = 0;
        check (parseChordSymbol (c.symbol, root, mask) && root == c.root && mask == c.pcMask,
               "chord record differs from its symbol");
    }

    return 0;
}
