#pragma once
// Which live plugin plays which effect entry of the song: one slot per entry
// of every track chain, bus chain and the master chain, null where the entry
// made no plugin (a VST3 that is not installed or sits in the crash
// quarantine, a DSP that did not compile, a plugin limit). Panels find an
// entry's plugin here, never by counting plugins in a list, so a missing
// plugin in the middle of a chain leaves a gap instead of shifting every
// later entry onto its neighbour's plugin.
//
// Filled from the build report after every rebuild; after a delta, chains
// whose plugins all survived keep their slots and chains the delta made anew
// are read back from the track's list (the delta puts the new plugins right
// after the chain's first plugin, in entry order, skipping the ones it could
// not make). Message thread only.

#include "EditBuilder.h"

#include <song/Song.h>

#include <engine/model/Edit.h>

#include <vector>

namespace veskdaw
{

struct FxPluginMap
{
    enum class Scope { track, bus, master };

    std::vector<std::vector<engine::Plugin*>> tracks, buses;
    std::vector<engine::Plugin*> master;

    // The plugin of entry `n` of a chain (owner: track or bus index; 0 for
    // the master); null for a gap or an index outside the map.
    engine::Plugin* at (Scope scope, int owner, int n) const;

    void clear();
    // The slots as the build made them.
    static FxPluginMap fromReport (const EditBuildReport&, const Song&);
    // The slots after a delta from `before` (built from `oldSong`) to `newSong`
    // on `edit`.
    static FxPluginMap afterDelta (const FxPluginMap& before, const Song& oldSong, const Song& newSong, engine::Edit&);
    // Reads one chain back from a plugin list: entry k takes the plugin at the
    // cursor (starting at `first`) when that plugin is the kind the entry
    // makes, else its slot stays empty and the cursor stays.
    static std::vector<engine::Plugin*> readChain (const engine::PluginList&, int first, const std::vector<SongFx>& chain);
};

} // namespace veskdaw
