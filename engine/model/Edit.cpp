#include "Edit.h"
#include "engine/processors/BuiltinPlugins.h"
#include "Engine.h"
#include "engine/playback/RenderPlan.h"
#include "StretchService.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace engine
{
//==============================================================================
TransportControl::TransportControl (Edit& e) : edit (e) {}
TransportControl::~TransportControl() = default;

void TransportControl::play (bool)
{
    edit.flushPlan();
    // playing on from where it stopped: the primer gets that place first, as after a seek
    const auto at = edit.playback->positionSeconds.load();
    if (edit.stretchTargets->position.exchange (at) != at)
    {
        auto& stretch = edit.engine.getStretchService();
        if (! edit.playback->rendering.load() && stretch.hasPrimed())
            stretch.primeNow();
    }
    edit.playback->playing.store (true);
    edit.wakeDevice();
}

void TransportControl::stop (bool discardRecordings, bool, bool)
{
    edit.playback->playing.store (false);
    edit.wakeDevice();
    edit.getClick().cancelCountIn();
    finishRecordingsOnStop (edit, discardRecordings);
}

bool TransportControl::isPlaying() const noexcept { return edit.playback->playing.load(); }

void TransportControl::setPosition (double seconds)
{
    seconds = juce::jmax (0.0, seconds);
    edit.playback->positionSeconds.store (seconds);
    edit.stretchTargets->position.store (seconds);
    // stretched clips that play live get stretchers primed for the new place
    // (on the primer thread) before the audio thread moves there
    auto& stretch = edit.engine.getStretchService();
    if (! edit.playback->rendering.load() && stretch.hasPrimed())
        stretch.primeNow();
    edit.playback->requestedPosition.store (seconds);
    edit.wakeDevice();
}

double TransportControl::getPosition() const noexcept { return edit.playback->positionSeconds.load(); }

void TransportControl::setLoopRange (TimeRange r)
{
    edit.playback->loopRange.write ({ juce::jmax (0.0, r.start), juce::jmax (0.0, r.end) });
    edit.stretchTargets->loopStart.store (r.end > r.start ? juce::jmax (0.0, r.start) : -1.0);
    edit.engine.getStretchService().wakePrimer();
}

TimeRange TransportControl::getLoopRange() const noexcept
{
    return edit.playback->loopRange.read();
}

void TransportControl::setLooping (bool l) { edit.playback->looping.store (l); }
bool TransportControl::isLooping() const noexcept { return edit.playback->looping.load(); }
bool TransportControl::isRendering() const noexcept { return edit.playback->rendering.load(); }

void TransportControl::ensureContextAllocated (bool alwaysReallocate)
{
    if (alwaysReallocate)
        edit.playback->detachFromDevice();
    edit.playback->attachToDevice();
}

void TransportControl::freePlaybackContext() { edit.playback->detachFromDevice(); }
bool TransportControl::isPlayContextActive() const noexcept { return edit.playback->isAttached(); }

//==============================================================================
Plugin::Ptr PluginCache::createNewPlugin (const juce::String& typeName, const juce::PluginDescription& desc)
{
    juce::ValueTree state ("PLUGIN");
    state.setProperty ("type", typeName, nullptr);
    if (desc.name.isNotEmpty())
    {
        state.setProperty ("name", desc.name, nullptr);
        state.setProperty ("uid", desc.createIdentifierString(), nullptr);
        state.setProperty ("filename", desc.fileOrIdentifier, nullptr);
    }
    return edit.engine.getPluginManager().getRegistry().create (typeName, edit, state, true);
}

Plugin::Ptr PluginCache::createNewPlugin (const juce::String& typeName)
{
    juce::ValueTree state ("PLUGIN");
    state.setProperty ("type", typeName, nullptr);
    return edit.engine.getPluginManager().getRegistry().create (typeName, edit, state, true);
}

Plugin::Ptr PluginCache::createNewPlugin (juce::ValueTree state)
{
    auto type = state["type"].toString();
    return edit.engine.getPluginManager().getRegistry().create (type, edit, state, false);
}

//==============================================================================
Edit::Edit (Engine& e, EditRole r)
    : engine (e), role (r), pluginCache (*this),
      masterPlugins (*this, nullptr, e.getEngineBehaviour().getEditLimits().maxNumMasterPlugins),
      transport (*this), stretchTargets (std::make_shared<StretchTargets>())
{
    engine.liveEdits.fetch_add (1);
    playback = std::make_unique<EditPlayback> (*this);
    tempoSequence.onChange = [this] { markPlanDirty (true); };
    masterVolume = pluginCache.createNewPlugin (VolumeAndPanPlugin::xmlTypeName);
}

Edit::~Edit()
{
    playback->detachFromDevice();
    playback->releaseAll();
    masterPlugins.clear();
    tracks.clear();
    masterVolume = nullptr;
    playback.reset();
    engine.liveEdits.fetch_sub (1);
}

int Edit::getNumCountInBeats() const noexcept
{
    return click.getNumCountInBeats (tempoSequence, transport.getPosition());
}

std::unique_ptr<Edit> Edit::createSingleTrackEdit (Engine& e, EditRole r)
{
    auto edit = std::make_unique<Edit> (e, r);
    edit->ensureNumberOfAudioTracks (1);
    return edit;
}

AudioTrack* Edit::getTrack (int i) const noexcept
{
    return i >= 0 && i < (int) tracks.size() ? tracks[(size_t) i].get() : nullptr;
}

std::vector<AudioTrack*> Edit::getTracks() const
{
    std::vector<AudioTrack*> r;
    for (auto& t : tracks)
        r.push_back (t.get());
    return r;
}

int Edit::indexOf (const AudioTrack* t) const noexcept
{
    for (size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i].get() == t)
            return (int) i;
    return -1;
}

