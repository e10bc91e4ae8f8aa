#pragma once
// The arrangement as the window shows it: the lanes, the ruler, the two
// scroll bars, the group bars over family runs, the ghost glass and the
// timeline's shared view (start beat and zoom). It owns those widgets, keeps
// the lanes bound to the song and the take on show, places them where the
// window's layout says and pushes the view into them. It decides nothing
// about the song: every gesture leaves through the lanes' callbacks, which
// the window installs through `Window::wireLane`.
//
// The widgets are children of the window itself (not of a component of
// their own), so lanes, ruler, edit overlays, drops and the glass share the
// window's coordinates.
//
// A change of the song or the take (a streamed ghost arrives several times a
// second) updates the lanes in place: a lane whose track is still planned
// keeps its component and is bound again; only lanes of tracks that came or
// went are made or retired.

#include "ArrangementLayout.h"
#include "GhostGlass.h"
#include "LaneBinding.h"
#include "LaneGroups.h"
#include "LaneModel.h"
#include "edits/LaneSelection.h"
#include "Ruler.h"
#include "TrackLane.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace veskdaw
{
class SongSession;
}

class ArrangementView : private juce::ScrollBar::Listener
{
public:
    // The view state kept per song outside the song: the folded groups'
    // keys and the lanes' row scale.
    struct KeptView
    {
        std::set<juce::String> folded;
        float rowScale = 1.0f;
    };

    // What the view needs of the window itself. The song, the take on show
    // and the status line are the song session's.
    class Window
    {
    public:
        virtual ~Window() = default;
        // Installs the window's callbacks on a lane, made or kept, for its
        // entry of the plan (called on every lane at every update).
        virtual void wireLane (TrackLane&, const LaneSpec&) = 0;
        // The window lays itself out again.
        virtual void layOut() = 0;
        virtual void viewMoved (double start, double visible) = 0;
        // The arrangement is the window's view and nothing (the roll) covers it.
        virtual bool lanesInFront() = 0;
        // Mute (solo false) or solo of a run of lanes.
        virtual void groupFlag (int first, int count, bool on, bool solo) = 0;
        // The mixer's side of a song lane (song track `track`, else bus
        // `bus`): its mute (solo false) or solo set, its flags (bit 0 muted,
        // bit 1 soloed; lane j's are those of track j), its fader in dB and
        // (tracks) its pan.
        virtual void mixFlag (int track, int bus, bool on, bool solo) = 0;
        virtual int mixFlags (int track, int bus) = 0;
        virtual void mixGain (int track, int bus, double db) = 0;
        virtual void mixPan (int track, double pan) = 0;
        // A song's kept view (read when the lanes show another song), and
        // the view kept again (whenever the folds or the row scale change).
        virtual KeptView loadView (const juce::String& song) = 0;
        virtual void keepView (const juce::String& song, const KeptView&) = 0;
        virtual void later (int ms, std::function<void()>) = 0;
        // The glass's panes as just laid (the snapshot mode prints them).
        virtual void panesLaid (const std::vector<juce::Rectangle<int>>&) = 0;
    };

    // The layout's values (ArrangementLayout.h): where the window puts the
    // lanes and their companions, and what the lanes and groups ask of it.
    using LaneSlot = ArrangementLayout::LaneSlot;
    using Placement = ArrangementLayout::Placement;
    using LaneNeeds = ArrangementLayout::LaneNeeds;
    using GroupNeeds = ArrangementLayout::GroupNeeds;

    // What the last update did to the lanes.
    struct LaneChanges
    {
        int kept = 0, made = 0, retired = 0;
    };

    // `window` holds the widgets; the song session gives the song and the take.
    ArrangementView (juce::Component& window, veskdaw::SongSession&, Window&);
    ~ArrangementView() override;

    // Adds the ruler and the horizontal scroll bar (shown), the lane stack's
    // scroll bar and the glass (hidden until laid out or lit) to the window,
    // above what it holds so far. The lanes and group bars join as they are made.
    void addWidgets();

    //==========================================================================
    // Lanes.
    // Binds the lanes to the plan of the current song and take: kept lanes
    // are bound again, new ones made and added to the window, gone ones retired.
    LaneChanges updateLanes();
    // Everything made since the view was built (tests and benchmarks).
    int lanesMadeSoFar() const noexcept { return lanesMade; }
    int getNumLanes() const noexcept { return (int) lanes.size(); }
    // The live song, and the take on show (the take under review).
    const veskdaw::Song& liveSong() const;
    TakeView takeView() const;
    TrackLane* getLane (int i) const { return i >= 0 && i < (int) lanes.size() ? lanes[(size_t) i].get() : nullptr; }
    // The lane of a mixer strip (track i, -2 - k bus k; bus lanes come
    // last); none for a strip without one.
    TrackLane* stripLane (int code, int buses) const;
    // Drops, at points of the window: the visible lane of a song track under
    // a point (-1: none), the beat under a point on a lane (-1: the first
    // lane; 0 with no lanes, never negative), and the lane lit as a drop's
    // target (-1: none).
    int laneAt (juce::Point<int>) const;
    double beatAt (int lane, juce::Point<int>) const;
    void lightLane (int lit);
    // The lanes' level meters: a lane of a track the engine plays (at its own
    // index; take-only lanes read nothing) and each bus lane read engine
    // track j through `readerFor (j)`. Detached, every lane shows silence.
    void attachLaneMeters (int engineTracks, int buses, const std::function<std::function<float()> (int)>& readerFor);
    void detachLaneMeters();
    // Some lane's meter or its hold shows above `db` (it still has to fall).
    bool lanesMetersAbove (float db) const;
    const std::vector<LaneSpec>& getPlan() const noexcept { return plan; }
    // The take's difference entry of lane i while a take is shown.
    const TrackDiff* laneDiff (int laneIndex) const;
    // Every lane's body drawn again (its notes or clips changed).
    void repaintLanes();
    // The track lanes' mute and solo buttons from the mixer's flags.
    void showTrackFlags();
    // The ruler takes the shown song's map, sections and length.
    void refreshRuler (double loopStart, double loopEnd);
    // The ruler takes the live song's sections, maps and chords after an edit
    // of them (a song without chords of its own keeps the vote's runs).
    void syncRulerSections();
    // A change of the song (veskdaw::SongChange bits) into the lanes, the
    // ruler and the lanes' mix buttons and group bars; lanes made anew are
    // the window's to rebuild (`updateLanes` with the rest of the window).
    void songChanged (int changes);

