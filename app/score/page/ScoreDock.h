#pragma once
// The score view as a panel group: the page, whether it shows, and the take
// it stands beside. The group shows and hides the page (the other full views
// closed first), follows the take under review as it arrives, is auditioned
// or is cleared, keeps the page's selection across undo, and sends the
// page's exports where they go. The song, the take and the rest of the
// window reach it through its host.

#include "ScorePage.h"

#include <song/SongDiff.h>

#include <functional>

namespace veskdaw
{

class ScoreDock
{
public:
    // The take the page may stand beside: none unless pending, auditioned or shown as a ghost.
    struct TakeOnShow
    {
        const Song* song = nullptr;
        const SongDiff* diff = nullptr;
        bool auditioned = false;
    };

    struct Host
    {
        std::function<TakeOnShow()> take;
        std::function<void()> closeOtherViews;   // the roll, the mixer and the live grid
        std::function<void()> relayout;          // the status, the layout and the window repainted
        std::function<bool()> saveNow;
        std::function<juce::String()> songName;
        std::function<void (int level, const juce::String&)> narrate;
        std::function<void()> exportMidi, exportMusicXml;
    };

    ScoreDock (Song&, Host);

    ScorePage page;
    bool shown = false;

    void show (bool);
    // The take's notes as the page's ghosts (none without a take on show).
    void ghostSync();
    // Called by the UI tick: the page follows the take when it changes.
    void tick();
    // Undo and redo replaced the song under the page: its selection goes
    // (unless it stands beside a take) and it is laid out again.
    void songReplaced();
    // "pdf" into the songs folder beside the song; "midi" and "musicxml"
    // through the host's exports.
    void exportAs (const juce::String& kind);

private:
    Song& song;
    Host host;
    juce::String takeSeen;

    void clearSelection();
};

} // namespace veskdaw
