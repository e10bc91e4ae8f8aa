#pragma once
// The piano roll as the window shows it: the roll and its back button, in
// place of the lanes for one track, either the live song's track for editing
// or a copy of a take's track read-only. The dock owns both widgets and the
// take copy, installs the roll's callbacks and follows the pending take.
//
// The roll's edits are view edits of the edit runner, one runner gesture per
// roll gesture (the undo snapshot before its first change, then the autosave
// countdown and a stale engine); closing it saves and brings the engine and
// the lanes up to date through the host. The note operations, the ops menu
// and the property editor are the roll's own; here they ask the edit rule
// first.

#include "PianoRollEditor.h"

#include <arrange/EditRunner.h>
#include <producer/TakeReview.h>
#include <song/SongStore.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class RollDock
{
public:
    // What the dock asks of the window.
    struct Host
    {
        // True (the refusal said) when no view edit may start: the roll stays shut.
        std::function<bool()> refuseView;
        // Why a view edit is refused now; empty when it may run.
        std::function<juce::String()> viewRefusal;
        std::function<void (const juce::String&)> activity;
        // The loop region (start >= end: none).
        std::function<std::pair<double, double>()> loop;
        // A guide note of song track `track` on, and every guide note off.
        std::function<void (int track, int pitch, int velocity)> guideOn;
        std::function<void()> guidesOff;
        // The roll showed or hid: the window lays itself out again.
        std::function<void (bool shown)> shown;
        // Closing: the song saved; the engine marked stale (the take is
        // auditioned) or stopped and rebuilt from the song; the lanes rebuilt.
        std::function<void()> save, engineStale, rebuildEngine, rebuildLanes;
    };

    RollDock (juce::Component& window, veskdaw::SongStore&, veskdaw::EditRunner&,
              std::unique_ptr<veskdaw::TakeReview>& review);

    Host host;

    // Adds the roll and its button to the window (hidden) and installs their callbacks.
    void addWidgets();

    // Opens the roll on song track `track` (force: even while the edit rule refuses).
    void open (int track, bool force);
    // Opens a read-only copy of the take's track `index`.
    void openTakeTrack (int index);
    void show (bool show);
    void close();
    bool isShown() const { return roll.isVisible(); }
    // The back button above, the roll below, inside the area.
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
    PianoRollEditor roll;
    juce::TextButton backButton { "< Back" };
    // The roll on a live track turned read-only because a take arrived: KEEP
    // would discard its edits. It turns editable again when the take goes.
    bool heldByTake = false;

private:
    int diffIndex() const;
    juce::String trackName() const;
    void opened (const juce::String& buttonText);

    juce::Component& window;
    veskdaw::SongStore& store;
    veskdaw::EditRunner& runner;
    std::unique_ptr<veskdaw::TakeReview>& review;

    JUCE_DECLARE_NON_COPYABLE (RollDock)
};
