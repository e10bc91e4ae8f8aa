#pragma once
// The live view: a clip-launch grid over the song's launcher slots, one row
// per track and one column per scene, played through the launch handles of
// the clips the engine bridge built from those slots. The user launches and
// stops slots and scenes, sets follow actions, seeds slots from a track's
// first bars, renames scenes, clears slots and columns, drops browser items
// on cells, points the producer at a slot and captures launches into the
// arrangement.
//
// The grid edits the song records in place and reports through callbacks:
// onBeforeSlotsEdit before the first change of a gesture (the owner takes
// its undo snapshot there, so undo gives back the state before the edit),
// onSlotsEdited after it (the owner saves and rebuilds the engine). Since a
// rebuild makes a new Edit, the grid notes what was playing before it
// reports the edit and starts the same slots (and the transport) again
// afterwards, so an edit never ends a performance.

#include "arrange/LiveCapture.h"
#include "arrange/LiveGridEdits.h"

#include <commands/FrameTick.h>
#include <song/Song.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace engine
{
class Edit;
class LaunchHandle;
} // namespace engine

class LiveGrid : public juce::Component,
                 public juce::DragAndDropTarget
{
public:
    using CapEvent = veskdaw::CaptureEvent;

    LiveGrid();
    ~LiveGrid() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;

    //==========================================================================
    veskdaw::Song* song = nullptr;
    std::function<engine::Edit*()> onGetEdit;
    std::function<void()> onSlotsEdited;
    // Before the first change of every grid edit (seed, clear, follow,
    // chance, rename, capture landing).
    std::function<void()> onBeforeSlotsEdit;
    // Asked before an edit; false refuses it (the owner says why). Unset: allowed.
    std::function<bool()> onEditAllowed;
    std::function<void()> onBeforeLaunch;
    std::function<void()> onSceneLaunched;
    std::function<double()> onNowBeat;
    std::function<void (int, int, const juce::String&, const juce::String&)> onSlotDrop;
    int lastScene = -1;
    int forcedTrack = -1, forcedSlot = -1;
    double forcedProgress = -1.0;
    std::function<bool()> onIsPlaying;
    int tickCount = 0;
    veskdaw::FrameTick::Steps steps { 12 };
    veskdaw::FrameTick::Subscription frameTick;
    int pointTrack = -1, pointSlot = -1;
    bool capturing = false;
    std::vector<CapEvent> capEvents;
    double capStartBeat = 0.0;
    std::function<double (double)> onBeatOfBar;
    std::function<double (double)> onBarOfBeat;
    int cellW = 118, cellH = 42;
    int scrollX = 0, scrollY = 0;
    juce::Point<int> dragPos;
    bool dragging = false;
    int hoverTrack = -1, hoverSlot = -1;
    std::unique_ptr<juce::TextEditor> renameEditor;

    //==========================================================================
    int numScenes() const;
    engine::LaunchHandle* handleFor (int track, int slot) const;
    bool isSlotPlaying (int track, int slot) const;

    // A click on a present slot: stops it when it plays, else starts it.
    void launchSlot (int track, int slot);
    void launchScene (int n);
    void stopAll();

    void seedSlot (int track, int slot);
    void clearSlot (int track, int slot);
    void clearColumn (int n);
    void setFollow (int track, int slot, const juce::String& follow);
    void setFollowChance (int track, int slot, double chance);
    void togglePoint (int track, int slot);

    void beginSceneRename (int n);
    void commitSceneRename();
    void cancelSceneRename();
    int renamingScene() const noexcept { return renameScene; }

    // An edit of the song the owner makes for the grid (a drop on a cell):
    // asked for, snapshot before, reported after, the performance kept.
    void editSong (const std::function<bool()>& change) { runEdit (true, change); }

    // Scrolls while a drag nears an edge; true when an offset changed.
    bool edgeAutoScroll (juce::Point<int>);

    // Capture on, or off with its launches landed. A landing the owner
    // refuses leaves capture on with its launches kept, to land later.
    void toggleCapture();
    void logLaunch (int track, int slot, bool on);
    void materialize (double endBeat);

    // The loop position drawn on a playing cell, 0 <= f < 1, or -1.
    double progressOf (int track, int slot) const;

    // What plays: the transport and the started slots (queued starts count).
    struct Performance
    {
        bool transportPlaying = false;
        double positionSec = 0.0;
        std::vector<std::pair<int, int>> slots;
    };
    Performance currentPerformance() const;
    // Starts again, on the Edit there is now, what is not playing of `p`.
    void resumePerformance (const Performance& p);

    // The menus a secondary click shows (items carry their actions).
    juce::PopupMenu sceneMenu (int n);
    juce::PopupMenu slotMenu (int track, int slot);
    juce::PopupMenu emptyCellMenu (int track, int slot);

    veskdaw::livegrid::Geometry geometry() const;
    juce::Rectangle<int> cellBounds (int track, int slot) const { return geometry().cell (track, slot); }
    std::pair<int, int> cellAt (juce::Point<int> p) const { return geometry().cellAt (p); }

private:
    // One step of the grid's clock (12 a second).
    void step();
    void updateMetrics();
    veskdaw::BarClock clock() const;
    // Runs one edit: the snapshot hook when `wouldChange`, the change, then
    // the edited callback with the performance kept.
    void runEdit (bool wouldChange, const std::function<bool()>& change, bool allowedAlready = false);
    bool editAllowed() const { return ! onEditAllowed || onEditAllowed(); }
    void land (double endBeat, bool allowedAlready);
    void paintCell (juce::Graphics&, int track, int slot, juce::Rectangle<int> cell, juce::Colour colour);

    int renameScene = -1;
    bool renameClosing = false;
    JUCE_DECLARE_WEAK_REFERENCEABLE (LiveGrid)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LiveGrid)
};
