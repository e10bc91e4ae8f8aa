/*
 * Sorts a dropped file by its extension and first bytes and turns it into song content: audio
 * clips, notes, a voice file or a kind of JSON. In the other direction it writes a track's notes
 * or a clip's sound as a file to drag out. Audio headers are walked by checks of this code before
 * the framework's readers parse them. DropTranscoder runs copies on threads and conversions as
 * child processes, and their results are collected when poll() is called. Names from hashedName
 * tie a source to its copy, so the functions that create, find and reuse copies must keep agreeing
 * on them.
 */
#include "media/FileDrops.h"
#include "media/ConnectorPlan.h"

#include <song/AtomicFile.h>
#include <song/JsonDom.h>
#include <song/SongPaths.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veskdaw::drops
{

namespace
{
// Lower case and without the dot: thresholdAudio compares exactly, and dropRoute lowers the
// extension before asking.
const char* const audioExts[] = { "wav", "aiff", "aif", "flac", "ogg", "mp3", "m4a", "aac", "opus", "wma", "mp4", "oga" };

DropRoute routeOf (const juce::String& kind, const juce::String& hint)
{
    return { true, kind, hint };
}

juce::MemoryBlock firstBytes (const juce::File& file, int count)
{
    // The block stays empty when the file cannot be opened, which routeForHead takes as "go by the
    // extension"; a file shorter than count gives a shorter block.
    juce::MemoryBlock block;
    if (auto in = openRegularFile (file))
        in->readIntoMemoryBlock (block, count);
    return block;
}

// An input stream over an open descriptor of a regular file (pread: no
// shared file offset); owns the descriptor.
class RegularFileStream final : public juce::InputStream
{
public:
    // Takes over the descriptor, which the destructor closes. The length is the size given at
    // opening and does not follow a file that grows later.
    RegularFileStream (int descriptor, juce::int64 size) : fd (descriptor), length (size) {}
    ~RegularFileStream() override { ::close (fd); }

    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return position >= length; }
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 p) override
    {
        // A position past the end is accepted and still returns true. A read from there yields 0
        // bytes, which is why the chunk walkers below test the count read as well.
        position = std::max ((juce::int64) 0, p);
        return true;
    }
    int read (void* dest, int bytes) override
    {
        int got = 0;
        // pread may deliver fewer bytes than asked, so the loop goes on until the request is
        // filled. A short result therefore means the end of the file or a read error, and the two
        // are not told apart.
        while (got < bytes)
        {
            const auto n = ::pread (fd, static_cast<char*> (dest) + got, (size_t) (bytes - got), (off_t) position);
            // A signal that interrupts the call has read nothing, so the same position is tried
            // again.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += (int) n;
            position += n;
        }
        return got;
    }

private:
    int fd;
    juce::int64 length;
    juce::int64 position = 0;
};

bool startsWith (const juce::MemoryBlock& b, const char* magic, size_t at = 0)
{
    const auto n = std::strlen (magic);
    // The size is tested before the comparison so that memcmp stays inside the block: "WAVE" at
    // offset 8 needs at least 12 bytes.
    return b.getSize() >= at + n && std::memcmp (static_cast<const char*> (b.getData()) + at, magic, n) == 0;
}

juce::AudioFormatManager& formats()
{
    static juce::AudioFormatManager manager;
    // Without this flag each call would register the basic formats once more. It has no lock, so
    // calls must not run at the same time on different threads; the copy threads of DropTranscoder
    // do not come here.
    static bool registered = false;
    if (! registered)
    {
        manager.registerBasicFormats();
        registered = true;
    }
    return manager;
}

// A reader whose header the readers can read from: a sample rate, channels
// and a sample size. A header of 0-bit samples passes the framework's AIFF
// reader and its first read then divides by zero.
bool readableFormat (const juce::AudioFormatReader* reader)
{
    // A NaN rate fails the first comparison. At least one channel and one bit also guarantee that
    // framesTheBytesHold has a frame size above zero to divide by.
    return reader != nullptr && reader->sampleRate > 0.0 && std::isfinite (reader->sampleRate)
           && reader->sampleRate <= 1.0e6 && reader->numChannels >= 1 && reader->numChannels <= 64
           && reader->bitsPerSample >= 1 && reader->bitsPerSample <= 64 && reader->lengthInSamples >= 0;
}

// Where the sample data of a WAV or AIFF stream starts (its "data" or "SSND"
// chunk's samples); -1 when the chunks do not lead there.
juce::int64 pcmDataStart (juce::InputStream& in)
{
    const auto total = in.getTotalLength();
    char head[12];
    if (! in.setPosition (0) || in.read (head, 12) != 12)
        return -1;
    const bool riff = std::memcmp (head, "RIFF", 4) == 0 && std::memcmp (head + 8, "WAVE", 4) == 0;
    const bool aiff = std::memcmp (head, "FORM", 4) == 0 && (std::memcmp (head + 8, "AIFF", 4) == 0 || std::memcmp (head + 8, "AIFC", 4) == 0);
    if (! riff && ! aiff)
        return -1;
    // The first chunk follows the 12-byte head: the form's name, its size and its type.
    juce::int64 at = 12;
    // The cap on chunks bounds the work on a file made of thousands of tiny ones, and the second
    // test keeps the 8-byte chunk head within the stream.
    for (int chunks = 0; chunks < 4096 && at + 8 <= total; ++chunks)
    {
        unsigned char c[8];
        if (! in.setPosition (at) || in.read (c, 8) != 8)
            return -1;
        // WAV stores its sizes little-endian and AIFF big-endian. Widening to 64 bits keeps the
        // sums below from wrapping for sizes near 4 GB.
        const juce::int64 size = riff ? (juce::int64) juce::ByteOrder::littleEndianInt (c + 4)
                                      : (juce::int64) juce::ByteOrder::bigEndianInt (c + 4);
        if (riff && std::memcmp (c, "data", 4) == 0)
            return at + 8;
        if (aiff && std::memcmp (c, "SSND", 4) == 0)
        {
            unsigned char offset[4];
            if (in.read (offset, 4) != 4)
                return -1;
            // The 16 bytes are the chunk head (8), the offset field (4) and the block size field
            // (4). The samples start after those plus the offset: a chunk at 54 with offset 0 has
            // its samples at 70.
            return at + 16 + (juce::int64) juce::ByteOrder::bigEndianInt (offset);
        }
        // Chunks are padded to an even length, so a size of 5 moves on by 8 + 5 + 1 = 14. A
        // claimed size that runs past the end of the stream ends the loop.
        at += 8 + size + (size & 1);
    }
    return -1;
}

