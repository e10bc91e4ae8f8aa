#pragma once
// Connector jobs: one outside tool at a time (an import, an export, a
// plug-in scan) run as a child process, its output drained while it runs,
// its progress read from the exchange folder's progress file or its log, a
// time limit and a cancel, and a verdict when it ends. No window: the host
// calls poll() on its message thread and acts on the Outcome (opening or
// merging the imported song through the song store, revealing an export).
//
// Command lines are argv lists: the interpreter, the tool's full path, a
// fixed mode word from this program, "--", then the positional paths. Nothing
// taken from a song or a prompt ever lands before the "--".

#include <song/Subprocess.h>

#include <juce_core/juce_core.h>

#include <filesystem>
#include <optional>

namespace veskdaw
{

struct ConnectorRequest
{
    juce::StringArray argv;
    juce::String label;
    juce::File expectedSong;   // an import must write this song
    juce::File expectedOutput; // an export must write this file
    bool reloadPlugins = false;
    bool merge = false;
};

struct ConnectorProgress
{
    juce::String stage;
    float progress = -1.0f; // 0..1, or -1 for unknown
    juce::String detail;
};

struct ConnectorOutcome
{
    enum class Kind { imported, exported, done, failed, timedOut, cancelled };
    Kind kind = Kind::done;
    juce::String label;
    juce::File song;      // the imported song (imported)
    juce::File output;    // the written file (exported)
    bool merge = false;
    bool reloadPlugins = false;
    int exitCode = -1;
    juce::String lastLine; // the tool's last output line, trimmed, at most 140 characters
    juce::String errors;   // error lines joined by " | " (failed)
    juce::String activity; // the activity line to show
};

// The argv of a tool in the payload's tools folder: python, the tool's path,
// the mode words (fixed words of this program; may be empty), "--", the
// positional arguments.
juce::StringArray connectorArgv (const juce::String& python, const juce::File& toolsFolder,
                                 const juce::String& tool, const juce::StringArray& modeWords,
                                 const juce::StringArray& positional);

// The label of an import: tool name up to its first "." + ": " + file name.
juce::String connectorImportLabel (const juce::String& tool, const juce::File& file);

// The progress file's reading: true when it parsed as an object whose "ts" is
// at least startTime - 2 s; then stage, progress and detail are updated.
bool applyProgressFile (const juce::String& jsonText, double startTimeSec, ConnectorProgress&);

// The tool log's reading (its last 4,000 characters): the phase words
// "separating", "transcribing", "drum sketch", "structure", "chords"; false
// when none occurs.
bool applyProgressLog (const juce::String& log, ConnectorProgress&);

// The error lines of a tool's output, each trimmed and cut to 120
// characters, joined with " | "; the out-of-memory hint when the output holds
// a progress bar and no error words.
juce::String connectorErrorText (const juce::String& output);

class ConnectorJob
{
public:
    static constexpr int kDefaultLimitMs = 30 * 60 * 1000;
    static constexpr int kMaxLogChars = 256 * 1024;
    static constexpr int kLogTailChars = 4000;

    enum class Launch { started, busy, failedToStart };

    ConnectorJob() = default;
    ~ConnectorJob(); // kills a running tool

    ConnectorJob (const ConnectorJob&) = delete;
    ConnectorJob& operator= (const ConnectorJob&) = delete;

    // Starts a job; refused while one runs. A negative limit: none.
    Launch launch (const ConnectorRequest&, int timeLimitMs = kDefaultLimitMs);
    juce::String startError() const { return lastStartError; }

    bool running() const noexcept { return active; }
    const ConnectorRequest& request() const noexcept { return req; }
    const ConnectorProgress& progress() const noexcept { return prog; }
    juce::uint32 startCounter() const noexcept { return startMs; }
    double startTime() const noexcept { return startSec; }

    // Drains the tool's output, enforces the time limit, and when the tool
    // has ended returns its outcome (once). Call on every UI tick.
    std::optional<ConnectorOutcome> poll();

    // Refreshes the progress from the file (when present and fresh) or the log.
    void pollProgress (const juce::File& progressFile);

    // Ends the running tool; the next poll reports it cancelled.
    void cancel();

    // The collected output so far.
    juce::String log() const { return collected; }

private:
    void drain();
    ConnectorOutcome finish();

    Subprocess proc;
    ConnectorRequest req;
    ConnectorProgress prog;
    juce::String collected, lastStartError;
    juce::MemoryBlock pendingUtf8;
    bool active = false, cancelled = false, timedOut = false;
    juce::uint32 startMs = 0;
    double startSec = 0.0;
    // The write times the expected files had at the launch (none: absent).
    // File times come from the kernel's coarse clock, so a result is told
    // by a changed time, not by a time later than the launch.
    std::optional<std::filesystem::file_time_type> priorSongTime, priorOutputTime;
    int limitMs = kDefaultLimitMs;
};

} // namespace veskdaw

namespace veskdaw
{
struct Song;

// Joins the tracks of an imported song that have notes or audio clips to the
// current song (others are skipped): a taken name becomes name_2, name_3 ...;
// audio clips without a source bpm get the imported song's bpm; the song
// grows to cover the joined material. Returns the number of tracks joined.
int mergeImportedTracks (Song& current, const Song& imported);

// Bakes what is heard into a copy: a track is muted when the song mutes it,
// the live mute set holds it, or the live solo set is not empty and does
// not hold it. True when any muted flag changed.
bool bakeHeardMutes (Song& copy, const juce::Array<int>& liveMutes, const juce::Array<int>& liveSolos);
} // namespace veskdaw
