#pragma once
// The score view as a panel group: the page, whether it shows, and the take
// it stands beside. The group shows and hides the page (the other full views
// closed first), follows the take under review as it arrives, is auditioned
// or is cleared, keeps the page's selection across undo, and sends the
// page's exports where they go. The page hands each note edit to the song
// session (one view edit, a drag one gesture); the dock installs the page's
// other callbacks: auditions and seeks go to the live Edit, mute and solo
// read the engine's marks. The take under review is the session's; the
// rest of the window reaches it through Window.

#include "ScorePage.h"

#include <song/SongDiff.h>

#include <map>
#include <set>
#include <utility>

namespace veskdaw
{

class SongSession;

class ScoreDock
{
public:
    // What the dock needs of the window itself. The song, the take under
    // review, the live Edit and the playhead are the song session's.
    class Window
    {
    public:
        virtual ~Window() = default;
        // The roll, the mixer and the live grid closed before the page shows.
        virtual void closeOtherViews() = 0;
        // The status, the layout and the window repainted.
        virtual void relayout() = 0;
        virtual void narrate (int level, const juce::String&) = 0;
        // The page's MIDI and MusicXML, out through the connector exports.
        virtual void exportMidi() = 0;
        virtual void exportMusicXml() = 0;
        // The page's notes were edited: the lanes paint them again.
        virtual void lanesDirty() = 0;
        // The page's selection, shown on the lanes and in the prompt's context.
        virtual void selectionChanged (std::map<int, std::set<size_t>>) = 0;
        // A prompt the page wrote, sent to the producer.
        virtual void sendPrompt (const juce::String&) = 0;
        // The playhead moved: the transport's display follows.
        virtual void seeked() = 0;
        // The loop region in beats (start < 0: none).
        virtual std::pair<double, double> loopRegion() = 0;
        // Mute (solo) of one track through the mixer's group path.
        virtual void mixFlag (int track, bool on, bool solo) = 0;
    };

    ScoreDock (SongSession&, Window&);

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
    // through the window's exports.
    void exportAs (const juce::String& kind);

private:
    // The take the page may stand beside: none unless pending, auditioned or shown as a ghost.
    struct TakeOnShow
    {
        const Song* song = nullptr;
        const SongDiff* diff = nullptr;
        bool auditioned = false;
    };
    TakeOnShow takeOnShow() const;

    SongSession& session;
    Song& song;
    Window& window;
    juce::String takeSeen;

    void clearSelection();
    void wirePage();
};

} // namespace veskdaw