AudioTrack* Edit::insertNewAudioTrack (AudioTrack* after, void*)
{
    if ((int) tracks.size() >= engine.getEngineBehaviour().getEditLimits().maxNumTracks)
        return nullptr;
    auto t = std::make_unique<AudioTrack> (*this, getNextItemID());
    t->pluginList.insertPlugin (pluginCache.createNewPlugin (VolumeAndPanPlugin::xmlTypeName), -1);
    t->pluginList.insertPlugin (pluginCache.createNewPlugin (LevelMeterPlugin::xmlTypeName), -1);
    auto* raw = t.get();
    const int idx = after != nullptr ? indexOf (after) + 1 : 0;
    tracks.insert (tracks.begin() + juce::jlimit (0, (int) tracks.size(), idx), std::move (t));
    markPlanDirty (false);
    return raw;
}

void Edit::ensureNumberOfAudioTracks (int n)
{
    while (getNumTracks() < n)
        if (appendNewAudioTrack() == nullptr)
            break;
}

void Edit::deleteTrack (AudioTrack* t)
{
    const int i = indexOf (t);
    if (i < 0)
        return;
    // Plans still reference the track: recompile without it first, and let the
    // audio thread let go of every plan that reaches it before it is destroyed.
    auto owned = std::move (tracks[(size_t) i]);
    tracks.erase (tracks.begin() + i);
    markPlanDirty (false);
    flushPlan();
    playback->retireTrack (std::move (owned));
}

VolumeAndPanPlugin* Edit::getMasterVolumePlugin() const noexcept
{
    return dynamic_cast<VolumeAndPanPlugin*> (masterVolume.get());
}

void Edit::flushPlan() { playback->flush(); }

void Edit::wakePlayback() noexcept
{
    wakeStamp.fetch_add (1, std::memory_order_release);
    wakeDevice();
}

void Edit::wakeDevice() noexcept { engine.getDeviceManager().wake(); }
void Edit::collectGarbage() { playback->collectGarbage(); }
void Edit::markPlanDirty (bool structural)
{
    if (playback != nullptr)
        playback->markDirty (structural);
}

std::vector<AudioTrack*> getAudioTracks (const Edit& e) { return e.getTracks(); }

} // namespace engine