// False for an AIFF whose marker or comment chunk counts more entries than
// its bytes in the file can hold (each takes at least 8): the framework's reader makes
// map entries for every one counted, reading past the chunk, which takes
// seconds for a count of tens of thousands in a file of a few hundred bytes.
bool aiffCountsFit (juce::InputStream& in)
{
    const auto total = in.getTotalLength();
    char head[12];
    // True means "no objection", so a stream that is not of this kind passes here and is left to
    // the other checks and the reader.
    if (! in.setPosition (0) || in.read (head, 12) != 12 || std::memcmp (head, "FORM", 4) != 0)
        return true;
    juce::int64 at = 12;
    // Ten bytes are needed, not eight, because the entry count directly after the chunk head is
    // read along with it.
    for (int chunks = 0; chunks < 4096 && at + 10 <= total; ++chunks)
    {
        unsigned char c[10];
        if (! in.setPosition (at) || in.read (c, 10) != 10)
            return true;
        const auto size = (juce::int64) juce::ByteOrder::bigEndianInt (c + 4);
        const auto count = (juce::int64) ((c[8] << 8) | c[9]);
        const auto held = std::min (size, total - (at + 8));   // a size may claim more than the file has
        // The 2 stands for the count field itself. A count of 10 needs 2 + 80 = 82 bytes, so a
        // chunk holding 80 is refused.
        if ((std::memcmp (c, "MARK", 4) == 0 || std::memcmp (c, "COMT", 4) == 0) && 2 + count * 8 > held)
            return false;
        at += 8 + size + (size & 1);
    }
    return true;
}

// The most frames one byte of a compressed stream can stand for. A FLAC
// frame of a constant block (65,535 frames in a dozen bytes) comes nearest;
// Ogg Vorbis silence stays near a thousand. A length claimed beyond this is
// a lie of the header (FLAC's stream info, an Ogg page's position).
constexpr juce::int64 maxFramesPerCompressedByte = 8192;

// False for a WAV (or RF64) that the framework's reader mishandles before
// any check of ours could refuse it: a format chunk that counts no channel
// or more than 64 (it makes a layout entry for every one, past the speaker
// types it knows: undefined behaviour), or a metadata chunk that the reader
// allocates by its claim ("bext", "smpl", "inst", "cue ", "LIST", "acid")
// claiming more bytes than the file has left: a 718-byte file claiming a
// 1.6 GB "bext" chunk takes 1.6 GB. Other chunks (the sample data above
// all) may claim more; the data's length is counted from the bytes.
bool wavChunksFit (juce::InputStream& in)
{
    const auto total = in.getTotalLength();
    char head[12];
    if (! in.setPosition (0) || in.read (head, 12) != 12
        || (std::memcmp (head, "RIFF", 4) != 0 && std::memcmp (head, "RF64", 4) != 0) || std::memcmp (head + 8, "WAVE", 4) != 0)
        return true;
    juce::int64 at = 12;
    for (int chunks = 0; chunks < 4096 && at + 8 <= total; ++chunks)
    {
        unsigned char c[12] = {};
        // Eight bytes are enough for a chunk head near the end of the file. The array was zeroed,
        // so format bytes that could not be read count as zero channels and are refused below.
        if (! in.setPosition (at) || in.read (c, 12) < 8)
            return true;
        const auto size = (juce::int64) juce::ByteOrder::littleEndianInt (c + 4);
        bool allocated = false;
        for (const char* id : { "bext", "smpl", "inst", "INST", "cue ", "LIST", "acid" })
            allocated = allocated || std::memcmp (c, id, 4) == 0;
        // The subtraction gives the bytes left after this chunk's head. With 100 left, a "LIST"
        // chunk claiming 101 is refused and one claiming 100 passes.
        if (allocated && size > total - (at + 8))
            return false;
        if (std::memcmp (c, "fmt ", 4) == 0)
        {
            // The channel count is the second 16-bit field of the format chunk, bytes 2 and 3
            // after the 8-byte head. A chunk shorter than 4 bytes does not reach it.
            const int channels = c[10] | (c[11] << 8);
            if (size < 4 || channels < 1 || channels > 64)
                return false;
        }
        at += 8 + size + (size & 1);
    }
    return true;
}

// The frames that the bytes of a stream can hold: a header may claim more
// data than the file has (the readers then play silence for it). For
// uncompressed audio the bytes are counted; a compressed stream whose claim
// passes maxFramesPerCompressedByte is no readable audio (-1).
juce::int64 framesTheBytesHold (const juce::AudioFormatReader& reader, juce::int64 streamBytes, juce::int64 dataStart)
{
    const auto name = reader.getFormatName();
    const bool uncompressed = name.startsWithIgnoreCase ("WAV") || name.startsWithIgnoreCase ("AIFF");
    // Sample sizes are rounded up to whole bytes: stereo at 24 bits is 6 bytes a frame, and a
    // 12-bit sample takes 2 bytes.
    const auto frameBytes = (juce::int64) reader.numChannels * (juce::int64) ((reader.bitsPerSample + 7) / 8);
    // The claim is divided instead of multiplying the byte count, which rules out overflow. A
    // claim of 9,000,000 frames in 1,000 bytes gives 1098 > 1000 and is refused.
    if (! uncompressed && streamBytes >= 0
        && reader.lengthInSamples / maxFramesPerCompressedByte > streamBytes)
        return -1;
    if (! uncompressed || frameBytes <= 0 || streamBytes < 0)
        return reader.lengthInSamples;
    // A dataStart of -1 counts as 0, so when the chunk walk found no sample data the whole stream
    // is taken as the upper bound.
    const auto dataBytes = streamBytes - std::max ((juce::int64) 0, dataStart);
    // The claim is an upper limit too. With 1,044 bytes, data from 44 and 4-byte frames, a claim
    // of 500 frames becomes 250, while a claim of 100 stays 100.
    return juce::jlimit ((juce::int64) 0, reader.lengthInSamples, dataBytes / frameBytes);
}

juce::uint32 codePointHash (const juce::String& key)
{
    // Unsigned arithmetic wraps by definition, so the result is the same on every run: "ab" gives
    // 97 * 31 + 98 = 3105. Changing the formula would change the names under which existing copies
    // are looked up.
    juce::uint32 h = 0;
    for (auto p = key.getCharPointer(); ! p.isEmpty(); ++p)
        h = h * 31u + (juce::uint32) *p;
    return h;
}

juce::String baseNameFor (const juce::File& file)
{
    juce::String base;
    // Characters outside the list are dropped, not replaced: "My Song (2)" becomes "mysong2".
    // Different files can end up with one base, and hashedName tells them apart by its suffix.
    for (auto c : file.getFileNameWithoutExtension().toLowerCase())
        if (juce::String ("abcdefghijklmnopqrstuvwxyz0123456789_-").containsChar (c))
            base += juce::String::charToString (c);
    return base.isEmpty() ? juce::String ("audio") : base;
}

juce::String hashedName (const juce::File& file)
{
    // The path and the modification time together form the key, so the same untouched file finds
    // its earlier copy, while an edited one gets a new name and is copied or converted afresh.
    const auto key = file.getFullPathName() + juce::String (file.getLastModificationTime().toMilliseconds());
    return baseNameFor (file) + "_" + juce::String::toHexString ((juce::int64) codePointHash (key));
}

