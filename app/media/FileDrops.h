#pragma once
// Files dropped onto the window from the desktop, and parts dragged out of it.
// Window-free: the route of a file by its extension and its first bytes; the
// names and command line of a background audio conversion and the job list
// that runs them (ffmpeg through the process class, at most two at once, a
// time limit, a temporary name renamed when whole, every child killed when
// the list goes); the landing of audio as a clip and of a MIDI file's notes
// on a track; the Standard MIDI File and the WAV that a drag out of the window
// offers, written into a private folder.

#include <song/Song.h>
#include <song/Subprocess.h>

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace veskdaw::drops
{

//==============================================================================
// Files from outside. A dropped path may name a FIFO, a socket or a device:
// opening one for reading blocks (a FIFO waits for a writer) or never ends,
// and juce::File::existsAsFile() is true for them. Every file a drop or a
// song names is opened only through these: open(2) with O_NONBLOCK, so the
// open itself never waits, then fstat on the open descriptor, and anything
// but a regular file is refused before a byte is read.

// Why `file` cannot be read as a dropped file: "not found", "a folder, not a
// file", "not a regular file (a FIFO, socket or device)"; empty when it can.
juce::String droppedFileProblem (const juce::File& file);

// A stream over the regular file `file` (its length is the size at the open);
// null for anything else.
std::unique_ptr<juce::InputStream> openRegularFile (const juce::File& file);

// The whole of a regular file of at most maxBytes; false otherwise.
bool readRegularFile (const juce::File& file, juce::MemoryBlock& into, juce::int64 maxBytes);

// The most a dropped file from outside the payload may take to be copied
// into songs/media (a WAV holds at most 4 GB; a longer take is no drop).
constexpr juce::int64 maxDroppedCopyBytes = (juce::int64) 2 << 30;

// A streamed byte copy of the regular file `source` over target, written
// atomically; false (target unchanged, no temporary left) for anything
// else, a file over maxBytes, or a failure. The reason goes to *error.
bool copyRegularFile (const juce::File& source, const juce::File& target,
                      juce::int64 maxBytes = maxDroppedCopyBytes, juce::String* error = nullptr);

// The file a song's clip names, by the song's path rule for drag-out: a path
// relative to the payload root (an absolute path only when it lies there),
// which with its symbolic links followed stays strictly inside the root. An
// empty File for anything else ("../", an absolute path elsewhere, a link
// out of the root).
juce::File clipSourceFile (const juce::String& clipFile, const juce::File& root);

//==============================================================================
// Routes.
struct DropRoute
{
    bool routable = false;
    juce::String kind;   // "audio", "midi", "json", "dsp", "als", "flp", "rpp", "dawproject", "musicxml", "unknown"
    juce::String hint;   // what the veil and the status line show
};

// The route of an extension (without its dot; compared in lower case).
DropRoute dropRoute (const juce::String& extension);

// True for the audio extensions of the route table (exact comparison; callers
// pass lower case).
bool thresholdAudio (const juce::String& extension);

// The route of a file: its extension's, except that
//  - an ".xml" file is a score only when its root element is a MusicXML
//    score (score-partwise / score-timewise); other XML (a DJ collection, a
//    settings file) is refused with its own hint;
//  - a file whose extension routes nowhere but whose first bytes are a
//    Standard MIDI File or a WAV/AIFF/FLAC/Ogg stream routes by its content;
//  - a path that exists but is not a regular file (a FIFO, socket, device or
//    folder) routes nowhere, with the reason as its hint. Its first bytes
//    are read only from a regular file.
DropRoute routeForFile (const juce::File& file);

// The connector tool of a project or score kind ("als" -> "als_import.py",
// ...); empty for other kinds.
juce::String connectorToolFor (const juce::String& kind);

// The text a refused file leaves on the status line.
juce::String refusalHint (const juce::String& extensionLowerCase);

//==============================================================================
// Audio conversion.

// The converter: the first existing of /usr/bin/ffmpeg, /usr/local/bin/ffmpeg,
// /opt/homebrew/bin/ffmpeg, else "ffmpeg" in PATH; none: an empty File.
juce::File ffmpegPath();

// songs/media/<base>_<hash>.wav for a dropped file: base = the lower-cased
// stem keeping a-z, 0-9, "_" and "-" ("audio" when empty); hash = h*31+c over
// the code points of the full path followed by the modification time in ms.
juce::File transcodeTargetFor (const juce::File& file, const juce::File& mediaDir);
// The converter's output while it runs: the target's name with ".part.wav".
juce::File partialFor (const juce::File& target);

// The converter's argv: local files only (-protocol_whitelist file), no
// stdin, no video, 44.1 kHz stereo WAV.
juce::StringArray transcodeCmd (const juce::File& converter, const juce::File& source, const juce::File& output);

// Length in seconds through the basic audio readers; 0 when none opens the
// file, it is not a regular file, or its sample rate is not positive. For
// uncompressed audio (WAV, AIFF) the length is what the file's bytes hold,
// never more than its header claims: a header that promises 2 GB of data in
// a 144-byte file gives the few frames that are there. A compressed stream
// (FLAC, Ogg) whose header claims more than 8,192 frames for each of its
// bytes is refused (0): no encoding holds that much.
double audioFileSeconds (const juce::File& file);
// The same for a stream that holds a whole audio file.
double audioStreamSeconds (std::unique_ptr<juce::InputStream> stream);

// The file itself when readable; else its converted target in mediaDir when
// that is readable; else an empty File.
juce::File readableAudioNow (const juce::File& file, const juce::File& mediaDir);

// The background jobs of dropped audio: conversions and copies. A
// conversion runs the converter through the process class; a job that runs
// longer than its limit is killed. Its output is written to the partial name
// and renamed to the target only when the converter ended well and left a
// readable file. A copy (a file from outside the payload into songs/media)
// streams on a thread of its own through the atomic copy, at most
// maxDroppedCopyBytes, and tells its progress. At most maxRunning jobs run at
// once (later ones wait in order). Destroying the list kills and reaps every
// child, stops every copy (its temporary removed) and deletes the partial
// files.
class DropTranscoder
{
public:
    struct Request
    {
        juce::File source;     // the dropped file
        juce::File target;     // the converted file's final name
        juce::String laneName; // the track under the drop, empty for none
        double beat = 0.0;     // the drop beat, snapped to its bar
    };

    struct Finished
    {
        Request request;
        bool ok = false;        // the target exists and reads
        bool timedOut = false;  // killed at the time limit
        juce::String error;     // "can't decode <name>[ (timed out)]"
    };

    enum class Begin { started, queued, alreadyRunning, cannotStart };

    using CommandFn = std::function<juce::StringArray (const juce::File& source, const juce::File& output)>;

    // command: the argv for one job (tests give a fake converter).
    DropTranscoder (CommandFn command, int timeLimitMs = 180000, int maxRunning = 2);
    ~DropTranscoder();

    DropTranscoder (const DropTranscoder&) = delete;
    DropTranscoder& operator= (const DropTranscoder&) = delete;

    // Starts (or queues) a conversion; the reason of a start that failed is
    // in lastError().
    Begin begin (const Request& request);
    // Starts (or queues) a copy of request.source to request.target.
    Begin beginCopy (const Request& request);
    // Ends the jobs whose converter has ended or run over its limit, starts
    // waiting ones, and returns the ended ones in start order.
    std::vector<Finished> poll();

    bool empty() const noexcept { return jobs.empty(); }
    int runningCount() const noexcept;
    juce::String lastError() const { return error; }
    // The status line of the first running copy ("copying take.wav into
    // songs/media - 40%"); empty when none runs.
    juce::String progressLine() const;

private:
    struct CopyWork;
    struct Job
    {
        Request request;
        bool copy = false;
        juce::File partial;
        std::unique_ptr<Subprocess> process;   // a running conversion
        std::unique_ptr<CopyWork> work;        // a running copy
        juce::uint32 startMs = 0;
        ~Job();
    };

    bool startJob (Job& job);
    Begin enqueue (std::unique_ptr<Job> job);

    CommandFn command;
    int timeLimitMs;
    int maxRunning;
    std::vector<std::unique_ptr<Job>> jobs;
    juce::String error;
};

//==============================================================================
// Landing.

// Where a file from outside the payload root is copied to before a clip may
// name it: mediaDir/<base>_<hash>.<ext> by the target rule. An empty File
// for a file inside the root.
juce::File clipCopyTarget (const juce::File& file, const juce::File& root, const juce::File& mediaDir);

// The clip's file reference: the path relative to the payload root when the
// file lies inside it. A file outside the root is first copied into mediaDir
// (named <base>_<hash>.<ext> by the target rule, reused when present), so a
// song never points at a file outside the payload. Empty when the copy fails.
juce::String clipFileRef (const juce::File& file, const juce::File& root, const juce::File& mediaDir);

struct AudioLanding
{
    int track = -1;        // the track that took the clip
    bool newTrack = false;
    bool grew = false;     // lengthBars grew
};

// Appends a clip of the given length to the lane's track when it is an audio
// track, else to a new audio track named by the first 24 characters of stem,
// inserted just below the lane (at the end for lane -1). Grows lengthBars to
// hold the clip.
AudioLanding landAudioClip (Song& song, int lane, const juce::String& stem, const juce::String& fileRef,
                            double seconds, double beat);

// A Standard MIDI File's notes as song notes starting at beat (tempo events
// ignored; a note-off ends the earliest note still sounding on its channel
// and key within its track, first in, first out, in time linear in the
// events; an unpaired note-on lasts 0.25 beats; lengths at least 0.05;
// velocity v/127 limited to 0.05..1). ok is false when the file cannot be
// read or uses SMPTE time.
struct MidiNotes
{
    bool ok = false;
    std::vector<SongNote> notes;
};
MidiNotes readMidiNotes (const juce::File& file, double beat);
// The same for the bytes of a file.
MidiNotes readMidiNotes (const void* data, size_t size, double beat);

struct MidiLanding
{
    int track = -1;
    std::vector<int> appended;   // indices of the new notes on the track
};
// Appends the notes to the lane's track, or to a new "faust"/"pluck2" track
// named by the first 24 characters of stem at the end; grows lengthBars.
MidiLanding landMidiNotes (Song& song, int lane, const juce::String& stem, const std::vector<SongNote>& notes);

// The beat under a drop: the snapped start of its bar.
double snapToBar (const Song& song, double beat);

// The index of the track named `name`; -1 when none is (a lane's track of a
// finished conversion may have gone meanwhile).
int trackNamed (const Song& song, const juce::String& name);

// What a dropped JSON file becomes: a song (it opens; anywhere but a loop
// song, one marked "_loop" or "_crate", dropped on a track's lane), a loop
// placed on the lane's track, a loop that needs a lane, or nothing (too
// large, unreadable, no JSON). Read through the bounded reader.
enum class JsonDrop { unreadable, song, loop, needsLane };
JsonDrop jsonDropKind (const juce::File& file, bool onTrackLane);
// The same for the bytes of a file.
JsonDrop jsonDropKind (const void* data, size_t size, bool onTrackLane);
// The route of a file by its name and its first bytes (routeForFile after
// the file's opening).
DropRoute routeForHead (const juce::String& fileName, const juce::MemoryBlock& head);

// A dropped Faust file becomes the voice <safe stem> in root/instruments: a
// voice of that name already there is kept as it is (`existed`). ok is false
// when the copy failed or the file is over maxVoiceFileBytes.
constexpr juce::int64 maxVoiceFileBytes = (juce::int64) 4 << 20;
struct VoiceLanding
{
    juce::String voice;
    bool existed = false;
    bool ok = false;
};
VoiceLanding landVoiceFile (const juce::File& dsp, const juce::File& root);

//==============================================================================
// Drag-out.

// A track's notes as a Standard MIDI File: format 1, one track, 960 ticks per
// quarter note, the song's tempo at tick 0 (at least 20 bpm), each note on
// channel 1 with velocity round(vel*127) limited to 1..127, lengths at least
// 0.05 beats.
juce::MemoryBlock trackMidiBytes (const Song& song, const SongTrack& track);

// A clip's audio as a 16-bit WAV: the part of its source that the clip plays
// (from its offset, for its length at the song's tempo). The source is found
// by clipSourceFile and read only when it is a regular file. Empty on failure.
juce::MemoryBlock clipWavBytes (const Song& song, const SongAudioClip& clip, const juce::File& root);

// The folder for dragged-out files: one per run, made by mkdtemp (mode 0700)
// under the temporary folder. Empty File when it cannot be made.
juce::File dragOutFolder();

// Writes bytes as folder/<safe stem>.<ext> with an exclusive create (an
// earlier file of the name in the private folder is removed first). Empty
// File on failure.
juce::File writeDragOutFile (const juce::File& folder, const juce::String& stem, const juce::String& ext,
                             const juce::MemoryBlock& bytes);

// The files a drag out of the window offers for its description, written
// into `folder` (empty: dragOutFolder()): "CRATE\n<loop>" the crate's loop file under songsFolder
// (when it exists); "CTX\ntrack\n<name>" the named track's notes as a
// Standard MIDI File; "CTX\nclip\n<track>\n<index>" the clip's audio as
// a WAV. Empty when the description offers nothing.
juce::StringArray dragOutFiles (const juce::String& description, const Song& song, const juce::File& root,
                                const juce::File& songsFolder, juce::File folder = {});

// The stem of a dragged-out file: only A-Z, a-z, 0-9, "_" and "-" kept;
// "track" when nothing is left.
juce::String dragOutStem (const juce::String& name);

} // namespace veskdaw::drops
