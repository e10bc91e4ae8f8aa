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
    struct Host
    {
        // The window's timer and its error cards (the song, the payload,
        // the status and narration lines are the dock's own).
        std::function<void (int ms, std::function<void()> fn)> later;
        std::function<void (int level, const juce::String&)> narrate;
        // The loop region in beats (start < 0 or end <= start: none).
        std::function<std::pair<double, double>()> loop;
        // A report row moved the playhead: the transport's display follows.
        std::function<void()> seeked;
        // The lab opened or closed: the window lays out again.
        std::function<void()> relayout;
    };

    TuneDock (SongSession&, Host);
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
    Host host;
    ToolHost tools;
    std::unique_ptr<TuneJob> job;
    bool shown = false;
    int ticks = 0;

    JUCE_DECLARE_NON_COPYABLE (TuneDock)
};

} // namespace tune
} // namespace veskdaw