double grownBars (const Song& song, double endBeat)
{
    // The small subtraction absorbs rounding: material ending at bar 4.0000000001 needs 4 bars,
    // not 5, while an end at 4.1 still needs 5.
    return std::ceil (song.barAtBeat (std::max (0.0, endBeat)) - 1e-9);
}

// A new track's name from a dropped file's stem: its first 24 characters,
// numbered (" 2", " 3", ...) within 24 when a track has it already; tracks
// are told apart by name.
juce::String freeTrackName (const Song& song, const juce::String& stem)
{
    auto taken = [&] (const juce::String& n) {
        for (const auto& t : song.tracks)
            if (t.name == n)
                return true;
        return false;
    };
    auto base = stem.substring (0, 24).trim();
    if (base.isEmpty())
        base = "track";
    if (! taken (base))
        return base;
    // The search ends because the song has a finite number of tracks and each number gives another
    // name.
    for (int n = 2;; ++n)
    {
        const juce::String tail = " " + juce::String (n);
        // The base is shortened to make room for the number, 22 characters for " 2" and 21 for "
        // 10". Its trailing blanks are cut so that no double space appears.
        const auto c = base.substring (0, 24 - tail.length()).trimEnd() + tail;
        if (! taken (c))
            return c;
    }
}
} // namespace

//==============================================================================
juce::String droppedFileProblem (const juce::File& file)
{
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file has no problem. Whatever makes stat
    // fail is reported as "not found", and routeForFile compares against that exact text.
    if (file == juce::File() || ::stat (file.getFullPathName().toRawUTF8(), &st) != 0)
        return "not found";
    if (S_ISDIR (st.st_mode))
        return "a folder, not a file";
    if (! S_ISREG (st.st_mode))
        return "not a regular file (a FIFO, socket or device)";
    return {};
}

std::unique_ptr<juce::InputStream> openRegularFile (const juce::File& file)
{
    struct stat st {};
    const int fd = openRegularFd (file, st);
    if (fd < 0)
        return nullptr;
    // The stream now owns the descriptor and closes it, so there is no close here.
    return std::make_unique<RegularFileStream> (fd, (juce::int64) st.st_size);
}

bool readRegularFile (const juce::File& file, juce::MemoryBlock& into, juce::int64 maxBytes)
{
    // The qualified name reaches the function of the outer namespace; without it the call would
    // resolve to this function and recurse.
    return veskdaw::readRegularFile (file, into, maxBytes);
}

bool copyRegularFile (const juce::File& source, const juce::File& target, juce::int64 maxBytes, juce::String* error)
{
    struct stat st {};
    const int fd = openRegularFd (source, st);
    if (fd < 0)
    {
        // The reason is looked up only after the open has failed. A path that still looks like an
        // ordinary file gets the general text.
        if (error != nullptr)
            *error = droppedFileProblem (source).isNotEmpty() ? droppedFileProblem (source) : juce::String ("cannot read it");
        return false;
    }
    // The open descriptor: the copy reads exactly the regular file checked
    // here, whatever the path names meanwhile.
    CopyOptions options;
    options.maxBytes = maxBytes;
    const bool ok = copyDescriptorAtomically (fd, target, options, error);
    ::close (fd);
    return ok;
}

juce::File clipSourceFile (const juce::String& clipFile, const juce::File& root)
{
    const auto text = clipFile.trim();
    if (text.isEmpty() || root == juce::File() || text.containsChar ('\\') || text.containsChar ('\0'))
        return {};
    // A ".." is refused wherever it stands, even in "a/../b.wav", which would stay inside the
    // root.
    for (const auto& part : juce::StringArray::fromTokens (text, "/", {}))
        if (part == "..")
            return {};
    const auto file = juce::File::isAbsolutePath (text) ? juce::File (text) : root.getChildFile (text);
    // Symbolic links followed on both sides: a link inside the root that
    // points out of it does not count as inside.
    char* realRoot = ::realpath (root.getFullPathName().toRawUTF8(), nullptr);
    // realpath returns null for a path that does not exist, so a missing file ends with an empty
    // result below. The strings it returns are malloc'ed: they are copied into juce strings first,
    // then freed.
    char* realFile = ::realpath (file.getFullPathName().toRawUTF8(), nullptr);
    const juce::String rootText (realRoot != nullptr ? juce::String::fromUTF8 (realRoot) : juce::String());
    const juce::String fileText (realFile != nullptr ? juce::String::fromUTF8 (realFile) : juce::String());
    std::free (realRoot);
    std::free (realFile);
    // The comparison needs the closing slash: with a root of /songs, a file in /songs-old would
    // otherwise count as inside. Trimming first keeps a root of "/" from becoming "//".
    if (rootText.isEmpty() || fileText.isEmpty() || ! fileText.startsWith (rootText.trimCharactersAtEnd ("/") + "/"))
        return {};
    // The resolved path is returned, so the caller opens the file that was tested and not the link
    // that led to it.
    return juce::File (fileText);
}

juce::String refusalHint (const juce::String& ext)
{
    return "can't take ." + ext + " - I speak wav/mp3/flac/mid/musicxml/als/rpp/dawproject/json/dsp";
}

bool thresholdAudio (const juce::String& ext)
{
    for (auto* a : audioExts)
        if (ext == a)
            return true;
    return false;
}

DropRoute dropRoute (const juce::String& extension)
{
    const auto ext = extension.toLowerCase();
    if (thresholdAudio (ext))
        return routeOf ("audio", "audio onto a lane (drop ON the lane you want)");
    if (ext == "mid" || ext == "midi")
        return routeOf ("midi", "MIDI notes -> lanes (byte-idempotent bridge)");
    if (ext == "json")
        return routeOf ("json", "song / loop json -> the canvas");
    if (ext == "dsp")
        return routeOf ("dsp", "Faust voice -> instruments/ (JIT: plays instantly)");
    if (ext == "als")
        return routeOf ("als", "Ableton Live set import");
    // The kind is recognised but cannot be routed; the hint carries the text that explains why.
    if (ext == "flp")
        return { false, "flp", flpNotRead() };
    if (ext == "rpp")
        return routeOf ("rpp", "REAPER project import");
    if (ext == "dawproject")
        return routeOf ("dawproject", "DAWproject import (Bitwig/Cubase/Nuendo/S1)");
    // The three extensions share one route here. routeForHead looks more closely at ".xml", since
    // other programs use that extension too.
    if (ext == "musicxml" || ext == "mxl" || ext == "xml")
        return routeOf ("musicxml", "MusicXML score -> tracks (the SCORE tab reads it)");
    return { false, "unknown", refusalHint (ext) };
}

DropRoute routeForFile (const juce::File& file)
{
    const auto problem = droppedFileProblem (file);
    if (problem.isEmpty())
        return routeForHead (file.getFileName(), firstBytes (file, 4096));
    if (problem != "not found")
        return { false, "unknown", "can't take " + file.getFileName() + " - " + problem };
    // A path that is not there (yet) routes by its extension alone.
    return routeForHead (file.getFileName(), {});
}

