#pragma once
// The live view's widgets as one group: the clip grid over the song's
// launcher slots and the scene pads that launch its scenes. The dock wires
// the two to each other and to the live Edit, lands crate loops dropped on a
// cell and gives the grid's producer point to an ask; every grid edit is a
// change handed to the song's owner (the song session: refused by its one
// rule, snapshot before, saved and rebuilt after).

#include "arrange/LiveGrid.h"
#include "arrange/ScenePads.h"

#include <commands/CommandTable.h>

namespace veskdaw
{

struct AskContext;
class SongSession;

class LiveDock
{
public:
    // What the dock needs of the window itself. The song, the live Edit, the
    // playhead and the status and narration lines are the song session's.
    class Window
    {
    public:
        virtual ~Window() = default;
        // A launch started the stopped transport.
        virtual void transportStarted() = 0;
        // The scene count may have changed: the window lays out again.
        virtual void layOut() = 0;
        // The folder of kept loops.
        virtual juce::File crateFolder() = 0;
    };

    // The session's song is the one shown; the session runs the grid's edits.
    LiveDock (SongSession&, Window&);
    LiveGrid grid;
    PadGrid pads;

    // A browser-rail item dropped on a grid cell: a crate loop lands in the
    // slot; anything else is refused on the status line.
    void drop (int track, int scene, const juce::String& section, const juce::String& id);
    // The grid's producer point (track and slot) into an ask's context.
    void addContext (AskContext&) const;
    // Whether a slot of the scene plays on any track of the song (a pad's light).
    bool scenePlaying (int scene) const;
    // The scene launches (live.scene1..8; the controllers' pads run them too).
    void bindCommands (CommandTable&);
    // What the grid asks of the window's layout: the scenes' names and the
    // most slots any track has.
    int sceneCount() const { return (int) song.scenes.size(); }
    int longestSlotList() const;
    // The grid and the pads in the areas the window gives them; shown is the
    // live view being up, padsShown the pads having room.
    void layout (juce::Rectangle<int> gridArea, juce::Rectangle<int> padArea, bool shown, bool padsShown);
    // While the grid is hidden: what its first showing in gridArea builds,
    // made ahead (idle time).
    void prepare (juce::Rectangle<int> gridArea);

private:
    SongSession& session;
    Song& song;
    Window& window;

    JUCE_DECLARE_NON_COPYABLE (LiveDock)
};

} // namespace veskdaw
