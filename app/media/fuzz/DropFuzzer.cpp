// Feeds arbitrary bytes to the readers of files dropped on the window: the
// route by name and first bytes, the audio length (the basic readers: WAV,
// AIFF, FLAC, Ogg), a MIDI file's notes and a dropped JSON's kind, and the
// drag-out of a clip from the same bytes as a file under a scratch payload.
// What they give must be sane: a length that is finite and never more than
// the bytes can hold for uncompressed audio, notes with finite numbers.

#include "media/FileDrops.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace
{
void check (bool ok, const char* what)
{
    if (! ok)
    {
        std::fprintf (stderr, "drop fuzzer: %s\n", what);
        std::abort();
    }
}

// One scratch payload for the whole run, with its clip file; removed at exit.
char scratchPath[] = "/tmp/veskdaw-drop-fuzz-XXXXXX";

void removeScratch()
{
    const std::string clip = std::string (scratchPath) + "/clip.wav";
    ::unlink (clip.c_str());
    ::rmdir (scratchPath);
}

const juce::File& scratchRoot()
{
    static const juce::File* root = []
    {
        if (mkdtemp (scratchPath) == nullptr)
            std::abort();
        std::atexit (removeScratch);
        return new juce::File (juce::String (scratchPath));   // outlives the run
    }();
    return *root;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace veskdaw;
    using namespace veskdaw::drops;

    const juce::MemoryBlock head (data, std::min<size_t> (size, 4096));
    for (const char* name : { "drop.xml", "drop.bin", "drop", ".wav" })
    {
        const auto route = routeForHead (name, head);
        check (route.routable || route.hint.isNotEmpty(), "a refused drop without a reason");
    }

    const double seconds = audioStreamSeconds (std::make_unique<juce::MemoryInputStream> (data, size, false));
    check (std::isfinite (seconds) && seconds >= 0.0, "an audio length that is no length");
    // Where the WAV reader takes the bytes (it is asked first), the length
    // is at most a frame per byte of the stream whatever its header claims.
    // (Asked only of bytes the drop readers took: they refuse headers that
    // the framework's reader mishandles before it is made.)
    if (seconds > 0.0)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> r (wav.createReaderFor (new juce::MemoryInputStream (data, size, false), true));
        if (r != nullptr && r->sampleRate >= 1.0)
            check (seconds * r->sampleRate <= (double) size + 1e-6, "a WAV longer than its bytes");
    }

    const auto midi = readMidiNotes (data, size, 4.0);
    if (midi.ok)
        for (const auto& n : midi.notes)
            check (std::isfinite (n.start) && std::isfinite (n.len) && n.len >= 0.05 && n.pitch >= 0 && n.pitch <= 127
                       && n.vel >= 0.05 && n.vel <= 1.0,
                   "a MIDI note out of range");

    const auto kind = jsonDropKind (data, size, false);
    check (kind != JsonDrop::loop, "a loop placed without a lane");

    // The drag-out of a clip from the bytes as a file of the payload.
    const auto file = scratchRoot().getChildFile ("clip.wav");
    file.replaceWithData (data, size);
    Song song;
    song.bpm = 120.0;
    SongAudioClip clip;
    clip.file = "clip.wav";
    clip.lengthBeats = 8.0;
    clip.offsetSec = size > 0 ? data[0] / 100.0 : 0.0;
    const auto wav = clipWavBytes (song, clip, scratchRoot());
    // Four seconds at most, at the highest rate a reader may claim (1 MHz), in
    // two 16-bit channels, and a header.
    check (wav.getSize() <= 4u * 1000000u * 2u * 2u + 4096u, "a drag-out larger than the clip");
    return 0;
}