DropRoute routeForHead (const juce::String& fileName, const juce::MemoryBlock& head)
{
    // Only the extension is wanted, so the name becomes a made-up path that is not opened. Slashes
    // are replaced first, as they would split the name into folders.
    const auto ext = juce::File::createFileWithoutCheckingPath ("/" + fileName.replaceCharacter ('/', '_'))
                         .getFileExtension().fromFirstOccurrenceOf (".", false, false).toLowerCase();
    auto route = dropRoute (ext);
    if (head.isEmpty())
        return route;

    if (ext == "xml")
    {
        // The score's root element has to appear in the first 4,096 bytes; an .xml without it
        // there is refused.
        const auto text = juce::String::createStringFromData (head.getData(), (int) std::min ((size_t) 4096, head.getSize()));
        if (! text.contains ("<score-partwise") && ! text.contains ("<score-timewise"))
            return { false, "unknown", "can't take this .xml - it is not a MusicXML score" };
    }

    // The bytes are consulted only for an extension that has no route, so a routable one keeps its
    // route whatever the file holds. "take.bin" starting with "MThd" goes the way of "mid", and
    // the audio signatures share "wav" because every audio extension leads to the same route.
    if (! route.routable)
    {
        if (startsWith (head, "MThd"))
            return dropRoute ("mid");
        if ((startsWith (head, "RIFF") && startsWith (head, "WAVE", 8)) || (startsWith (head, "FORM") && startsWith (head, "AIF", 8))
            || startsWith (head, "fLaC") || startsWith (head, "OggS"))
            return dropRoute ("wav");
    }
    return route;
}

juce::String connectorToolFor (const juce::String& kind)
{
    // The kinds are the strings dropRoute hands out, so the two must change together. An empty
    // result means that no outside tool is named for the kind.
    if (kind == "als") return "als_import.py";
    if (kind == "rpp") return "reaper_bridge.py";
    if (kind == "dawproject") return "dawproject_import.py";
    if (kind == "musicxml") return "musicxml_import.py";
    return {};
}

//==============================================================================
juce::File ffmpegPath()
{
    for (auto* p : { "/usr/bin/ffmpeg", "/usr/local/bin/ffmpeg", "/opt/homebrew/bin/ffmpeg" })
        if (juce::File (p).existsAsFile())
            return juce::File (p);
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    // Relative and empty entries of PATH are skipped, since what they name would depend on the
    // current folder.
    for (const auto& dir : juce::StringArray::fromTokens (path, ":", {}))
        if (juce::File::isAbsolutePath (dir))
            if (auto f = juce::File (dir).getChildFile ("ffmpeg"); f.existsAsFile())
                return f;
    return {};
}

juce::File transcodeTargetFor (const juce::File& file, const juce::File& mediaDir)
{
    // Creates the folder as a side effect, because the converter writes its partial file there.
    // readableAudioNow builds the same name without creating anything.
    mediaDir.createDirectory();
    return mediaDir.getChildFile (hashedName (file) + ".wav");
}

juce::File partialFor (const juce::File& target)
{
    // The partial is a sibling of the target, so poll() can move it into place within one folder:
    // "a_c21.wav" is written as "a_c21.part.wav".
    return target.getSiblingFile (target.getFileNameWithoutExtension() + ".part.wav");
}

juce::StringArray transcodeCmd (const juce::File& converter, const juce::File& source, const juce::File& output)
{
    // The converter may open files but no network protocols, even if the source refers to some. It
    // does not wait for input, overwrites the partial, drops pictures and video, and writes 44.1
    // kHz stereo WAV. The source follows "-i" as a full path, so its name is not read as an
    // option.
    return { converter.getFullPathName(), "-nostdin", "-loglevel", "error", "-nostats",
             "-protocol_whitelist", "file", "-y", "-i", source.getFullPathName(),
             "-vn", "-ar", "44100", "-ac", "2", "-f", "wav", output.getFullPathName() };
}

double audioStreamSeconds (std::unique_ptr<juce::InputStream> stream)
{
    if (stream == nullptr)
        return 0.0;
    // The length and the data start are taken now because the stream is moved into the reader
    // further down.
    const auto bytes = stream->getTotalLength();
    const auto dataStart = pcmDataStart (*stream);
    if (! aiffCountsFit (*stream) || ! wavChunksFit (*stream))
        return {};
    // The chunk walks left the stream somewhere in the middle, and the reader expects it at the
    // start.
    stream->setPosition (0);
    std::unique_ptr<juce::AudioFormatReader> reader (formats().createReaderFor (std::move (stream)));
    if (! readableFormat (reader.get()))
        return 0.0;
    const auto frames = framesTheBytesHold (*reader, bytes, dataStart);
    // Zero is the answer for silence of no length and for unreadable files alike, so callers test
    // for more than 0.0.
    return frames > 0 ? (double) frames / reader->sampleRate : 0.0;
}

double audioFileSeconds (const juce::File& file)
{
    return audioStreamSeconds (openRegularFile (file));
}

juce::File readableAudioNow (const juce::File& file, const juce::File& mediaDir)
{
    // The file itself comes first, then a conversion made earlier under the same hashed name. An
    // empty File tells the caller that neither can be read yet.
    if (audioFileSeconds (file) > 0.0)
        return file;
    const auto target = mediaDir.getChildFile (hashedName (file) + ".wav");
    if (audioFileSeconds (target) > 0.0)
        return target;
    return {};
}

//==============================================================================
struct DropTranscoder::CopyWork
{
    std::thread thread;
    // The thread stores done as its last act. That store is what makes the plain fields ok and why
    // readable to poll(), so they must not be read before done is true.
    std::atomic<bool> stop { false }, done { false };
    std::atomic<juce::int64> copied { 0 }, total { 0 };
    bool ok = false;          // read after done
    juce::String why;

    ~CopyWork()
    {
        stop = true;   // the copy removes its temporary
        // Destroying a std::thread that is still joinable ends the program, so the join is needed
        // even for a finished copy. The wait for a running one lasts until its progress callback
        // next sees stop.
        if (thread.joinable())
            thread.join();
    }
};

// Defined here because the unique_ptr to CopyWork needs the complete type to delete it.
DropTranscoder::Job::~Job() = default;

DropTranscoder::DropTranscoder (CommandFn fn, int limitMs, int maxAtOnce)
    : command (std::move (fn)), timeLimitMs (limitMs), maxRunning (std::max (1, maxAtOnce))
{
}

DropTranscoder::~DropTranscoder()
{
    for (auto& job : jobs)
    {
        // A waiting job has neither work nor a process, so both steps pass over it.
        job->work.reset();   // stops the copy and waits for its thread
        if (job->process != nullptr)
        {
            job->process->release();   // ends the group and reaps it
            // The partial goes after the process has ended; a converter still running could go on
            // writing to it.
            job->partial.deleteFile();
        }
    }
}

