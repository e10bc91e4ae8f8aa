#pragma once
// The arrangement's hand edits as the window meets them: the lanes' and the
// ruler's edit gestures, the selection's marks and the drag previews. It
// installs the lanes' and the ruler's edit callbacks, turns pointer positions
// into beats and lanes, keeps
// the gestures' state (marquee, block drag, track reorder), mirrors the lane
// selection into the lanes and paints the previews over them. Every song
// change leaves as one call on the edit target (the song session); the
// status line, the playhead and the selection are the song session's, and
// the rest of the window is reached through Window.

#include "ArrangementView.h"
#include "edits/LaneEditTarget.h"
#include "edits/LaneSelection.h"

#include <commands/CommandTable.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <utility>

class LaneEditDock
{
public:
    // What the dock needs of the window itself. The status line, the
    // playhead and the selection are the song session's; the song edits go
    // to the edit target.
    class Window
    {
    public:
        virtual ~Window() = default;
        // The "Grid snap" in beats (0: off).
        virtual double snapBeats() = 0;
        // The loop region as it stands (start >= end: none), and a new one
        // set (looping on when it is a region, off when it is cleared).
        virtual std::pair<double, double> loopRegion() = 0;
        virtual void setLoop (double start, double end) = 0;
        // A track's or a bus's effect rack opened; the history of the track so named shown.
        virtual void openTrackRack (int track) = 0;
        virtual void openBusRack (int bus) = 0;
        virtual void showHistory (const juce::String& track) = 0;
        // A track renamed; false when refused.
        virtual bool renameTrack (int track, const juce::String& name) = 0;
        virtual void railDrop (int track, const juce::String& shelf, const juce::String& id, double beat) = 0;
        virtual void rebuildLanes() = 0;
    };

    // `window` holds the lanes; the session's selection is the one the dock keeps.
    LaneEditDock (juce::Component& window, ArrangementView&, veskdaw::SongSession&, veskdaw::LaneEditTarget&, Window&);

    // Installs a lane's edit callbacks for its entry of the plan; a take-only
    // lane's edits all show takeOnlyRefusal.
    void wireLane (TrackLane&, const LaneSpec&);
    static juce::String takeOnlyRefusal (bool takePending);
    // Installs the ruler's: its loop region, section clicks and commands, and
    // its map edits (a refused one shows the song's maps again).
    void wireRuler();
    // New lanes start with no notes or clips picked (their indices may be
    // gone) and no gesture under way; the picked tracks stay.
    void beforeLaneRebuild();

    //==========================================================================
    // The selection.
    // The picked notes and clips into the lanes.
    void showSelection();
    // A change of the song (veskdaw::SongChange bits): lanes that paint the
    // song again show the selection again.
    void songChanged (int changes);
    void selectTrack (int track, bool toggle);
    void toggleNote (int track, int note);
    void clipPick (int track, int clip, bool toggle);
    void selectNotesOnTrack (int track);
    void selectAll();
    void clearBlock();
    // The notes and clips under a rectangle of the window.
    void applyMarquee (juce::Rectangle<int>);
    // The marquee shown over a rectangle of the window as if dragged there,
    // with what it covers picked.
    void stageMarquee (juce::Rectangle<int>);
    // The loop region over the picked notes, whole bars.
    void loopSelection();
    // Where an ask about the picked notes opens: at the first picked note of
    // the first lane with picked notes; none when no lane shows one.
    std::optional<juce::Point<int>> selectionAnchor() const;

    //==========================================================================
    // The block.
    void copyBlock();
    void pasteBlock();
    void repeatBlockRight();
    void duplicateTrack (int index);

    // The block's commands (delete, nudge by the grid, repeat, copy, cut,
    // paste, transpose), the lane's select-notes and loop-the-selection.
    void bindCommands (veskdaw::CommandTable&);

    //==========================================================================
    // Gestures (phase 0 down, 1 drag, 2 up; positions in the lanes' events).
    void marquee (const juce::MouseEvent&, int phase);
    void blockDrag (const juce::MouseEvent&, int phase);
    void reorder (const juce::MouseEvent&, int phase);
    // The marquee, the block drag's arrow and the reorder slot, in window coordinates.
    void paintOverlays (juce::Graphics&) const;
    bool gestureShown() const noexcept { return marqueeActive || blockDragActive || reorderFrom >= 0; }

private:
    double snap() const { return win.snapBeats(); }
    std::pair<double, double> loop() const { return win.loopRegion(); }
    size_t trackLanes() const;
    void announce();

    juce::Component& window;
    ArrangementView& view;
    veskdaw::SongSession& session;
    veskdaw::LaneSelection& sel;
    veskdaw::LaneEditTarget& edits;
    Window& win;

    bool blockDragActive = false, marqueeActive = false;
    juce::Point<int> blockDragFrom, blockDragTo, marqueeFrom, marqueeTo;
    int reorderFrom = -1, reorderSlot = -1;

    JUCE_DECLARE_NON_COPYABLE (LaneEditDock)
};
