#pragma once
// The engine room and the song navigator as one panel group: the room (shown
// on the agent stage), the navigator strip and its statistics label. The
// group owns the three widgets, installs their callbacks, feeds the room on
// every UI tick from the song session, rebuilds the navigator's model, lays
// them out in the rectangles the window gives it and finds the patch cords'
// ends on the room's machines. The playhead, seeks and the status line go
// through the song session; what belongs to the rest of the window (the
// transport's commands, the viewport, the loop region, the lanes' mix flags)
// it reaches through its host.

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
    struct Host
    {
        std::function<void()> leaveAgentMode;              // the room's dive
        std::function<void (const juce::String& id)> runCommand;
        std::function<void()> selectionChanged;            // the lanes lit anew from the session's selection
        std::function<int (int track)> mixFlags;           // mute 1 | solo 2
        std::function<void (int track, bool on, bool solo)> setMixFlag;
        std::function<void (int track, double db)> trackGain;
        std::function<std::pair<double, double>()> loop;   // (-1, -1) with none
        std::function<void (double start, double end)> setLoop; // start >= end clears it
        std::function<void (double start)> viewFrom;
        std::function<void (double start, double pxPerBeat)> zoomTo;
        std::function<int()> laneBodyWidth;                // the lanes' width beside their headers
        std::function<void (double beat, double direction)> wheel;
        std::function<double()> extentBeats;               // the arrangement's extent
        std::function<std::vector<SongSection>()> rulerSections;
        // The master's level; `takeMeters`: the meters are read first
        // unless something else reads them.
        std::function<float (bool takeMeters)> masterLevel;
    };

    EngineRoomDock (SongSession&, Host);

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
    Host host;

    void flag (int track, bool solo);
};

} // namespace veskdaw