int DropTranscoder::runningCount() const noexcept
{
    int n = 0;
    // A finished job counts as running until poll() has collected it, so its place is not given
    // away before then.
    for (auto& job : jobs)
        n += job->process != nullptr || job->work != nullptr ? 1 : 0;
    return n;
}

juce::String DropTranscoder::progressLine() const
{
    for (auto& job : jobs)
        if (job->work != nullptr)
        {
            const auto total = job->work->total.load();
            // The product is formed in 64 bits. 3 MB copied of 12 MB gives 25, and an unknown or
            // zero total gives 0 instead of a division by zero.
            const auto pct = total > 0 ? (int) (100 * job->work->copied.load() / total) : 0;
            return "copying " + job->request.source.getFileName() + " into songs/media - " + juce::String (pct) + "%";
        }
    return {};
}

bool DropTranscoder::startJob (Job& job)
{
    if (job.copy)
    {
        auto work = std::make_unique<CopyWork>();
        // The thread keeps this raw pointer. It stays valid when the unique_ptr moves into the job
        // and when the job list grows, since the CopyWork itself does not move, and its destructor
        // joins the thread before the memory goes.
        auto* w = work.get();
        // The thread gets its own copies of both paths, so it does not depend on the Job object.
        const auto source = job.request.source, target = job.request.target;
        // Set before the thread starts, so that progressLine has a total to divide by until the
        // first progress call brings the copy's own.
        w->total = source.getSize();
        w->thread = std::thread ([w, source, target] {
            struct stat st {};
            const int fd = openRegularFd (source, st);
            if (fd < 0)
                w->why = droppedFileProblem (source).isNotEmpty() ? droppedFileProblem (source) : juce::String ("cannot read it");
            else
            {
                CopyOptions options;
                options.maxBytes = maxDroppedCopyBytes;
                options.progress = [w] (juce::int64 doneBytes, juce::int64 totalBytes) {
                    w->copied = doneBytes;
                    w->total = totalBytes;
                    // Returning false asks the copy to stop; this is how the destructor of
                    // CopyWork ends a long one early.
                    return ! w->stop.load();
                };
                w->ok = copyDescriptorAtomically (fd, target, options, &w->why);
                ::close (fd);
            }
            // Must stay the last statement: poll() reads ok and why and removes the job once it
            // sees this.
            w->done = true;
        });
        job.work = std::move (work);
        job.startMs = juce::Time::getMillisecondCounter();
        return true;
    }

    // A partial left by an earlier run must not be mistaken for the result of this one.
    job.partial.deleteFile();
    Subprocess::Options options;
    options.argv = command (job.request.source, job.partial);
    // Nobody reads the converter's output while it runs, so it is discarded instead of being
    // collected in a pipe that could fill up and block it.
    options.output = Subprocess::Output::discard;
    auto process = std::make_unique<Subprocess>();
    if (options.argv.isEmpty() || ! process->start (options))
    {
        // Kept in a member because the two callers use it differently: enqueue returns
        // cannotStart, while poll() copies the text into a Finished.
        error = "can't start ffmpeg for " + job.request.source.getFileName();
        return false;
    }
    job.process = std::move (process);
    job.startMs = juce::Time::getMillisecondCounter();
    return true;
}

DropTranscoder::Begin DropTranscoder::begin (const Request& request)
{
    auto job = std::make_unique<Job>();
    job->request = request;
    job->partial = partialFor (request.target);
    return enqueue (std::move (job));
}

DropTranscoder::Begin DropTranscoder::beginCopy (const Request& request)
{
    auto job = std::make_unique<Job>();
    job->request = request;
    job->copy = true;
    return enqueue (std::move (job));
}

DropTranscoder::Begin DropTranscoder::enqueue (std::unique_ptr<Job> job)
{
    // Jobs are told apart by target. Targets named by hashedName depend on path and time, so
    // dropping the same file twice leads to one job.
    for (auto& j : jobs)
        if (j->request.target == job->request.target)
            return Begin::alreadyRunning;

    // Places are freed in poll(), which refills them from the waiting jobs in the same call, so a
    // new job does not overtake one that is already queued.
    if (runningCount() < maxRunning)
    {
        // The job is not stored when it cannot start, so no Finished will follow for it.
        if (! startJob (*job))
            return Begin::cannotStart;
        jobs.push_back (std::move (job));
        return Begin::started;
    }
    jobs.push_back (std::move (job));
    return Begin::queued;
}

std::vector<DropTranscoder::Finished> DropTranscoder::poll()
{
    std::vector<Finished> done;
    // The index advances only past jobs that stay; after an erase the next job has moved to the
    // same index.
    for (size_t i = 0; i < jobs.size();)
    {
        auto& job = *jobs[i];
        if (job.work != nullptr)
        {
            if (! job.work->done.load())
            {
                ++i;
                continue;
            }
            // Returns almost at once, since done is the thread's last store. After it the
            // destructor of CopyWork finds nothing to join.
            job.work->thread.join();
            Finished f;
            f.request = job.request;
            f.ok = job.work->ok;
            if (! f.ok)
                f.error = "couldn't copy " + job.request.source.getFileName() + " into songs/media - " + job.work->why;
            done.push_back (std::move (f));
            jobs.erase (jobs.begin() + (std::ptrdiff_t) i);
            continue;
        }
        if (job.process == nullptr)
        {
            ++i;
            continue;
        }
        // Unsigned subtraction stays right when the millisecond counter wraps: a start 16 ms
        // before the wrap and a reading 16 ms after it give 32.
        const auto elapsed = juce::Time::getMillisecondCounter() - job.startMs;
        // Asked once and kept, so that the time limit and the exit code branches below judge the
        // same state.
        const bool running = job.process->isRunning();
        if (running && elapsed <= (juce::uint32) timeLimitMs)
        {
            ++i;
            continue;
        }

        Finished f;
        f.request = job.request;
        if (running)
        {
            job.process->release();
            f.timedOut = true;
        }
        else if (job.process->exitCode() == 0 && audioFileSeconds (job.partial) > 0.0)
        {
            // Reached only after exit code 0 and a partial that proves to hold audio. The target's
            // name is thus given to finished conversions alone, and readableAudioNow does not meet
            // a half-written one.
            job.request.target.deleteFile();
            f.ok = job.partial.moveFileTo (job.request.target);
        }
        // The process object goes before the partial is deleted, so nothing of the converter is
        // left to write it.
        job.process.reset();
        if (! f.ok)
        {
            job.partial.deleteFile();
            f.error = "can't decode " + job.request.source.getFileName() + (f.timedOut ? " (timed out)" : "");
        }
        done.push_back (std::move (f));
        jobs.erase (jobs.begin() + (std::ptrdiff_t) i);
    }

    // Waiting jobs start as places free up; one that cannot start ends here.
    for (size_t i = 0; i < jobs.size() && runningCount() < maxRunning;)
    {
        // The order of the tests matters: startJob runs only for a job that has neither a process
        // nor work. A job already running is passed over, not started twice.
        if (jobs[i]->process != nullptr || jobs[i]->work != nullptr || startJob (*jobs[i]))
        {
            ++i;
            continue;
        }
        Finished f;
        f.request = jobs[i]->request;
        // Set by the startJob call that has just failed, so the text belongs to this job.
        f.error = error;
        done.push_back (std::move (f));
        jobs.erase (jobs.begin() + (std::ptrdiff_t) i);
    }
    return done;
}

