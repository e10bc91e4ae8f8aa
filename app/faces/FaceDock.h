#pragma once
// The plug-in faces as a panel group: the open face windows, opened from a
// lane's "Face: " items, a mixer strip or an effect rack module, each in the
// window around it; a generated face's knobs written into the song through
// the song session's edit runner (one undo step per gesture, saved at its
// end, with a hand receipt); the windows closed before every rebuild and
// opened again where they were; and the snapshot mode's face pictures.
// Declared after the song session by its owner, so that the windows go
// before the Edit whose plugins they show. Where the main window is and its
// deferred calls come through Window.

#include "faces/FaceShelf.h"

#include <rack/RackChain.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace veskdaw
{
class SongSession;
}

namespace faces
{

class FaceDock
{
public:
    // What the faces need of the main window.
    class Window
    {
    public:
        virtual ~Window() = default;
        // Runs fn on the message thread after ms milliseconds while the window lives.
        virtual void later (int ms, std::function<void()> fn) = 0;
        // The main window's top left on the screen.
        virtual juce::Point<int> screenPosition() = 0;
    };

    FaceDock (veskdaw::SongSession&, Window&);

    FaceShelf shelf;

    // A face window for plugin n of song track `track` (-1 the instrument,
    // n >= 0 the n-th insert); "no plugin there to open" when there is none.
    void open (int track, int n);
    engine::Plugin* nthPlugin (int track, int n) const;
    // A face for any plugin of the live Edit, with the caller's owner and
    // colour; with a spot in the song, its knobs write that chain entry's params.
    void spawn (engine::Plugin* plugin, const juce::String& owner, juce::Colour colour, FaceSpot spot = {});
    // An effect rack module's face: on a track the face that writes the song
    // when it is the same plugin the lane's face items reach, else a face on
    // the live plugin; a bus's or the master's effect writes its chain entry.
    void openModule (veskdaw::rack::Target, int n, engine::Plugin* plugin);
    // The plugin at a face's spot in the live Edit, or none (a bus's or the
    // master's chain only while the engine plays the song's own chain).
    engine::Plugin* pluginAt (FaceSpot spot) const;
    // The owner name and accent colour of a face at that spot.
    std::pair<juce::String, juce::Colour> ownerOf (FaceSpot spot) const;
    // Every face window destroyed (before the plugins they show can go); the
    // shown ones open again where they were once the new Edit stands.
    void closeAll();

    // One face picture into `folder` and one "[face] " line per item of
    // `items` ("track" or "track:n", comma separated).
    void snapshot (const juce::String& items, const juce::File& folder);

private:
    veskdaw::SongSession& session;
    Window& mainWindow;

    void finish (std::unique_ptr<juce::Component> content, engine::Plugin* plugin, FaceSpot spot, const juce::String& title,
                 const juce::String& kindLabel, const juce::String& owner, juce::Colour colour,
                 std::optional<juce::Point<int>> position = std::nullopt);
    void reopen (std::vector<FaceShelf::Reopen> shown);
};

} // namespace faces
