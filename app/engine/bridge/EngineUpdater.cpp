/*
 * Keeps one live Edit and the record of the song it plays in step, either by building a fresh Edit
 * or by patching the current one. Both routes leave the engine song, the effect plugin map and the
 * kit layer maps describing the same Edit, because the next delta starts from them. Single mix and
 * tempo moves skip the song comparison and write to the Edit and the engine song together. A flag
 * records whether the two still belong together, and deltas and most direct moves are refused
 * while it is false.
 */
#include "EngineUpdater.h"
#include <song/RunSettings.h>

#include "EditBuilder.h"

#include <engine/processors/BuiltinPlugins.h>

#include <cstdio>
#include <cstdlib>

namespace veskdaw
{
namespace
{
double msSince (juce::int64 ticks)
{
    // The ticks are subtracted as integers before the conversion to double, so a large counter
    // value costs no precision.
    return (double) (juce::Time::getHighResolutionTicks() - ticks) * 1000.0
           / (double) juce::Time::getHighResolutionTicksPerSecond();
}

bool envSet (const char* name) { return veskdaw::runSettings().has (name); }

void call (const std::function<void()>& f)
{
    // Calling an empty std::function throws, so this test is what lets a hook be left unset.
    if (f)
        f();
}
} // namespace

EngineUpdater::EngineUpdater (engine::Engine& e, EngineUpdateHooks h) : hooks (std::move (h)), engine (e) {}

EngineUpdater::~EngineUpdater()
{
    edit.reset();   // before the engine, whose plugin types its plugins came from
}

void EngineUpdater::closeFaceWindows() { call (hooks.closeFaceWindows); }

void EngineUpdater::printPerf (const juce::String& line)
{
    if (perfLine)
        perfLine (line);
    else
    {
        // fputs adds no line end, so the callers' format strings carry the "\n", and perfLine
        // receives it too.
        std::fputs (line.toRawUTF8(), stdout);
        std::fflush (stdout);
    }
}

void EngineUpdater::rebuildEngine (const Song& target)
{
    // Taken before the first hook, so the printed time covers detaching, building and reattaching,
    // not the build alone.
    const auto t0 = juce::Time::getHighResolutionTicks();

    call (hooks.detachMeters);
    closeFaceWindows();
    call (hooks.clearCcMap);

    EditBuildReport report;
    auto fresh = buildEdit (engine, target, engine::Edit::forEditing, nullptr, &report);

    // the old Edit lives until the new one is in place
    fxMap.clear();
    auto old = std::move (edit);
    edit = std::move (fresh);
    old.reset();
    // before the hooks: the effect rack binds its knobs through the map and
    // matches its entries against the song the Edit plays
    fxMap = FxPluginMap::fromReport (report, target);
    engineSong = target;
    editMatchesSong = true;
    kitLayers.clear();
    for (auto& t : report.tracks)
        kitLayers.push_back (t.kitLayers);
    // The delta ignores a list whose size differs from the song's track count, so surplus entries
    // are cut and lacking ones filled with empty maps.
    kitLayers.resize (target.tracks.size());

    if (attachPlayback)
        edit->getTransport().ensureContextAllocated (false);
    if (hooks.attachLink)
        hooks.attachLink (*edit);

    call (hooks.attachMeters);
    call (hooks.applyLoop);
    applyFlags();
    call (hooks.applyClick);
    call (hooks.rebuildCcMap);
    call (hooks.refreshFxRack);

    // Set after the hooks have run, so a hook that reads the build errors still gets those of the
    // previous rebuild.
    lastBuildErrors = report.errors;

    if (envSet ("VESKDAW_PERF"))
        printPerf (juce::String::formatted ("PERF buildEdit ms=%.1f tracks=%d\n", msSince (t0), (int) target.tracks.size()));
}

bool EngineUpdater::applyEngineDelta (const Song& target, bool allowTrackCountChange)
{
    if (edit == nullptr || envSet ("VESKDAW_NO_DELTA") || ! editMatchesSong)
        return false;

    const auto t0 = juce::Time::getHighResolutionTicks();
    juce::String classes;
    if (! applyEditDelta (*edit, engineSong, target, &classes, allowTrackCountChange, &kitLayers))
        return false;

    // Needs the old map and the old engine song, so it must run before the assignment below
    // replaces that song.
    fxMap = FxPluginMap::afterDelta (fxMap, engineSong, target, *edit);
    engineSong = target;
    lastClasses = classes;

    // the plugins the windows show may be gone
    if (classes.contains ("trackremove") || classes.contains ("fxshape") || classes.contains ("srcswap"))
        closeFaceWindows();

    // The sets go by track index and are not renumbered here. If the track at index 1 is removed,
    // the former track 2 takes the flags stored under 1 unless the caller has shifted the sets.
    applyFlags();
    call (hooks.rebuildCcMap);
    call (hooks.refreshFxRack);

    if (envSet ("VESKDAW_PERF"))
        printPerf (juce::String::formatted ("PERF delta ms=%.2f class=%s tracks=%d\n", msSince (t0),
                                            classes.toRawUTF8(), (int) target.tracks.size()));
    return true;
}

bool EngineUpdater::swapEngine (const Song& target, bool allowTrackCountChange)
{
    if (applyEngineDelta (target, allowTrackCountChange))
        return true;
    rebuildEngine (target);
    return false;
}

void EngineUpdater::reloadEngineKeepUi (const Song& song, const Song* take, bool auditionTake)
{
    swapEngine (auditionTake && take != nullptr ? *take : song, true);
}

// Runs only the teardown steps of a rebuild and the rack refresh. Meters, Link, loop, click and
// the mute and solo flags are not applied to the incoming Edit here.
void EngineUpdater::adoptForeignEdit (std::unique_ptr<engine::Edit> other)
{
    call (hooks.detachMeters);
    closeFaceWindows();
    call (hooks.clearCcMap);
    fxMap.clear();
    auto old = std::move (edit);
    edit = std::move (other);
    old.reset();
    editMatchesSong = false;
    // the rack's knobs pointed into the Edit that went
    call (hooks.refreshFxRack);
}

bool MixMove::writeInto (Song& song) const
{
    const int n = (int) song.tracks.size();
    auto* t = track >= 0 && track < n ? &song.tracks[(size_t) track] : nullptr;
    switch (what)
    {
        // Gain is the one move that also reaches buses. With 4 tracks and 2 buses, index 5 writes
        // buses[1], while 6 or -1 writes nothing and returns false.
        case What::gain:
            if (t != nullptr)
                t->gainDb = value;
            else if (track >= n && track - n < (int) song.buses.size())
                song.buses[(size_t) (track - n)].gainDb = value;
            else
                return false;
            return true;
        case What::pan:
            if (t == nullptr)
                return false;
            t->pan = value;
            return true;
        case What::mute:
            if (t == nullptr)
                return false;
            t->muted = on();
            return true;
        case What::send:
            if (t == nullptr || send < 0 || send >= (int) t->sends.size())
                return false;
            t->sends[(size_t) send].gainDb = value;
            return true;
        case What::master:
            song.masterGainDb = value;
            return true;
        case What::solo:
            return false;
    }
    return false;
}

bool EngineUpdater::applyMix (const MixMove& m)
{
    if (m.what == MixMove::What::mute || m.what == MixMove::What::solo)
    {
        auto& set = m.what == MixMove::What::mute ? mutedTracks : soloTracks;
        if (m.on())
            set.insert (m.track);
        else
            set.erase (m.track);
        // The result is ignored because a solo or a bus mute has no song field; the sets updated
        // above are what applyFlags reads.
        m.writeInto (engineSong);
        applyFlags();
        return edit != nullptr;
    }
    if (edit == nullptr || ! editMatchesSong)
        return false;
    if (m.what == MixMove::What::master)
    {
        auto* mv = edit->getMasterVolumePlugin();
        if (mv == nullptr)
            return false;
        // Recording the value in the engine song keeps it equal to what the Edit plays, so the
        // next delta compares against the moved fader and not the old level.
        m.writeInto (engineSong);
        mv->setVolumeDb ((float) m.value);
        return true;
    }
    const auto tracks = engine::getAudioTracks (*edit);
    if (m.track < 0 || m.track >= (int) tracks.size())
        return false;
    auto* track = tracks[(size_t) m.track];
    if (m.what == MixMove::What::send)
    {
        int k = 0;
        // Only send plugins advance k, so in a chain of eq, send, comp, send the send index 1
        // picks the last plugin. This relies on the chain holding its sends in the song's order.
        for (auto* p : track->getPluginList())
            if (auto* send = dynamic_cast<engine::AuxSendPlugin*> (p))
                if (k++ == m.send)
                {
                    // The song is written first because that step can refuse the move, and the
                    // plugin must then stay as it was.
                    if (! m.writeInto (engineSong))
                        return false;
                    send->setGainDb ((float) m.value);
                    return true;
                }
        return false;
    }
    auto* vol = track->getVolumePlugin();
    // The order of the tests matters: a missing volume plugin stops before the song is written,
    // and a refused write, such as a bus pan, stops before the plugin changes.
    if (vol == nullptr || ! m.writeInto (engineSong))
        return false;
    if (m.what == MixMove::What::gain)
        vol->setVolumeDb ((float) m.value);
    else
        vol->setPan ((float) m.value);
    return true;
}

bool EngineUpdater::applyTempo (double bpm)
{
    if (edit == nullptr)
        return false;
    edit->getTempoSequence().setBpm (0, bpm);
    if (! editMatchesSong)
        return false;
    engineSong.bpm = bpm;
    return true;
}

void EngineUpdater::applyFlags()
{
    if (edit == nullptr)
        return;
    // Both flags are written on every audio track, so an index no longer in a set is switched off.
    // Set entries beyond the last track have no effect.
    const auto tracks = engine::getAudioTracks (*edit);
    for (int j = 0; j < (int) tracks.size(); ++j)
    {
        tracks[(size_t) j]->setMute (mutedTracks.count (j) > 0);
        tracks[(size_t) j]->setSolo (soloTracks.count (j) > 0);
    }
}

} // namespace veskdaw