//==============================================================================
juce::File clipCopyTarget (const juce::File& file, const juce::File& root, const juce::File& mediaDir)
{
    // An empty File means that no copy is needed, because the file can be referred to where it
    // lies.
    if (file.isAChildOf (root))
        return {};
    return mediaDir.getChildFile (hashedName (file) + file.getFileExtension().toLowerCase());
}

juce::String clipFileRef (const juce::File& file, const juce::File& root, const juce::File& mediaDir)
{
    // References are stored relative to the root and with forward slashes; clipSourceFile refuses
    // a backslash when it resolves them later.
    if (file.isAChildOf (root))
        return file.getRelativePathFrom (root).replaceCharacter ('\\', '/');

    const auto copy = clipCopyTarget (file, root, mediaDir);
    // An existing copy is reused when its size matches. The hashed name already covers path and
    // time, and the size catches a copy that differs in length, which is then written again.
    if (! (copy.existsAsFile() && copy.getSize() == file.getSize()))
        if (! copyRegularFile (file, copy))
            return {};
    // mediaDir has to lie below the root. Otherwise the relative path would contain "..", which
    // clipSourceFile refuses.
    return copy.getRelativePathFrom (root).replaceCharacter ('\\', '/');
}

double snapToBar (const Song& song, double beat)
{
    // Rounds down to the start of the bar that holds the beat, not to the nearest bar line; a beat
    // before the song counts as 0.
    return song.barStartBeat (std::floor (song.barAtBeat (std::max (0.0, beat))));
}

AudioLanding landAudioClip (Song& song, int lane, const juce::String& stem, const juce::String& fileRef,
                            double seconds, double beat)
{
    AudioLanding out;
    const int count = (int) song.tracks.size();
    // Only an existing audio track takes the clip itself; a lane of another kind gets a new audio
    // track beside it.
    if (lane >= 0 && lane < count && song.tracks[(size_t) lane].source.kind == "audio")
    {
        out.track = lane;
    }
    else
    {
        SongTrack t;
        t.name = freeTrackName (song, stem);
        t.source.kind = "audio";
        // The new track goes directly after the lane: with 5 tracks, lane 2 gives index 3, and
        // lane 9 or -1 gives 5, the end. Later tracks shift by one, so indices the caller holds
        // must be adjusted when newTrack is set.
        out.track = lane >= 0 ? std::min (lane + 1, count) : count;
        song.tracks.insert (song.tracks.begin() + out.track, std::move (t));
        out.newTrack = true;
    }

    SongAudioClip clip;
    clip.file = fileRef;
    clip.startBeat = beat;
    // Seconds become beats at the song's tempo: 3 seconds at 120 bpm are 6 beats. The lower limit
    // gives even a tiny file a clip of a quarter beat.
    clip.lengthBeats = std::max (0.25, seconds / 60.0 * song.bpm);
    clip.crossfade = true;
    song.tracks[(size_t) out.track].audioClips.push_back (clip);

    const auto bars = grownBars (song, clip.startBeat + clip.lengthBeats);
    // The song is lengthened when the clip passes its end and is not shortened otherwise.
    if (song.lengthBars < bars)
    {
        song.lengthBars = bars;
        out.grew = true;
    }
    return out;
}

MidiNotes readMidiNotes (const juce::File& file, double beat)
{
    // A Standard MIDI File larger than this is no drop of notes.
    constexpr juce::int64 maxDroppedMidiBytes = 64 * 1024 * 1024;
    juce::MemoryBlock bytes;
    if (! readRegularFile (file, bytes, maxDroppedMidiBytes))
        return {};
    return readMidiNotes (bytes.getData(), bytes.getSize(), beat);
}

MidiNotes readMidiNotes (const void* data, size_t size, double beat)
{
    MidiNotes out;
    juce::MemoryInputStream in (data, size, false);
    juce::MidiFile midi;
    // The framework's own pairing (updateMatchedPairs) is quadratic in the
    // note-ons of one pitch held at once; the pairs are made here instead.
    if (! midi.readFrom (in, false) || midi.getTimeFormat() <= 0)
        return out;

    // Ticks per quarter note, so 720 ticks at 480 are 1.5 beats. Time formats based on seconds are
    // negative and were refused above. Tempo events play no part, as the notes are kept in beats.
    const double q = midi.getTimeFormat();
    // Per channel and key, the notes still sounding in the order they began:
    // a note-off ends the earliest of them (first in, first out). Each queue
    // holds (note index, start) from its head on; a track leaves its queues
    // empty for the next one.
    std::vector<std::vector<std::pair<size_t, double>>> waiting (16 * 128);
    // Index of the earliest unfinished note in each queue. Moving it forward takes constant time,
    // whereas erasing from the front of a vector would shift the rest.
    std::vector<size_t> head (16 * 128, 0);
    // The keys used in the current track, so that the reset at its end touches those and not all
    // 2,048 queues.
    std::vector<size_t> touched;
    for (int t = 0; t < midi.getNumTracks(); ++t)
    {
        const auto* seq = midi.getTrack (t);
        for (int e = 0; e < seq->getNumEvents(); ++e)
        {
            const auto& m = seq->getEventPointer (e)->message;
            const bool on = m.isNoteOn(), off = m.isNoteOff();   // velocity 0 is a note-off
            if (! on && ! off)
                continue;
            // A data byte of 0x80 or more is no note: a damaged file's.
            const auto* raw = m.getRawData();
            if (m.getRawDataSize() < 3 || raw[1] > 127 || raw[2] > 127)
                continue;
            const double at = m.getTimeStamp() / q;
            // Channel and key form one index: channel 2, key 60 gives 1 * 128 + 60 = 188. The mask
            // keeps it inside the 2,048 entries.
            const size_t key = (size_t) ((m.getChannel() - 1) & 15) * 128 + (size_t) raw[1];
            auto& queue = waiting[key];
            if (on)
            {
                SongNote n;
                n.start = beat + at;
                n.len = 0.25;   // unless a note-off comes
                n.pitch = raw[1];
                n.vel = juce::jlimit (0.05, 1.0, raw[2] / 127.0);
                n.chance = 1.0;
                // A queue does not shrink within a track, since note-offs only move its head. It
                // is therefore empty just once, and its key enters the list a single time.
                if (queue.empty())
                    touched.push_back (key);
                // An index is stored, not a pointer, because the notes move in memory as the
                // vector grows. The start is kept without the drop position, as the length needs
                // only the difference.
                queue.emplace_back (out.notes.size(), at);
                out.notes.push_back (n);
            }
            else if (head[key] < queue.size())
            {
                // Two note-ons of one key at 0 and 1 with note-offs at 2 and 3 give two notes of
                // length 2. A note-off that finds nothing waiting is ignored by the condition
                // above.
                const auto [index, start] = queue[head[key]++];
                out.notes[index].len = std::max (0.05, at - start);
            }
        }
        // Notes still open at the end of a track keep the length of 0.25, and a note-off in the
        // next track cannot end them.
        for (const auto key : touched)
        {
            waiting[key].clear();
            head[key] = 0;
        }
        touched.clear();
    }
    // Says that the file could be read; a file without notes is ok as well, with an empty list.
    out.ok = true;
    return out;
}

