#pragma once
// The engine room and the song navigator as one panel group: the room (shown
// on the agent stage), the navigator strip and its statistics label. The
// group owns the three widgets, installs their callbacks, feeds the room on
// every UI tick from the song session, rebuilds the navigator's model, lays
// them out in the rectangles the window gives it and finds the patch cords'
// ends on the room's machines. The playhead, seeks and the status line go
// through the song session; what belongs to the rest of the window (the
// transport's commands, the viewport, the loop region, the lanes' mix flags)
// it reaches through a small interface the window implements.

#include "engineroom/FactoryPort.h"
#include "engineroom/Navigator.h"

#include <producer/PatchCordsFeed.h>
#include <song/Song.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <utility>
#include <vector>

namespace veskdaw
{
class SongSession;

class EngineRoomDock
{
public:
    // What the room and the navigator need of the rest of the window.
    class Window
    {
    public:
        virtual ~Window() = default;
        // The room's dive: the agent stage left.
        virtual void leaveAgentMode() = 0;
        virtual void runCommand (const juce::String& id) = 0;
        // The lanes lit anew from the session's selection.
        virtual void selectionChanged() = 0;
        // A track's mute (1) and solo (2) as the mixer has them; one of them
        // set, and the track's fader moved, as the mixer moves them.
        virtual int mixFlags (int track) = 0;
        virtual void setMixFlag (int track, bool on, bool solo) = 0;
        virtual void trackGain (int track, double db) = 0;
        // The loop region, (-1, -1) with none; set (start >= end clears it).
        virtual std::pair<double, double> loop() = 0;
        virtual void setLoop (double start, double end) = 0;
        // The viewport from a beat, or from a beat at a zoom.
        virtual void viewFrom (double start) = 0;
        virtual void zoomTo (double start, double pxPerBeat) = 0;
        // The lanes' width beside their headers.
        virtual int laneBodyWidth() = 0;
        // A wheel turn over the navigator at a beat, direction 1 or -1.
        virtual void wheel (double beat, double direction) = 0;
        // The arrangement's extent and the ruler's sections.
        virtual double extentBeats() = 0;
        virtual std::vector<SongSection> rulerSections() = 0;
        // The master's level; `takeMeters`: the meters are read first
        // unless something else reads them.
        virtual float masterLevel (bool takeMeters) = 0;
    };

    EngineRoomDock (SongSession&, Window&);

    FactoryPort port;
    Navigator nav;
    juce::Label navStats;

    // The three widgets as children of `parent` (the room hidden).
    void addTo (juce::Component& parent);
    // The room in `room`, moved right of any rail lying over its left half
    // so that its play and stop buttons stay reachable; the navigator and
    // its label shown with the ruler.
    void layout (juce::Rectangle<int> room, bool roomVisible, const std::vector<juce::Rectangle<int>>& railsOver,
                 juce::Rectangle<int> navigator, juce::Rectangle<int> stats, bool navShown);
    // The hidden room drawn ahead where layout would place it (idle time).
    void prepare (juce::Rectangle<int> room, const std::vector<juce::Rectangle<int>>& railsOver);
    // One UI tick: the room fed, the navigator's playhead moved and, when
    // `navDue`, its model rebuilt.
    void tick (bool navDue);
    void followViewport (double start, double span);
    void refreshNavigator();
    void refreshStats();
    // The patch cords end on the machines while the room shows: a track's
    // cord at its machine's row, the master's at the master jack (in
    // `field`'s coordinates).
    void cordEnds (CordEnds&, const juce::Component& field) const;

    // Snapshot runs: the room staged as a playing room with a lit meter (and
    // a clip), rendered once; the lines name what each drew.
    juce::String snapRoom();
    juce::String snapNavigator();

private:
    SongSession& session;
    Window& window;

    void flag (int track, bool solo);
};

} // namespace veskdaw
