#pragma once
// The mixer as a panel group: the mixer panel and the strip meters. The
// group installs the panel's callbacks and turns each gesture into one move:
// fader, pan, mute and solo are mix moves (no undo snapshot, the song
// autosaved, the live Edit's parameter moved at once); a send drag is one
// structure gesture (one undo step, saved and patched at its end); a new
// return bus is one structure edit. A refused move puts the controls back as
// the song holds them. The lanes' controls follow each move through the
// host, which also reaches the song session and the other panels.

#include "mix/MixerMeters.h"
#include "mix/MixerPanel.h"

#include <engine/bridge/EngineUpdater.h>
#include <producer/PatchCordsFeed.h>

#include <functional>

namespace veskdaw::mix
{

class MixerDock
{
public:
    struct Host
    {
        // A mix move through the song session; false when refused.
        std::function<bool (const MixMove&)> move;
        // A refused move: every mix control shown again from the song.
        std::function<void()> restore;
        // The engine's mute (1) and solo (2) flags of engine track j; -1 with no engine.
        std::function<int (int engineTrack)> engineFlags;
        std::function<void (int track, int bus, double db)> sendStep;
        std::function<void()> sendEnd;
        std::function<void (const juce::String& kind)> addBus;
        // The lane of a strip (track i, -2 - k bus k) shows a new value.
        std::function<void (int code, double value, bool pan)> laneValue;
        std::function<void (int code, int flags)> laneFlags;
        std::function<int()> learnTrack;
        std::function<bool()> learnPan;
        std::function<void (int track, bool pan)> learn;
        std::function<void (int code)> openRack;
        std::function<void (int track)> openFace, deleteTrack;
        std::function<void (int bus)> deleteBus;
        std::function<void (int track, const juce::String& colour)> colour;
        std::function<bool (int track, const juce::String& name)> rename;
        std::function<void (const juce::String&)> activity;
        std::function<void()> pointMaster;
    };

    MixerDock (const Song&, Host);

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
    // Snapshot runs: lit meters staged as the playing look stages the lanes',
    // read by no timer; the census line of what the panel drew.
    juce::String snapView();

private:
    const Song& song;
    Host host;

    bool move (MixMove::What, int engineTrack, double value);
};

} // namespace veskdaw::mix
