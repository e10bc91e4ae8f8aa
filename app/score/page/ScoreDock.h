#pragma once
// The score view as a panel group: the page, whether it shows, and the take
// it stands beside. The group shows and hides the page (the other full views
// closed first), follows the take under review as it arrives, is auditioned
// or is cleared, keeps the page's selection across undo, and sends the
// page's exports where they go. The page hands each note edit to the song
// session (one view edit, a drag one gesture); the dock installs the page's
// other callbacks: auditions and seeks go to the live Edit, mute and solo
// read the engine's marks. The take and the
// rest of the window reach it through its host.

#include "ScorePage.h"

#include <song/SongDiff.h>

#include <functional>

namespace veskdaw
{

class SongSession;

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
        std::function<void (int level, const juce::String&)> narrate;
        std::function<void()> exportMidi, exportMusicXml;
        // The page's notes were edited: the lanes paint them again.
        std::function<void()> lanesDirty;
        // The page's selection, shown on the lanes and in the prompt's context.
        std::function<void (std::map<int, std::set<size_t>>)> selection;
        // A prompt the page wrote, sent to the producer.
        std::function<void (const juce::String&)> prompt;
        // The playhead moved: the transport's display follows.
        std::function<void()> seeked;
        // The loop region in beats (start < 0: none).
        std::function<std::pair<double, double>()> loopRange;
        // Mute (solo) of one track through the mixer's group path.
        std::function<void (int track, bool on, bool solo)> mixFlag;
    };

    ScoreDock (SongSession&, Host);

    ScorePage page;
    bool shown = false;

    // The page as a hidden child of `parent`; from now on undo and redo,
    // which replace the song under the page, also clear its selection.
    void attach (juce::Component& parent);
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
    SongSession& session;
    Song& song;
    Host host;
    juce::String takeSeen;

    void clearSelection();
    void wirePage();
};

} // namespace veskdaw
