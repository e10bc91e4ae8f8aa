#pragma once
// The live view: a clip-launch grid over the song's launcher slots, one row
// per track and one column per scene, played through the launch handles of
// the clips the engine bridge built from those slots. The user launches and
// stops slots and scenes, sets follow actions, seeds slots from a track's
// first bars, renames scenes, clears slots and columns, drops browser items
// on cells, points the producer at a slot and captures launches into the
// arrangement.
//
// The grid reads the song it is shown and hands every change of it to the
// song's owner as a function (SongEditTarget): the owner refuses it or takes
// the undo snapshot, changes the song, saves it and rebuilds the engine. A
// grid made without an owner only shows the song. Since a rebuild makes a
// new Edit, the grid notes what was playing before an edit and starts the
// same slots (and the transport) again afterwards, so an edit never ends a
// performance.

#include "edits/LiveCapture.h"
#include "edits/LiveGridEdits.h"
#include "arrange/LiveGridGeometry.h"
#include "edits/SongEditTarget.h"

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

    // A grid that only shows the song (its edits do nothing).
    LiveGrid();
    // A grid whose edits go to the song's owner.
    explicit LiveGrid (veskdaw::SongEditTarget& owner);
    ~LiveGrid() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    // Makes what the first paint in an area of this size would make for the
    // grid's ground (the backdrop of that size), ahead of it.
    static void prepareGround (juce::Rectangle<int> area);
    void resized() override;
    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;

    //==========================================================================
    // The song shown; the owner's edits change it.
    const veskdaw::Song* song = nullptr;
    std::function<engine::Edit*()> onGetEdit;
    // After an edit of the grid changed the song (the scene count may have moved).
    std::function<void()> onSlotsEdited;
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

    // An edit of the song made through the grid (a drop on a cell): handed
    // to the owner, the performance kept. True when the song changed.
    bool editSong (const std::function<bool (veskdaw::Song&)>& change) { return runEdit (true, change); }

    // Scrolls while a drag nears an edge; true when an offset changed.
    bool edgeAutoScroll (juce::Point<int>);

    // Capture on, or off with its launches landed. A landing the owner
    // refuses leaves capture on with its launches kept, to land later (as
    // does a grid without an owner).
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
    // Hands one change to the owner when `wouldChange` (a change that would
    // do nothing takes no undo step): a structure edit with the engine
    // rebuilt, the performance kept. True when the song changed.
    bool runEdit (bool wouldChange, const std::function<bool (veskdaw::Song&)>& change);
    // Lands the captured launches: false (kept) when the owner refused.
    bool land (double endBeat);
    void paintCell (juce::Graphics&, int track, int slot, juce::Rectangle<int> cell, juce::Colour colour);

    veskdaw::SongEditTarget* owner = nullptr;
    int renameScene = -1;
    bool renameClosing = false;
    JUCE_DECLARE_WEAK_REFERENCEABLE (LiveGrid)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LiveGrid)
};
