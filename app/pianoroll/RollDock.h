#pragma once
// The piano roll as the window shows it: the roll and its back button, in
// place of the lanes for one track, either the live song's track for editing
// or a copy of a take's track read-only. The dock owns both widgets and the
// take copy, installs the roll's callbacks and follows the pending take.
//
// The dock is the roll's song owner: it hands each of the roll's changes to
// the song session as a view edit (a drag as one gesture: the undo snapshot
// before its first change, then the autosave countdown and a stale engine),
// and when the session's rule refuses one on the live song (a take waits)
// the roll turns read-only until the take is gone. Closing the roll saves
// and brings the engine up to date through the session and the lanes
// through the window. The note operations, the ops menu and the property
// editor are the roll's own; here they ask the session's edit rule first.
// Audition notes sound as guide notes of the live Edit's track.

#include "PianoRollEditor.h"

#include <arrange/LaneModel.h>
#include <arrange/TrackLane.h>
#include <session/SongSession.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class RollDock : private veskdaw::SongEditTarget
{
public:
    // What the dock asks of the window (the narration is the session's).
    class Window
    {
    public:
        virtual ~Window() = default;
        // The loop region (start >= end: none).
        virtual std::pair<double, double> loopRegion() = 0;
        // The roll showed or hid: the window lays itself out again.
        virtual void rollShown (bool shown) = 0;
        // Closing: playback stopped before the engine is rebuilt from the
        // song (unless the take is auditioned); the lanes rebuilt.
        virtual void stopPlayback() = 0;
        virtual void rebuildLanes() = 0;
    };

    // The roll and its button go on `parent`.
    RollDock (juce::Component& parent, veskdaw::SongSession&, Window&);

    // Adds the roll and its button to the window (hidden) and installs their callbacks.
    void addWidgets();

    // A lane's way in: a song track's lane opens its track, a take's own
    // lane a copy of the take's track.
    void wireLane (TrackLane&, const LaneSpec&);
    // The roll's track and its picked notes into an ask's context while it shows.
    void addContext (veskdaw::AskContext&) const;
    // Opens the roll on song track `track` (force: even while the edit rule refuses).
    void open (int track, bool force);
    // Opens a read-only copy of the take's track `index`.
    void openTakeTrack (int index);
    void show (bool show);
    void close();
    bool isShown() const { return roll.isVisible(); }
    // The back button above, the roll below, inside the area (RollDockLayout).
    void place (juce::Rectangle<int> area);
    // A typed property text applied to the roll's selected notes.
    void commitProp (int kind, const juce::String& text);
    // The roll follows the pending take (ghosts, drops, the take copy).
    void followTake();
    // The take's difference entry of the roll's track while a take is shown.
    const TrackDiff* ghostDiff() const;
    void refreshDrops();
    void refreshTakeCopy();

    // After the song store, so it goes before the songs it points at; the
    // take copy it shows read-only lives as long as it.
    veskdaw::Song takeCopy;
    PianoRollEditor roll { false, this };
    juce::TextButton backButton { "< Back" };
    // The roll on a live track turned read-only because a take arrived: KEEP
    // would discard its edits. It turns editable again when the take goes.
    bool heldByTake = false;

private:
    // The roll's changes, to the session; a refusal holds the roll.
    bool editSong (veskdaw::EditKind, const std::function<bool (veskdaw::Song&)>& change, bool rebuildEngine) override;
    bool editSongStep (veskdaw::EditKind, const std::function<bool (veskdaw::Song&)>& change, bool firstStep) override;
    bool endSongEdit() override;
    // A roll on the live song turns read-only while the rule refuses its edits.
    void holdIfRefused (veskdaw::EditKind);

    int diffIndex() const;
    juce::String trackName() const;
    void opened (const juce::String& buttonText);

    juce::Component& parent;
    veskdaw::SongSession& session;
    Window& window;
    veskdaw::SongStore& store;
    std::unique_ptr<veskdaw::TakeReview>& review;

    JUCE_DECLARE_NON_COPYABLE (RollDock)
};
