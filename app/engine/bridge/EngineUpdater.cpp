#include "EngineUpdater.h"

#include "EditBuilder.h"

#include <cstdio>
#include <cstdlib>

namespace veskdaw
{
namespace
{
double msSince (juce::int64 ticks)
{
    return (double) (juce::Time::getHighResolutionTicks() - ticks) * 1000.0
           / (double) juce::Time::getHighResolutionTicksPerSecond();
}

bool envSet (const char* name) { return std::getenv (name) != nullptr; }

void call (const std::function<void()>& f)
{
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
        std::fputs (line.toRawUTF8(), stdout);
        std::fflush (stdout);
    }
}

void EngineUpdater::rebuildEngine (const Song& target)
{
    const auto t0 = juce::Time::getHighResolutionTicks();

    call (hooks.detachMeters);
    closeFaceWindows();
    call (hooks.clearCcMap);

    EditBuildReport report;
    auto fresh = buildEdit (engine, target, engine::Edit::forEditing, nullptr, &report);

    // the old Edit lives until the new one is in place
    auto old = std::move (edit);
    edit = std::move (fresh);
    old.reset();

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

    engineSong = target;
    kitLayers.clear();
    for (auto& t : report.tracks)
        kitLayers.push_back (t.kitLayers);
    kitLayers.resize (target.tracks.size());
    lastBuildErrors = report.errors;
    editMatchesSong = true;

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

    engineSong = target;
    lastClasses = classes;

    // the plugins the windows show may be gone
    if (classes.contains ("trackremove") || classes.contains ("fxshape") || classes.contains ("srcswap"))
        closeFaceWindows();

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

void EngineUpdater::adoptForeignEdit (std::unique_ptr<engine::Edit> other)
{
    call (hooks.detachMeters);
    closeFaceWindows();
    call (hooks.clearCcMap);
    auto old = std::move (edit);
    edit = std::move (other);
    old.reset();
    editMatchesSong = false;
}

void EngineUpdater::applyFlags()
{
    if (edit == nullptr)
        return;
    const auto tracks = engine::getAudioTracks (*edit);
    for (int j = 0; j < (int) tracks.size(); ++j)
    {
        tracks[(size_t) j]->setMute (mutedTracks.count (j) > 0);
        tracks[(size_t) j]->setSolo (soloTracks.count (j) > 0);
    }
}

} // namespace veskdaw
