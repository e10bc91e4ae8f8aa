#pragma once
// The tune lab as one group: the panel docked under the lanes, the pass of
// TuneJob over the selected track's first audio clip and the live retune
// switch, both through the song session's edit runner (one undo step each).
// The dock keeps whether the lab is open, follows the selection and every
// edit a few times a second, moves the playhead to a report row, and asks
// the window for the loop region and a new layout. The pass's tool is killed when the dock goes.

#include "tune/TuneJob.h"
#include "tune/TunePanel.h"

#include <commands/CommandTable.h>
#include <live/ToolAnswer.h>

#include <functional>
#include <memory>
#include <utility>

namespace veskdaw
{

class SongSession;

namespace tune
{

class TuneDock
{
public:
    // What the dock asks the window (the song, the payload, the status and
    // narration lines are the song session's).
    class Window
    {
    public:
        virtual ~Window() = default;
        // The window's timer: runs fn on the message thread after ms milliseconds.
        virtual void later (int ms, std::function<void()> fn) = 0;
        // Level 2 and above: an error card.
        virtual void narrate (int level, const juce::String&) = 0;
        // The loop region in beats (start < 0 or end <= start: none).
        virtual std::pair<double, double> loop() = 0;
        // A report row moved the playhead: the transport's display follows.
        virtual void seeked() = 0;
        // The lab opened or closed: the window lays out again.
        virtual void relayout() = 0;
    };

    TuneDock (SongSession&, Window&);
    ~TuneDock();

    TunePanel panel;

    bool isShown() const noexcept { return shown; }
    // Opens the lab on the selected track (refused with a status line on a song with no tracks).
    void open();
    // The status line on opening, short enough for the top bar's status
    // area; the longer note goes to the activity feed.
    static juce::String openingStatus() { return "tune lab: style, then TUNE"; }
    static juce::String openingNote()
    {
        return "[ui] tune lab: pick a style chip, then TUNE - deterministic, zero tokens, undo reverts; "
               "LIVE = fx_retune chord-following insert";
    }
    void close();
    // The Edit menu's Tune Lab: opened as open() does.
    void bindCommands (CommandTable&);
    // The panel placed; shown while the lab is open and `room` (the arrange
    // view with no roll over it).
    void layout (juce::Rectangle<int> area, bool room);
    // The UI tick while the panel shows.
    void tick();
    // The panel's target read again from the song, the selection and the loop.
    void refreshTarget();

    void runTune (const juce::String& style, float strength, bool wetEars, const juce::String& guideTrack, bool regionOnly);
    void setLiveTune (bool on, float amount, float retuneMs);
    // A finished pass's report shown as if the pass had left it.
    void showReport (const juce::var& report);

private:
    SongSession& session;
    Window& window;
    // The tune job's tools: the window's timer and error cards, the
    // session's lines and current song.
    struct Tools final : ToolHost
    {
        explicit Tools (TuneDock& d) : dock (d) {}
        void later (int ms, std::function<void()> fn) override;
        void status (const juce::String&) override;
        void activity (const juce::String&) override;
        void report (int level, const juce::String&) override;
        juce::String currentName() override;
        juce::File currentFile() override;
        TuneDock& dock;
    } tools { *this };
    std::unique_ptr<TuneJob> job;
    bool shown = false;
    int ticks = 0;

    JUCE_DECLARE_NON_COPYABLE (TuneDock)
};

} // namespace tune
} // namespace veskdaw
