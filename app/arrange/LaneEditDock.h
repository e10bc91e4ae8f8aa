#pragma once
// The arrangement's hand edits as the window meets them: the lanes' and the
// ruler's edit gestures, the selection's marks and the drag previews. It
// installs the lanes' and the ruler's edit callbacks, turns pointer positions
// into beats and lanes, keeps
// the gestures' state (marquee, block drag, track reorder), mirrors the lane
// selection into the lanes and paints the previews over them. Every song
// change leaves as one call on the edit target (the song session); the rest
// of the window is reached through the host.

#include "ArrangementView.h"
#include "LaneEditTarget.h"
#include "LaneSelection.h"

#include <commands/CommandTable.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <utility>

class LaneEditDock
{
public:
    struct Host
    {
        std::function<void (const juce::String&)> status;
        // The "Grid snap" in beats (0: off).
        std::function<double()> snapBeats;
        // The loop region as it stands (start >= end: none), and a new one
        // set (looping on when it is a region, off when it is cleared).
        std::function<std::pair<double, double>()> loop;
        std::function<void (double start, double end)> setLoop;
        // The transport moved to a beat (a section clicked on the ruler).
        std::function<void (double beat)> seek;
        // The playhead in beats; below 0 when there is no live Edit.
        std::function<double()> playheadBeat;
        // A track's or a bus's effect rack opened; the history of the track so named shown.
        std::function<void (int track)> openTrackRack;
        std::function<void (int bus)> openBusRack;
        std::function<void (const juce::String& track)> showHistory;
        // A track renamed; false when refused (the lanes are rebuilt to show the stored name).
        std::function<bool (int track, const juce::String& name)> rename;
        std::function<void (int track, const juce::String& shelf, const juce::String& id, double beat)> railDrop;
        std::function<void()> rebuildLanes;
    };

    LaneEditDock (juce::Component& window, ArrangementView&, veskdaw::LaneSelection&, veskdaw::LaneEditTarget&);

    Host host;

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
    double snap() const { return host.snapBeats ? host.snapBeats() : 0.0; }
    std::pair<double, double> loop() const;
    size_t trackLanes() const;
    void announce();

    juce::Component& window;
    ArrangementView& view;
    veskdaw::LaneSelection& sel;
    veskdaw::LaneEditTarget& edits;

    bool blockDragActive = false, marqueeActive = false;
    juce::Point<int> blockDragFrom, blockDragTo, marqueeFrom, marqueeTo;
    int reorderFrom = -1, reorderSlot = -1;

    JUCE_DECLARE_NON_COPYABLE (LaneEditDock)
};
