/*
 * Keeps rows of plugin pointers that run parallel to the effect entries of the song's tracks,
 * buses and master. A full build fills them through fromReport. After a partial change, afterDelta
 * carries a row over while its entries and plugins are unchanged, and otherwise rebuilds it with
 * readChain, which walks the live plugin list. The rows hold plain pointers and own nothing, so
 * the map must be refreshed after plugins in the edit are replaced. Every row has exactly as many
 * slots as its chain has entries, with null for a gap.
 */
#include "FxPluginMap.h"

#include "EditDelta.h"
#include "TrackSources.h"

namespace veskdaw
{
namespace
{
// The result points into rows, so it must not be kept across a resize or clear of the outer
// vector.
const std::vector<engine::Plugin*>* rowOf (const std::vector<std::vector<engine::Plugin*>>& rows, int i)
{
    return i >= 0 && i < (int) rows.size() ? &rows[(size_t) i] : nullptr;
}

// The entry makes this kind of plugin (a hosted VST3 also by its name).
bool fits (engine::Plugin* p, const SongFx& fx)
{
    if (p == nullptr)
        return false;
    if (fx.id.startsWith ("vst3:"))
    {
        // The name after the prefix may be only part of the plugin's name, in any case:
        // "vst3:comp" fits a hosted plugin called "Big Comp 2". A blank name fits none.
        const auto name = fx.id.substring (5).trim();
        return p->getPluginType() == plugintypes::hosted && name.isNotEmpty()
               && (p->getName().equalsIgnoreCase (name) || p->getName().containsIgnoreCase (name));
    }
    // Settled by plugin type alone, before the general matcher is asked.
    if (fx.id == "fx_retune")
        return p->getPluginType() == plugintypes::retune;
    return edPluginMatches (p, fx);
}

// Order, id and type count, but parameter values do not, so a changed knob still lets the old
// slots be kept.
bool sameEntries (const std::vector<SongFx>& a, const std::vector<SongFx>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].id != b[i].id || a[i].type != b[i].type)
            return false;
    return true;
}

// The old slots still describe the list: same entries, and every plugin they
// name is still on it.
bool stillHolds (const std::vector<engine::Plugin*>& row, const std::vector<SongFx>& oldChain,
                 const std::vector<SongFx>& newChain, const engine::PluginList& list)
{
    // The length test also turns away a row that was never filled for this chain.
    if (row.size() != newChain.size() || ! sameEntries (oldChain, newChain))
        return false;
    for (auto* p : row)
        if (p != nullptr && ! list.contains (p))
            return false;
    return true;
}

// The old index of new track i: the same index while the count is the same,
// else the one old track of the same name.
int oldTrackIndex (const Song& oldSong, const Song& newSong, int i)
{
    // With equal counts the index is trusted even if the track was renamed. Otherwise the name
    // decides: going from A, B, C to A, C, new track 1 finds old track 2.
    if (oldSong.tracks.size() == newSong.tracks.size())
        return i;
    const auto& name = newSong.tracks[(size_t) i].name;
    int found = -1;
    for (int j = 0; j < (int) oldSong.tracks.size(); ++j)
        if (oldSong.tracks[(size_t) j].name == name)
        {
            // Two old tracks share the name, so neither can be chosen; -1 makes afterDelta read
            // the chain from the live list.
            if (found >= 0)
                return -1;
            found = j;
        }
    return found;
}
} // namespace

engine::Plugin* FxPluginMap::at (Scope scope, int owner, int n) const
{
    // The owner is ignored for the master, which has a single row.
    const std::vector<engine::Plugin*>* row = scope == Scope::master ? &master
                                              : scope == Scope::bus  ? rowOf (buses, owner)
                                                                     : rowOf (tracks, owner);
    if (row == nullptr || n < 0 || n >= (int) row->size())
        return nullptr;
    return (*row)[(size_t) n];
}

void FxPluginMap::clear()
{
    tracks.clear();
    buses.clear();
    master.clear();
}

