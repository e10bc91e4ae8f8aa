#pragma once
// The song's history, read from git in the payload root: the versions of one
// song (or of all songs) from git log, the per-version statistics of
// tools/song_history.py, and the text of one song file at an old version.
// The program only reads: it never commits, never changes a repository.
// git runs through Subprocess with an argv and a deadline; the ids and paths
// handed to it are checked first (a commit id must be hexadecimal, a path must
// lie inside songs/), so a value from a tool or a file can never become a git
// option. SongHistory runs the git reads on a worker thread and hands the
// results to the message thread, so opening the time machine never blocks it.

#include "song/Subprocess.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <vector>

namespace veskdaw
{

struct HistoryPt
{
    float start = 0.0f, len = 0.0f;
    int pitch = 0;
};

struct HistoryStrip
{
    juce::String name;
    bool marked = false;
    juce::StringArray density;
    std::vector<HistoryPt> added, removed;
};

struct HistoryRow
{
    juce::String sha, age, subject, song, path;
    int kind = 2;   // 0 accepted take, 1 other, 2 other naming this song, 3 let go, 4 reshaped
    int added = 0, removed = 0;
    juce::StringArray touched;
    bool statsReady = false;
    juce::int64 epoch = 0;
    double beats = 0.0;
    int mass = 0;
    std::vector<HistoryStrip> strips;
};

namespace history
{
// 4 to 40 hexadecimal digits, as git prints a commit id.
bool looksLikeCommitId (const juce::String& sha);
// An id of a local journal copy ("journal" or "journal-<digits>").
bool isJournalId (const juce::String& sha);
// A relative path without "..", starting "songs/", naming a file inside the
// root's songs folder.
bool isSongPath (const juce::File& root, const juce::String& rel);

// "songs" for all songs, else "songs/<song>.json".
juce::String scopePath (bool allSongs, const juce::String& songName);

struct LogResult
{
    std::vector<HistoryRow> rows;
    int accepts = 0;
    int songs = 0;             // distinct song names of accept subjects
    juce::String summary;      // the all-songs line
};
// git log lines "%h|%ct|%ar|%s" (the subject may hold "|").
LogResult parseLog (const juce::String& out, const juce::String& songName);
// The statistics tool's output: one JSON object per line, others skipped.
std::vector<HistoryRow> parseStats (const juce::String& out);

// git -C root args...: its merged output when it exits with 0 before the
// deadline, else empty text.
juce::String gitOut (const juce::File& root, const juce::StringArray& args, int deadlineMs = 4000);

LogResult readLog (const juce::File& root, bool allSongs, const juce::String& songName);

struct Version
{
    juce::String content;   // empty on failure
    juce::String error;     // why, for the status line
};
// The song file at one version: a journal copy from its file, else git show
// sha:path. A bad id or path is refused without running git.
Version readVersion (const juce::File& root, const juce::String& sha, const juce::String& path);
} // namespace history

class SongHistory
{
public:
    explicit SongHistory (juce::File root, juce::String python = {});
    ~SongHistory();

    // Reads on the worker; done runs on the message thread (never after this
    // object is gone).
    void loadLog (bool allSongs, const juce::String& songName, std::function<void (history::LogResult)> done);
    void loadVersion (const juce::String& sha, const juce::String& path, std::function<void (history::Version)> done);
    bool isBusy() const { return pool != nullptr && pool->getNumJobs() > 0; }

    // The statistics job: {python, root/tools/song_history.py, song, --limit, 150}.
    bool startStats (const juce::String& songName);
    bool statsRunning() const noexcept { return running; }
    // Reads at most 16 KiB of the job's output; true when it has ended, with
    // the rows it printed in `rows`.
    bool pollStats (std::vector<HistoryRow>& rows);

    const juce::File& getRoot() const noexcept { return root; }

private:
    juce::File root;
    juce::String python;
    // made at the first read: an idle pool thread wakes twice a second
    std::unique_ptr<juce::ThreadPool> pool;
    juce::ThreadPool& jobs()
    {
        if (pool == nullptr)
            pool = std::make_unique<juce::ThreadPool> (1);
        return *pool;
    }
    Subprocess stats;
    bool running = false;
    std::string collected;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SongHistory)
};

} // namespace veskdaw
