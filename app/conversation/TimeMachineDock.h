#pragma once
// The time machine as one group: the "History" toggle and the pane of the
// song's versions (read off the message thread by SongHistory, with their
// statistics after), a lane filter waiting for the rows, one version staged
// as the pending take for review and audition, and KEEP restoring it
// through the song store (session/TimeMachine decides). The window places
// the toggle and the pane and answers the few questions in Host.

#include "conversation/SongHistory.h"
#include "conversation/TimeMachinePanel.h"

#include <commands/CommandTable.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace veskdaw
{

class SongSession;

class TimeMachineDock
{
public:
    struct Host
    {
        // Runs fn on the message thread after ms milliseconds while the window lives.
        std::function<void (int ms, std::function<void()> fn)> later;
        std::function<void (const juce::String&)> status, activity;
        // Level 2: an error card and an "[error] " line.
        std::function<void (int level, const juce::String&)> narrate;
        // The pane opened or closed: the window lays out again.
        std::function<void()> relayout;
        // A version was staged: the transport plays it (when it can and is not playing).
        std::function<void()> play;
        std::function<void()> stopPlayback;
        // The song the engine plays and the lanes show changed (NOW again, or a restore).
        std::function<void()> songReplaced;
        std::function<void()> refreshTitle;
    };

    TimeMachineDock (SongSession&, juce::File root);
    ~TimeMachineDock();

    Host host;
    juce::TextButton historyBtn { "History" };
    HistoryPanel panel;

    // The toggle and the (hidden) pane as children of `parent`.
    void addTo (juce::Component& parent);
    void layout (juce::Rectangle<int> button, juce::Rectangle<int> pane, bool paneShown);
    void tick();

    bool isOpen() const noexcept { return open; }
    void setOpen (bool on);
    // A lane's history button: the pane open on the versions that touched it.
    void openForLane (const juce::String& lane);
    // "edit.timeMachine": the pane open or closed as its argument says, open
    // without one (the Edit menu's Time Machine). The History button runs it
    // with the state it asks for and never flips itself: it shows the pane's.
    void bindCommands (CommandTable&);
    // The rows read again (off the message thread) for the scope shown.
    void load();
    void reloadIfOpen();
    // Stages one version as the pending take (refused while a producer's take waits).
    void preview (const juce::String& sha, const juce::String& path);
    // The same, read and staged at once on the message thread (the snapshot
    // mode's captures); true when the version is the pending take.
    bool previewNow (const juce::String& sha, const juce::String& path);
    // Back to NOW when a version is staged.
    void exitPreview();
    // The pane filled at once on the message thread (the captures): the log,
    // then the statistics of this song's rows (waiting up to statsTimeoutMs).
    void loadNow (int statsTimeoutMs);

    SongHistory& getSongHistory() noexcept { return *songHistory; }

private:
    juce::StringArray lanes() const;
    void startStats();
    void pollStats();
    void stage (const juce::String& sha, const juce::String& song, const juce::String& content, const juce::String& error);

    SongSession& session;
    std::unique_ptr<SongHistory> songHistory;
    bool open = false, all = false;
    int loadSeq = 0;
    juce::String statsSong, laneFilter;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TimeMachineDock)
    JUCE_DECLARE_NON_COPYABLE (TimeMachineDock)
};

} // namespace veskdaw