MidiLanding landMidiNotes (Song& song, int lane, const juce::String& stem, const std::vector<SongNote>& notes)
{
    MidiLanding out;
    // Any existing lane takes the notes, whatever its source kind. A lane outside the song appends
    // a new track at the end, so existing indices stay valid.
    if (lane >= 0 && lane < (int) song.tracks.size())
    {
        out.track = lane;
    }
    else
    {
        SongTrack t;
        t.name = freeTrackName (song, stem);
        t.source.kind = "faust";
        t.source.id = "pluck2";
        song.tracks.push_back (std::move (t));
        out.track = (int) song.tracks.size() - 1;
    }

    double end = 0.0;
    // The notes already carry the drop position that readMidiNotes added, so their ends are song
    // beats.
    for (auto& n : notes)
        end = std::max (end, n.start + n.len);
    const auto bars = grownBars (song, end);
    if (song.lengthBars < bars)
        song.lengthBars = bars;

    // The reference is taken after a new track may have been added, as that can move the tracks in
    // memory. The list passed in must not be this track's own, because appending would disturb the
    // loop over it.
    auto& target = song.tracks[(size_t) out.track].notes;
    for (auto& n : notes)
    {
        // The index is recorded before the push, so it names the note about to be added.
        out.appended.push_back ((int) target.size());
        target.push_back (n);
    }
    return out;
}

//==============================================================================
juce::MemoryBlock trackMidiBytes (const Song& song, const SongTrack& track)
{
    constexpr double ppq = 960.0;
    juce::MidiMessageSequence seq;
    // Microseconds per quarter note: 120 bpm gives 500,000. The floor of 20 bpm caps the value at
    // 3,000,000, which fits the tempo event's 24 bits and avoids a division by zero.
    const auto micros = (int) std::llround (60000000.0 / std::max (song.bpm, 20.0));
    auto tempo = juce::MidiMessage::tempoMetaEvent (micros);
    tempo.setTimeStamp (0.0);
    seq.addEvent (tempo);
    for (auto& n : track.notes)
    {
        // The lower limit is 1 because a note-on with velocity 0 means note-off. A velocity of 0.5
        // becomes 64.
        const auto vel = (juce::uint8) juce::jlimit (1, 127, (int) std::llround (n.vel * 127.0));
        const auto pitch = juce::jlimit (0, 127, n.pitch);
        seq.addEvent (juce::MidiMessage::noteOn (1, pitch, vel), (double) std::llround (n.start * ppq));
        // A note lasts at least 0.05 beats, or 48 ticks, so its end does not fall on its start.
        seq.addEvent (juce::MidiMessage::noteOff (1, pitch, (juce::uint8) 0),
                      (double) std::llround ((n.start + std::max (n.len, 0.05)) * ppq));
    }
    seq.sort();
    juce::MidiFile file;
    file.setTicksPerQuarterNote ((int) ppq);
    file.addTrack (seq);
    juce::MemoryOutputStream out;
    // An empty block stands for failure; writeDragOutFile refuses one, so no empty file is
    // offered.
    if (! file.writeTo (out, 1))
        return {};
    return out.getMemoryBlock();
}

juce::MemoryBlock clipWavBytes (const Song& song, const SongAudioClip& clip, const juce::File& root)
{
    auto stream = openRegularFile (clipSourceFile (clip.file, root));
    if (stream == nullptr)
        return {};
    // The same order as in audioStreamSeconds: measure, check the chunks, rewind, then hand the
    // stream over.
    const auto streamBytes = stream->getTotalLength();
    const auto dataStart = pcmDataStart (*stream);
    if (! aiffCountsFit (*stream) || ! wavChunksFit (*stream))
        return {};
    stream->setPosition (0);
    std::unique_ptr<juce::AudioFormatReader> reader (formats().createReaderFor (std::move (stream)));
    // Written as a negated comparison so that a tempo of NaN is refused along with zero and
    // negative ones.
    if (! readableFormat (reader.get()) || ! (song.bpm > 0.0))
        return {};
    const auto sr = reader->sampleRate;
    const auto length = framesTheBytesHold (*reader, streamBytes, dataStart);
    if (length <= 0)
        return {};
    // A drag-out of at most twenty minutes (at most 192 kHz): a song's
    // numbers or a header's claims never make a larger file.
    const double maxFrames = 20.0 * 60.0 * std::min (sr, 192000.0);
    // An offset beyond the source is held at its end, which leaves no frames and gives an empty
    // block below. NaN and infinity count as no offset.
    const double offset = juce::jlimit (0.0, (double) length, std::isfinite (clip.offsetSec) ? clip.offsetSec * sr : 0.0);
    // Beats to frames: 8 beats at 120 bpm are 4 seconds, or 176,400 frames at 44.1 kHz.
    const double wanted = std::isfinite (clip.lengthBeats) ? clip.lengthBeats * 60.0 / song.bpm * sr : 0.0;
    const auto from = (juce::int64) std::llround (offset);
    // Limited while still a double, because rounding a value too large for 64 bits has no defined
    // result.
    const auto want = (juce::int64) std::llround (juce::jlimit (0.0, maxFrames, wanted));
    // The clip ends with its source: if 176,400 frames are wanted and 100,000 remain, 100,000 are
    // written and no silence is added.
    const auto count = std::min (want, length - from);
    if (count <= 0)
        return {};
    // Mono stays mono, and a source with more than two channels is reduced to two.
    const int channels = (int) juce::jlimit (1u, 2u, reader->numChannels);

    juce::MemoryBlock bytes;
    auto* sink = new juce::MemoryOutputStream (bytes, false);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (sink, sr, (unsigned) channels, 16, {}, 0));
    if (writer == nullptr)
    {
        // The writer owns the sink once it has been created; when creation fails, the sink is
        // still ours to delete.
        delete sink;
        return {};
    }
    // In blocks: only the written file is held whole.
    constexpr int block = 65536;
    juce::AudioBuffer<float> buffer (channels, block);
    for (juce::int64 done = 0; done < count;)
    {
        // The last block is shorter when the count is not a multiple of 65,536.
        const int n = (int) std::min<juce::int64> (block, count - done);
        buffer.clear();
        reader->read (&buffer, 0, n, from + done, true, channels > 1);
        if (! writer->writeFromAudioSampleBuffer (buffer, 0, n))
            return {};
        done += n;
    }
    // Must come before the return: the finished header reaches bytes when the writer is destroyed.
    writer.reset();   // writes the header's sizes
    return bytes;
}

