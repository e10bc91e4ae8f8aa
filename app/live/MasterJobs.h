#pragma once
// The master check and auto-master jobs. The master check runs
// tools/master_report.py on the saved song and keeps its verdict for the
// effect rack; auto-master runs tools/auto_master.py on a working copy of
// the song file and puts the master chain and master gain it returns into
// the song (one undo step), then keeps its report as the verdict. Each job
// is followed by one-shot polls on the message thread (400 ms and 600 ms)
// that read the tool's output as it comes.
//
// Beyond the plain protocol: every run has a deadline (the tool is killed
// and the failure reported); tool arguments that come from the song go as
// "--genre=<text>" and the song after "--", so no text becomes an option;
// the working copy gets a name of its own in the temporary folder; and a
// result applies only to the song its run started on - after a song switch
// it is dropped with an activity line.

#include "live/ToolAnswer.h"
#include "live/ToolRun.h"

namespace veskdaw
{

class MasterJobs
{
public:
    static constexpr int kCheckPollMs = 400;
    static constexpr int kAutoPollMs = 600;

    struct Hooks
    {
        std::function<bool()> saveNow;
        // The current song, changed in place by auto-master (null: none).
        std::function<Song*()> song;
        std::function<void()> snapshot;
        // Rebuilds the engine from the song being heard.
        std::function<void()> rebuildHeard;
        std::function<void()> rebuildLanes;
        // The verdict or a busy flag changed: the rack repaints.
        std::function<void()> rackChanged;
    };

    // `host` outlives the jobs.
    MasterJobs (ToolHost& host, Hooks hooks);

    void runMasterCheck();
    void pollMasterCheck();
    void runAutoMaster();
    void pollAutoMaster();

    // What the rack shows: the last verdict (void before the first) and the
    // busy flags.
    const juce::var& verdict() const noexcept { return lastVerdict; }
    bool checking() const noexcept { return checkRunning; }
    bool mastering() const noexcept { return autoRunning; }
    const juce::File& workingCopy() const noexcept { return autoCopy; }

    // Deadlines in milliseconds (tests shorten them).
    int checkDeadlineMs = 15 * 60 * 1000;
    int autoDeadlineMs = 30 * 60 * 1000;

private:
    bool stale (const juce::File& startedOn, const juce::String& job);
    void rackChanged();
    void dropCopy();

    ToolHost& host;
    Hooks hooks;
    ToolRun checkRun, autoRun;
    bool checkRunning = false, autoRunning = false;
    juce::File checkSong, autoSong, autoCopy;
    juce::var lastVerdict;
};

} // namespace veskdaw