    //==========================================================================
    // Layout.
    std::vector<LaneNeeds> laneNeeds() const;
    std::vector<GroupNeeds> groupNeeds() const;
    void place (const Placement&);
    const Placement& getPlacement() const noexcept { return placed; }
    // The lanes' bodies drawn ahead at the sizes another placement would
    // give them (a rail taking or giving back a column), so that the first
    // paint there draws none that has not changed (TrackLane::prepareSize):
    // every lane with a body drawn, in view now or not. Lanes keep one other
    // size.
    void prepare (const Placement&);

    //==========================================================================
    // The timeline's shared view.
    // The lanes' body: the lane area's width without the headers.
    double canvasWidth() const;
    // The beat at the canvas's right edge (the view start before any layout).
    double viewEndBeat() const;
    void applyViewport();
    void handleWheel (double anchorBeat, double delta, bool zoom);
    // One UI tick of the playhead at `beat`: the lanes and the ruler show it
    // while playing (none when stopped); while playing and `follow`, the view
    // scrolls along once the playhead leaves it (a song of `songEndBeats`).
    void tickPlayhead (double beat, bool playing, bool follow, double songEndBeats);

    //==========================================================================
    // Groups and glass.
    // The lane groups found again; the song's kept folds and row scale are
    // read first when the lanes show another song than before.
    void rebuildGroups (const juce::String& songName);
    // The folds and the row scale kept under the song they were read for.
    void saveViewState() const;
    void syncGroupBars();
    // The bar over group i; none outside the groups.
    GroupBar* groupBar (int i) const { return i >= 0 && i < (int) groupBars.size() ? groupBars[(size_t) i].get() : nullptr; }
    // Every family folded or unfolded, kept; a song without families says so.
    void foldAll (bool folded);
    int numFolded() const;
    // Lays out again when a group's fold no longer matches its take changes.
    void refoldGate();
    void setGhostMode (int mode);
    void refreshGhostGlass();

    //==========================================================================
    // Lane heights and the stack's scrolling.
    void wireLaneHeights (TrackLane&);
    void setLaneHeight (const TrackLane*, int px);
    void saveLaneHeights();
    void scrollLaneStack (double delta);
    void revealLane (int laneIndex);
    int storedLaneHeight (int laneIndex) const;
    void scaleRows (double delta);
    // The selection into the lanes: picked tracks lit; picked notes and clips
    // marked (a lane repaints only when its marks change; a clip lane also
    // learns whether clips elsewhere or notes are picked with its own). The
    // notes come by lane, from the lane selection or another view's (the score's).
    void showPickedTracks (const veskdaw::LaneSelection&);
    template <typename Index>
    void showSelectedNotes (const std::map<int, std::set<Index>>& notesByLane)
    {
        for (size_t j = 0; j < lanes.size(); ++j)
        {
            std::set<unsigned> wanted;
            if (const auto it = notesByLane.find ((int) j); it != notesByLane.end())
                for (const auto i : it->second)
                    wanted.insert ((unsigned) i);
            markNotes (*lanes[j], std::move (wanted));
        }
    }
    void showSelectedClips (const veskdaw::LaneSelection&);
    // The user's lane heights: ~/.local/share/veskdaw/lane_heights.json or
    // wherever the platform keeps application data.
    static juce::File laneHeightsFile();

    //==========================================================================
    // The widgets and the view's state; the window reads them by name.
    Ruler ruler;
    std::vector<std::unique_ptr<TrackLane>> lanes;
    juce::ScrollBar hScroll { false }, vScroll { true };
    std::vector<LaneGroup> groups;
    std::vector<std::unique_ptr<GroupBar>> groupBars;
    std::set<juce::String> foldedGroups;
    float rowScale = 1.0f;
    std::map<juce::String, int> laneHeights; // read once, at the first lane wired
    bool laneHeightsLoaded = false;
    GhostGlass ghostGlass;
    int ghostMode = 0;
    double viewStart = 0.0, pxPerBeat = 0.0;
    // The copies take-only and bus lanes bind to.
    std::vector<veskdaw::SongTrack> takeOnlyTracks, busTracks;
    // The landing wave of the last kept take (none until one is started).
    SettleWave settleWave;

private:
    void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override;
    static void markNotes (TrackLane&, std::set<unsigned> notes);
    // Mute, solo, fader and pan of a song lane go to the mixer (one state for
    // lane and strip, the buttons restored from it at every update); a take's
    // own lane has nothing of the song's yet and is disabled.
    void wireLaneMix (TrackLane&, const LaneSpec&);
    LaneSources sources();
    juce::Component& window;
    veskdaw::SongSession& session;
    Window& win;
    juce::String viewStateSong; // the song whose kept view is loaded
    std::vector<LaneSpec> plan;
    Placement placed;
    int lanesMade = 0;

    JUCE_DECLARE_NON_COPYABLE (ArrangementView)
};