juce::String dragOutStem (const juce::String& name)
{
    juce::String stem;
    // Only ASCII letters, digits, "_" and "-" remain, so the stem holds no slash or dot: "Bass /
    // 2.1" becomes "Bass21".
    for (auto c : name)
        if (juce::CharacterFunctions::isLetterOrDigit (c) && c < 128)
            stem += juce::String::charToString (c);
        else if (c == '_' || c == '-')
            stem += juce::String::charToString (c);
    return stem.isEmpty() ? juce::String ("track") : stem;
}

juce::File dragOutFolder()
{
    static juce::File folder;
    // The folder is kept for later calls, and a new one is made if it has disappeared in the
    // meantime.
    if (folder.isDirectory())
        return folder;
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("veskdaw-drag-XXXXXX").getFullPathName().toStdString();
    // mkdtemp replaces the X's in the string itself, so pattern holds the real name afterwards.
    // The empty File returned on failure makes writeDragOutFile refuse.
    if (::mkdtemp (pattern.data()) == nullptr)
        return {};
    ::chmod (pattern.c_str(), 0700);
    folder = juce::File (juce::String (pattern));
    return folder;
}

juce::File writeDragOutFile (const juce::File& folder, const juce::String& stem, const juce::String& ext,
                             const juce::MemoryBlock& bytes)
{
    if (! folder.isDirectory() || bytes.isEmpty())
        return {};
    const auto file = folder.getChildFile (dragOutStem (stem) + "." + ext);
    ::unlink (file.getFullPathName().toRawUTF8());
    // O_EXCL demands that the name is free, which the unlink before it arranged. The call fails
    // instead of writing through a link or into a file that turned up in between.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return {};
    const auto* p = static_cast<const char*> (bytes.getData());
    size_t left = bytes.getSize();
    bool ok = true;
    while (left > 0)
    {
        // write may take fewer bytes than offered, so the pointer and the remainder move by what
        // it reports.
        const auto n = ::write (fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            ok = false;
            break;
        }
        p += n;
        left -= (size_t) n;
    }
    // close stands on the left so that it runs even after a failed write. Its own failure counts
    // too, since a write error can surface there.
    ok = (::close (fd) == 0) && ok;
    if (! ok)
    {
        // A file that was cut short is removed, so the drag does not offer it.
        file.deleteFile();
        return {};
    }
    return file;
}

//==============================================================================
int trackNamed (const Song& song, const juce::String& name)
{
    // An empty name means "no track", even if the song has a track without a name. With equal
    // names the first track is returned.
    if (name.isEmpty())
        return -1;
    for (int i = 0; i < (int) song.tracks.size(); ++i)
        if (song.tracks[(size_t) i].name == name)
            return i;
    return -1;
}

JsonDrop jsonDropKind (const juce::File& file, bool onTrackLane)
{
    constexpr juce::int64 maxDroppedJsonBytes = 64 * 1024 * 1024;
    juce::MemoryBlock bytes;
    if (! readRegularFile (file, bytes, maxDroppedJsonBytes))
        return JsonDrop::unreadable;
    return jsonDropKind (bytes.getData(), bytes.getSize(), onTrackLane);
}

JsonDrop jsonDropKind (const void* data, size_t size, bool onTrackLane)
{
    json::Document doc;
    if (! doc.parse (static_cast<const char*> (data), size, 64))
        return JsonDrop::unreadable;
    const bool object = doc.node (0).type == json::Type::Object;
    // find answers 0 for a missing key; node 0 is the root, which cannot be its own member.
    const bool loopSong = object && (doc.find (0, "_loop") != 0 || doc.find (0, "_crate") != 0);
    // A loop that is also a whole song depends on where it falls: on a lane it is a loop,
    // elsewhere it opens as a song. A document without "tracks" needs a lane to be of use.
    if (object && doc.find (0, "tracks") != 0 && ! (loopSong && onTrackLane))
        return JsonDrop::song;
    return onTrackLane ? JsonDrop::loop : JsonDrop::needsLane;
}

VoiceLanding landVoiceFile (const juce::File& dsp, const juce::File& root)
{
    VoiceLanding v;
    v.voice = safeFileStem (dsp.getFileNameWithoutExtension());
    const auto target = root.getChildFile ("instruments").getChildFile (v.voice + ".dsp");
    v.existed = target.existsAsFile();
    // A voice already there under this name is kept and the dropped file is not copied, yet ok is
    // true. The caller learns of it from existed.
    v.ok = v.existed || copyRegularFile (dsp, target, maxVoiceFileBytes);
    return v;
}

juce::StringArray dragOutFiles (const juce::String& description, const Song& song, const juce::File& root,
                                const juce::File& songsFolder, juce::File folder)
{
    const auto lines = juce::StringArray::fromLines (description);
    if (lines.size() >= 2 && lines[0] == "CRATE")
    {
        // A crate entry is already a file, so its own path is handed out and nothing is written.
        const auto loop = songsFolder.getChildFile ("crate").getChildFile (safeFileStem (lines[1]) + ".json");
        return droppedFileProblem (loop).isEmpty() ? juce::StringArray { loop.getFullPathName() } : juce::StringArray();
    }
    if (lines.size() < 3 || lines[0] != "CTX")
        return {};
    // The folder is settled only after the description has proved well formed, so a foreign drag
    // creates none.
    if (folder == juce::File())
        folder = dragOutFolder();
    if (lines[1] == "track")
    {
        for (auto& t : song.tracks)
            if (t.name == lines[2] && ! t.notes.empty())
                if (auto f = writeDragOutFile (folder, t.name, "mid", trackMidiBytes (song, t)); f != juce::File())
                    return { f.getFullPathName() };
    }
    else if (lines[1] == "clip" && lines.size() >= 4)
    {
        // "CTX", "clip", the track's name, the clip's index on it.
        const int index = lines[3].getIntValue();
        for (auto& t : song.tracks)
            if (t.name == lines[2] && index >= 0 && index < (int) t.audioClips.size())
            {
                const auto bytes = clipWavBytes (song, t.audioClips[(size_t) index], root);
                // The file name counts clips from 1, so index 0 gives "_clip1". Empty bytes from
                // clipWavBytes make the write refuse, and the result is then an empty list.
                if (auto f = writeDragOutFile (folder, t.name + "_clip" + juce::String (index + 1), "wav", bytes); f != juce::File())
                    return { f.getFullPathName() };
            }
    }
    return {};
}

} // namespace veskdaw::drops
