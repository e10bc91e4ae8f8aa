#pragma once
// Engine updates: the one place through which every editing path brings the
// live Edit in line with a song. A full rebuild makes a new Edit from the
// song and replaces the live one; the incremental update patches the live
// Edit through the Edit delta and, when the delta declines, changes nothing
// and leaves the rebuild to the caller (swapEngine does both). After either,
// the engine song (the song the live Edit plays) equals the target song.
//
// Message thread only. The updater owns the live Edit; the engine must
// outlive it. What the window does around an update (meters, plugin windows,
// controller map, Link, loop, click, effect rack) comes in through hooks.
//
// Environment: VESKDAW_NO_DELTA (any value, also empty) turns every update
// into a rebuild; VESKDAW_PERF (any value) prints one timing line per rebuild
// and per successful delta on standard output.

#include "EditDelta.h"
#include "FxPluginMap.h"

#include <song/Song.h>

#include <engine/model/Edit.h>
#include <engine/model/Engine.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace veskdaw
{

// One move of a mix control: a fader, a pan knob, a mute or solo switch, a
// send level or the master fader. `track` is an engine track index: the
// song's tracks, then its buses (the master fader names none). A send names
// its index among the track's sends.
struct MixMove
{
    enum class What { gain, pan, mute, solo, send, master };
    What what = What::gain;
    int track = -1;
    int send = -1;
    double value = 0.0; // dB, pan -1..1, or 0/1 for mute and solo

    bool on() const noexcept { return value >= 0.5; }
    // The song field the move writes into `song`; false when it names none
    // (solo, a bus's mute, an index past the song). Writes nothing then.
    bool writeInto (Song& song) const;
};

// The window's part of an engine update. Every member may be left empty.
struct EngineUpdateHooks
{
    // Before the old Edit goes: detach every strip meter from its level
    // measurer (showing -100 dB), then close every plugin face window.
    std::function<void()> detachMeters;
    std::function<void()> closeFaceWindows;
    // Forget the controller map (its parameters belong to the Edit about to go).
    std::function<void()> clearCcMap;
    // Attach the Link listener to the new Edit and apply the window's Link switch.
    std::function<void (engine::Edit&)> attachLink;
    // After a rebuild, in this order: meters, loop range, (mute and solo flags,
    // done by the updater), click settings, controller map, effect rack.
    std::function<void()> attachMeters;
    std::function<void()> applyLoop;
    std::function<void()> applyClick;
    std::function<void()> rebuildCcMap;
    std::function<void()> refreshFxRack;
};

class EngineUpdater
{
public:
    explicit EngineUpdater (engine::Engine&, EngineUpdateHooks = {});
    ~EngineUpdater();

    engine::Edit* getEdit() const noexcept { return edit.get(); }
    // The song from which the live Edit was last built or to which it was last patched.
    const Song& getEngineSong() const noexcept { return engineSong; }

    // Full rebuild: a new Edit from `target` replaces the live one (the old one
    // still exists while the new one is built). The new Edit's transport is
    // not playing; a caller that was playing restarts it.
    void rebuildEngine (const Song& target);

    // Incremental update of the live Edit towards `target`. True: the Edit
    // reflects `target`, the engine song equals it, the transport was not
    // touched. False (no Edit, VESKDAW_NO_DELTA set, the delta declined, or
    // the live Edit was not built from the engine song): nothing changed and
    // the caller must rebuild with the same song.
    bool applyEngineDelta (const Song& target, bool allowTrackCountChange);

    // applyEngineDelta, and rebuildEngine when it returns false. Returns true
    // when the delta did it.
    bool swapEngine (const Song& target, bool allowTrackCountChange);

    // The engine update after edits that keep the window as it is: towards
    // `take` while it is auditioned (`auditionTake` and a take given), else
    // towards `song`; delta with track count changes allowed, else rebuild.
    // The caller rebuilds its lanes afterwards.
    void reloadEngineKeepUi (const Song& song, const Song* take, bool auditionTake);

    // A mix move straight onto the live Edit's parameter (volume, pan, send
    // level) or mute and solo flags, and into the engine song field by field,
    // with no comparison of the songs. False when the live Edit was not built
    // from the engine song or lacks the track or plugin: nothing changed, and
    // the next delta or rebuild carries the move. Mute and solo always reach
    // the window's sets.
    bool applyMix (const MixMove&);
    // The song tempo onto the live Edit's first tempo setting and into the
    // engine song. False when the live Edit was not built from the engine song
    // (the tempo is set on the Edit all the same).
    bool applyTempo (double bpm);

    // Puts an Edit built elsewhere (a loop audition of a variant of the song)
    // in place of the live one. The engine song stays, but it no longer
    // describes the live Edit: deltas are refused until the next rebuild.
    void adoptForeignEdit (std::unique_ptr<engine::Edit>);

    // Mute and solo of the engine tracks from the window's sets (engine track
    // indices: the song's tracks, then the buses). The sets, not the song's
    // `muted`, decide after every rebuild and every delta.
    void applyFlags();
    std::set<int> mutedTracks, soloTracks;

    // Class words of the last successful delta ("noop" when nothing changed).
    const juce::String& getLastClasses() const noexcept { return lastClasses; }
    // Problems the last rebuild met (the builder's error text).
    const juce::String& getLastBuildErrors() const noexcept { return lastBuildErrors; }
    // The live plugin of every effect entry of the engine song, gaps kept
    // (empty while the live Edit was not built from the engine song).
    const FxPluginMap& fxPlugins() const noexcept { return fxMap; }
    // Kit layer maps of the engine song's tracks, as built and patched.
    const std::vector<KitLayerMap>& getKitLayers() const noexcept { return kitLayers; }

    EngineUpdateHooks hooks;
    // Attach the new Edit's playback to the engine's device after a rebuild
    // (off for offline use: renders and tests).
    bool attachPlayback = true;
    // Where the timing lines go; empty: standard output.
    std::function<void (const juce::String&)> perfLine;

private:
    engine::Engine& engine;
    std::unique_ptr<engine::Edit> edit;
    Song engineSong;
    std::vector<KitLayerMap> kitLayers;
    FxPluginMap fxMap;
    bool editMatchesSong = false;
    juce::String lastClasses, lastBuildErrors;

    void closeFaceWindows();
    void printPerf (const juce::String&);

    JUCE_DECLARE_NON_COPYABLE (EngineUpdater)
};

} // namespace veskdaw
