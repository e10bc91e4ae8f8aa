#pragma once
// The mixer as a panel group: the mixer panel and the strip meters. The
// group installs the panel's callbacks and turns each gesture into one move:
// fader, pan, mute and solo are mix moves (no undo snapshot, the song
// autosaved, the live Edit's parameter moved at once); a send drag is one
// structure gesture (one undo step, saved and patched at its end); a new
// return bus is one structure edit. A refused move puts the controls back as
// the song holds them. The moves, the colours, the deletions and the
// narration go through the song session; the lanes' controls follow each
// move, and the other panels are reached, through the window.

#include "mix/MixerMeters.h"
#include "mix/MixerPanel.h"

#include <engine/bridge/EngineUpdater.h>
#include <producer/PatchCordsFeed.h>

#include <functional>

namespace veskdaw
{
class SongSession;
}

namespace veskdaw::mix
{

class MixerDock
{
public:
    // What the mixer needs of the window: the lanes and the panels it does
    // not own, the MIDI learn, and the controls put back after a refusal.
    class Window
    {
    public:
        virtual ~Window() = default;
        // A refused move: every mix control shown again from the song.
        virtual void restoreMix() = 0;
        // The lane of a strip (track i, -2 - k bus k) shows a new value, or
        // its mute (1) and solo (2) flags.
        virtual void laneValue (int code, double value, bool pan) = 0;
        virtual void laneFlags (int code, int flags) = 0;
        // The armed MIDI learn's track (-1: none) and whether it learns the
        // pan; a learn armed on a track's volume or pan.
        virtual int learnTrack() = 0;
        virtual bool learnPan() = 0;
        virtual void learn (int track, bool pan) = 0;
        // A strip's rack (its code), a track's first face.
        virtual void openRack (int code) = 0;
        virtual void openFace (int track) = 0;
        // A track renamed, the learned bindings moved with it; false when refused.
        virtual bool renameTrack (int track, const juce::String& name) = 0;
        // The prompt's context pointed at the master.
        virtual void pointMaster() = 0;
    };

    MixerDock (SongSession&, Window&);

    MixerPanel panel;
    MixMeters meters;

    void trackGain (int track, double db);
    void trackPan (int track, double pan);
    void busGain (int bus, double db);
    void masterGain (double db);
    // Mute (1) and solo (2) of a strip: track i, -2 - k bus k.
    int flags (int code) const;
    // Mute or solo of a strip set to `on`. A track's mute is the song's
    // (saved); solo and a bus's mute are the window's.
    void setFlag (int code, bool on, bool solo);
    void rename (int track);

    // The strips as the ends of the action rails' patch cords (in `field`'s
    // coordinates) while the mixer shows; left unset otherwise.
    void cordEnds (CordEnds&, const juce::Component& field) const;
    // The panel in the area the window gives it, shown while the mixer is the view.
    void layout (juce::Rectangle<int> area, bool shown);
    // While the mixer is hidden: its still layer made for the area it will
    // show in (idle time; the first showing then finds it kept).
    void prepare (juce::Rectangle<int> area);
    // Snapshot runs: lit meters staged as the playing look stages the lanes',
    // read by no timer; the census line of what the panel drew.
    juce::String snapView();

private:
    SongSession& session;
    const Song& song;
    Window& window;

    bool move (MixMove::What, int engineTrack, double value);
    // The engine's mute (1) and solo (2) flags of engine track j; -1 with no engine.
    int engineFlags (int engineTrack) const;
};

} // namespace veskdaw::mix
