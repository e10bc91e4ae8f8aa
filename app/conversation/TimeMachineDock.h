#pragma once
// The time machine as one group: the "History" toggle and the pane of the
// song's versions (read off the message thread by SongHistory, with their
// statistics after), a lane filter waiting for the rows, one version staged
// as the pending take for review and audition, and KEEP restoring it
// through the song store (session/TimeMachine decides). The song, the take
// and the narration are the song session's; the window places the toggle and
// the pane and answers the few questions in Window.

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
    // What only the window has: its deferred calls, its layout, the
    // transport, and the engine and the lanes on the current song again.
    class Window
    {
    public:
        virtual ~Window() = default;
        // Runs fn on the message thread after ms milliseconds while the window lives.
        virtual void later (int ms, std::function<void()> fn) = 0;
        // The pane opened or closed: the window lays out and paints again.
        virtual void paneToggled() = 0;
        // A version was staged: the transport plays it (when it is not playing).
        virtual void play() = 0;
        virtual void stopPlayback() = 0;
        // Back to NOW: the engine plays and the lanes show the current song again.
        virtual void songReplaced() = 0;
    };

    TimeMachineDock (SongSession&, juce::File root, Window&);
    ~TimeMachineDock();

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
    Window& window;
    std::unique_ptr<SongHistory> songHistory;
    bool open = false, all = false;
    int loadSeq = 0;
    juce::String statsSong, laneFilter;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TimeMachineDock)
    JUCE_DECLARE_NON_COPYABLE (TimeMachineDock)
};

} // namespace veskdaw
