/*
 * Edits a track's plugins, modifiers and clips, and reports each such change so that the render
 * plan is rebuilt from it. Edits to these lists end in AudioTrack::changed, which bumps the
 * track's counter and then marks the edit's plan; a plugin list without an owner track marks the
 * edit directly. Guide notes bypass the plan: they go as three-byte MIDI messages through a ring
 * that the audio thread drains.
 */
#include "Track.h"
#include "engine/processors/BuiltinPlugins.h"
#include "Edit.h"
#include "Engine.h"

namespace engine
{
//==============================================================================
PluginList::PluginList (Edit& e, AudioTrack* t, int maxP) : edit (e), ownerTrack (t), maxPlugins (maxP) {}

PluginList::~PluginList()
{
    // Plugins are reference counted and may outlive the list, so their back pointers are cleared
    // here.
    for (auto* p : plugins)
        p->setOwnerList (nullptr);
}

bool PluginList::insertPlugin (Plugin::Ptr p, int index, void*)
{
    if (p == nullptr)
        return false;
    if (plugins.contains (p.get()))
        return false;
    if (plugins.size() >= maxPlugins)
        return false;
    // The move comes after every refusal above, so a plugin that a full list turns away stays in
    // its old list.
    if (auto* old = p->getOwnerList())
        old->removePlugin (*p);

    if (index < 0 || index >= plugins.size())
        plugins.add (p);
    else
        plugins.insert (index, p);
    p->setOwnerList (this);

    if (ownerTrack != nullptr)
        ownerTrack->changed();
    else
        edit.markPlanDirty (false);
    return true;
}

bool PluginList::removePlugin (Plugin& p)
{
    const int i = plugins.indexOf (&p);
    if (i < 0)
        return false;
    Plugin::Ptr keep (&p);   // the render plan keeps its own reference until it is freed
    plugins.remove (i);
    p.setOwnerList (nullptr);
    if (ownerTrack != nullptr)
        ownerTrack->changed();
    else
        edit.markPlanDirty (false);
    return true;
}

void PluginList::clear()
{
    while (plugins.size() > 0)
        removePlugin (*plugins.getLast());
}

//==============================================================================
Modifier* ModifierList::insertModifier (Modifier::Ptr m, int index, void*)
{
    if (m == nullptr)
        return nullptr;
    if (index < 0 || index >= modifiers.size())
        modifiers.add (m);
    else
        modifiers.insert (index, m);
    track.changed();
    return m.get();
}

void ModifierList::removeModifier (Modifier& m)
{
    if (modifiers.contains (&m))
    {
        // Holds the modifier until the track has been marked, even if the list had the last
        // reference.
        Modifier::Ptr keep (&m);
        modifiers.removeObject (&m);
        track.changed();
    }
}

//==============================================================================
bool AudioTrack::GuideQueue::push (juce::uint8 a, juce::uint8 b, juce::uint8 c) noexcept
{
    while (writing.test_and_set (std::memory_order_acquire)) {}
    auto w = writePos.load (std::memory_order_relaxed);
    // One slot stays empty so that a full ring differs from an empty one: 255 messages fit. With w
    // = 255, next is 0, and the push fails while readPos is still 0.
    auto next = (w + 1) % capacity;
    bool ok = next != readPos.load (std::memory_order_acquire);
    if (ok)
    {
        items[(size_t) w] = { a, b, c };
        // The release store publishes the bytes written above; popAll's acquire load of writePos
        // pairs with it.
        writePos.store (next, std::memory_order_release);
    }
    writing.clear (std::memory_order_release);
    return ok;
}

AudioTrack::AudioTrack (Edit& e, int id)
    : edit (e), itemID (id),
      pluginList (e, this, e.engine.getEngineBehaviour().getEditLimits().maxPluginsOnTrack),
      modifierList (*this)
{
    name = "Track " + juce::String (id);
}

AudioTrack::~AudioTrack()
{
    // Emptied here while all members still exist: each removal calls changed(), which uses
    // planDirtyCounter, a member declared after pluginList and so destroyed before it.
    pluginList.clear();
}

void AudioTrack::setSolo (bool s) noexcept { soloed.store (s); }

VolumeAndPanPlugin* AudioTrack::getVolumePlugin() const { return pluginList.findFirstPluginOfType<VolumeAndPanPlugin>(); }
LevelMeterPlugin* AudioTrack::getLevelMeterPlugin() const { return pluginList.findFirstPluginOfType<LevelMeterPlugin>(); }

LevelMeasurer* AudioTrack::getLevelMeasurer() const
{
    auto* m = getLevelMeterPlugin();
    return m != nullptr ? &m->measurer : nullptr;
}

MidiClip* AudioTrack::insertMIDIClip (const juce::String& clipName, TimeRange t, void*)
{
    if (clips.size() >= edit.engine.getEngineBehaviour().getEditLimits().maxClipsInTrack)
        return nullptr;
    auto* c = new MidiClip (*this, clipName, ClipPosition { t, 0.0 });
    clips.add (c);
    changed();
    return c;
}

bool AudioTrack::addClip (Clip::Ptr c)
{
    // A clip is bound to the track it was built with, so one made for another track is refused, as
    // is a duplicate.
    if (c == nullptr || &c->getTrack() != this || clips.contains (c.get())
        || clips.size() >= edit.engine.getEngineBehaviour().getEditLimits().maxClipsInTrack)
        return false;
    clips.add (c);
    changed();
    return true;
}

bool AudioTrack::removeClip (Clip& c)
{
    if (! clips.contains (&c))
        return false;
    Clip::Ptr keep (&c);
    clips.removeObject (&c);
    changed();
    return true;
}

void AudioTrack::playGuideNote (int note, int velocity, bool stopOthersFirst)
{
    note = juce::jlimit (0, 127, note);
    // The note-offs are queued ahead of the new note-on, so repeating a sounding note ends it and
    // then starts it again.
    if (stopOthersFirst)
        turnOffGuideNotes();
    // Velocity is at least 1 because a MIDI note-on with velocity 0 counts as a note-off. The flag
    // is set only if the message was queued.
    if (guideQueue.push (0x90, (juce::uint8) note, (juce::uint8) juce::jlimit (1, 127, velocity)))
        guideSounding[(size_t) note] = true;
    edit.wakeDevice();
}

void AudioTrack::turnOffGuideNotes()
{
    // A note whose note-off finds the ring full keeps its flag, so the next call tries again.
    for (int n = 0; n < 128; ++n)
        if (guideSounding[(size_t) n] && guideQueue.push (0x80, (juce::uint8) n, 0))
            guideSounding[(size_t) n] = false;
    edit.wakeDevice();
}

void AudioTrack::setInputSource (std::shared_ptr<TrackInputSource> s)
{
    inputSource = std::move (s);
    changed();
}

void AudioTrack::changed()
{
    planDirtyCounter.fetch_add (1);
    edit.markPlanDirty (false);
}

} // namespace engine