FxPluginMap FxPluginMap::fromReport (const EditBuildReport& report, const Song& song)
{
    FxPluginMap m;
    m.tracks.resize (song.tracks.size());
    for (size_t i = 0; i < song.tracks.size(); ++i)
    {
        auto& row = m.tracks[i];
        if (i < report.tracks.size())
            row = report.tracks[i].fx;
        // Pads a short or absent report row with null and cuts a long one, so slot n always
        // belongs to entry n.
        row.resize (song.tracks[i].fx.size(), nullptr);
    }
    m.buses.resize (song.buses.size());
    for (size_t b = 0; b < song.buses.size(); ++b)
    {
        auto& row = m.buses[b];
        if (b < report.busFx.size())
            row = report.busFx[b];
        row.resize (song.buses[b].fx.size(), nullptr);
    }
    m.master = report.masterByEntry;
    m.master.resize (song.master.size(), nullptr);
    return m;
}

std::vector<engine::Plugin*> FxPluginMap::readChain (const engine::PluginList& list, int first,
                                                     const std::vector<SongFx>& chain)
{
    std::vector<engine::Plugin*> row (chain.size(), nullptr);
    int cursor = juce::jmax (0, first);
    // The cursor moves only on a match. With entries a, b, c, a list holding X, A, C and first =
    // 1, a takes A, b does not fit C and stays null, and c then takes C.
    for (size_t k = 0; k < chain.size(); ++k)
        if (cursor < list.size() && fits (list[cursor], chain[k]))
            row[k] = list[cursor++];
    return row;
}

FxPluginMap FxPluginMap::afterDelta (const FxPluginMap& before, const Song& oldSong, const Song& newSong, engine::Edit& edit)
{
    FxPluginMap m;
    const int nt = (int) newSong.tracks.size();
    m.tracks.resize ((size_t) nt);
    for (int i = 0; i < nt; ++i)
    {
        const auto& chain = newSong.tracks[(size_t) i].fx;
        // A song track without an engine track still gets a full row of nulls, so the row length
        // keeps matching the chain.
        auto* T = i < edit.getNumTracks() ? edit.getTrack (i) : nullptr;
        if (T == nullptr)
        {
            m.tracks[(size_t) i].assign (chain.size(), nullptr);
            continue;
        }
        const int j = oldTrackIndex (oldSong, newSong, i);
        const auto* old = j >= 0 && j < (int) oldSong.tracks.size() ? rowOf (before.tracks, j) : nullptr;
        if (old != nullptr && stillHolds (*old, oldSong.tracks[(size_t) j].fx, chain, T->getPluginList()))
            m.tracks[(size_t) i] = *old;
        else
            m.tracks[(size_t) i] = readChain (T->getPluginList(), 1, chain);
    }
    const int nb = (int) newSong.buses.size();
    m.buses.resize ((size_t) nb);
    for (int b = 0; b < nb; ++b)
    {
        const auto& chain = newSong.buses[(size_t) b].fx;
        // Bus tracks follow the song tracks of the new song: with 5 tracks, bus 0 is engine track
        // 5.
        auto* T = nt + b < edit.getNumTracks() ? edit.getTrack (nt + b) : nullptr;
        if (T == nullptr)
        {
            m.buses[(size_t) b].assign (chain.size(), nullptr);
            continue;
        }
        // Buses are paired by index alone; if another bus has moved into this place, stillHolds
        // rejects the row unless entries and plugins agree.
        const auto* old = b < (int) oldSong.buses.size() ? rowOf (before.buses, b) : nullptr;
        if (old != nullptr && stillHolds (*old, oldSong.buses[(size_t) b].fx, chain, T->getPluginList()))
            m.buses[(size_t) b] = *old;
        else
            m.buses[(size_t) b] = readChain (T->getPluginList(), 1, chain);
    }
    // The delta never reshapes the master chain (it declines instead).
    if (stillHolds (before.master, oldSong.master, newSong.master, edit.getMasterPluginList()))
        m.master = before.master;
    else
        m.master = readChain (edit.getMasterPluginList(), 0, newSong.master);
    return m;
}

} // namespace veskdaw
