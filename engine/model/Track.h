#pragma once
// Tracks: name, mute, solo, plugin list (volume-and-pan and level meter by
// default), modifiers, clips, guide notes and an input hook.

#include "Clip.h"
#include "Plugin.h"

#include <array>

namespace engine
{
class Edit;
class VolumeAndPanPlugin;
class LevelMeterPlugin;
class LevelMeasurer;
class WaveClip;
class ClipSlotList;

//==============================================================================
/** An ordered list of plugins (a track's, or the edit's master list). */
class PluginList
{
public:
    PluginList (Edit&, AudioTrack* ownerTrack, int maxPlugins);
    ~PluginList();

    /** Inserts a plugin: a position inside the list puts it before the plugin
        at that position, a position at or past the end (or negative) appends
        it, a null plugin inserts nothing. A plugin already in another list is
        moved. Returns false when nothing was inserted (null, or the list is
        at its limit). */
    bool insertPlugin (Plugin::Ptr, int index, void* selectionManager = nullptr);
    bool removePlugin (Plugin&);
    void clear();

    int size() const noexcept { return plugins.size(); }
    Plugin* operator[] (int i) const noexcept { return plugins[i].get(); }
    Plugin* getPlugin (int i) const noexcept { return plugins[i].get(); }
    int indexOf (const Plugin* p) const noexcept { return plugins.indexOf (const_cast<Plugin*> (p)); }
    bool contains (const Plugin* p) const noexcept { return indexOf (p) >= 0; }
    const Plugin::Array& getPlugins() const noexcept { return plugins; }
    Plugin* const* begin() const noexcept { return plugins.begin(); }
    Plugin* const* end() const noexcept { return plugins.end(); }

    template <typename T> T* findFirstPluginOfType() const
    {
        for (auto* p : plugins)
            if (auto* t = dynamic_cast<T*> (p))
                return t;
        return nullptr;
    }

    AudioTrack* getOwnerTrack() const noexcept { return ownerTrack; }
    int getMaxPlugins() const noexcept { return maxPlugins; }

private:
    Edit& edit;
    AudioTrack* ownerTrack;
    int maxPlugins;
    Plugin::Array plugins;
};

//==============================================================================
/** A track's modulation sources. */
class ModifierList
{
public:
    explicit ModifierList (AudioTrack& t) : track (t) {}
    /** Inserts at index (negative or past the end appends). Returns the modifier. */
    Modifier* insertModifier (Modifier::Ptr, int index = -1, void* selectionManager = nullptr);
    void removeModifier (Modifier&);
    int size() const noexcept { return modifiers.size(); }
    Modifier* operator[] (int i) const noexcept { return modifiers[i].get(); }
    const juce::ReferenceCountedArray<Modifier>& getModifiers() const noexcept { return modifiers; }

private:
    AudioTrack& track;
    juce::ReferenceCountedArray<Modifier> modifiers;
};

//==============================================================================
/** Block context for a track input source (audio thread). */
struct TrackInputBlock
{
    ClipBlock block;
    juce::AudioBuffer<float>* audio = nullptr;   // the track's buffer, 2 channels
    int startInBuffer = 0;
    MidiEventCollector* midi = nullptr;          // offsets relative to the block start
};

/** Input hook: live audio/MIDI inputs, recording taps, clip launcher players.
    process runs on the audio thread before the track's plugins; it may add
    audio and MIDI. afterTrack runs after the plugins with the track's output. */
class TrackInputSource
{
public:
    virtual ~TrackInputSource() = default;
    virtual void prepare (double /*sampleRate*/, int /*maxBlockSize*/) {}
    virtual void process (const TrackInputBlock&) = 0;
    virtual void afterTrack (const TrackInputBlock&) {}
    /** False when afterTrack does nothing: an offline render may then run the
        track's source (process and the first slot) apart from the rest of
        its chain. */
    virtual bool needsAfterTrack() const noexcept { return true; }
    /** Audio thread, while the transport is stopped: true when process would
        add nothing (no live input waiting, no launched clip sounding). */
    virtual bool isAtRest() noexcept { return false; }
};

//==============================================================================
/** An audio track. Message thread, except the atomics read by the audio thread. */
class AudioTrack
{
public:
    AudioTrack (Edit&, int trackID);
    ~AudioTrack();

    Edit& edit;
    const int itemID;   // unique within the edit

    juce::String getName() const { return name; }
    void setName (const juce::String& n) { name = n; }

    void setMute (bool m) noexcept { muted.store (m); }
    bool isMuted (bool /*includeParents*/ = false) const noexcept { return muted.load(); }
    void setSolo (bool s) noexcept;
    bool isSolo (bool /*includeParents*/ = false) const noexcept { return soloed.load(); }

    PluginList pluginList;
    PluginList& getPluginList() noexcept { return pluginList; }
    /** The first volume-and-pan / level meter plugin of the list, or null. */
    VolumeAndPanPlugin* getVolumePlugin() const;
    LevelMeterPlugin* getLevelMeterPlugin() const;
    /** The measurer of the level meter plugin, or null. */
    LevelMeasurer* getLevelMeasurer() const;

    ModifierList& getModifierList() noexcept { return modifierList; }

    // Clips ------------------------------------------------------------------
    /** Inserts a MIDI clip over [start, end) seconds; null at the clip limit. */
    MidiClip* insertMIDIClip (const juce::String& name, TimeRange, void* selectionManager = nullptr);
    MidiClip* insertMIDIClip (TimeRange t, void* sm = nullptr) { return insertMIDIClip ("MIDI", t, sm); }
    /** Inserts a wave clip playing a file (WaveClip.h; defined in WaveClip.cpp);
        null at the clip limit. */
    WaveClip* insertWaveClip (const juce::String& name, const juce::File&, ClipPosition,
                              bool deleteExistingClips = false);
    /** Inserts a clip made elsewhere (wave clips etc.); false at the clip limit. */
    bool addClip (Clip::Ptr);
    bool removeClip (Clip&);
    const juce::ReferenceCountedArray<Clip>& getClips() const noexcept { return clips; }
    int getNumClips() const noexcept { return clips.size(); }

    /** The clip launcher's slots of this track, one per scene (Launcher.h). */
    ClipSlotList& getClipSlotList();

    // Guide notes: sound through the instrument, also while stopped ---------------
    /** Plays a note now (any thread; lock-free). stopOthersFirst ends earlier guide notes. */
    void playGuideNote (int noteNumber, int velocity = 100, bool stopOthersFirst = true);
    void turnOffGuideNotes();

    // Input hook ---------------------------------------------------------------
    void setInputSource (std::shared_ptr<TrackInputSource>);
    std::shared_ptr<TrackInputSource> getInputSource() const { return inputSource; }

    /** Record arming (stored for the recording layer). */
    void setRecordArmed (bool a) noexcept { recordArmed.store (a); }
    bool isRecordArmed() const noexcept { return recordArmed.load(); }

    /** Marks the track's part of the render plan stale (message thread). */
    void changed();

    // Engine internals ---------------------------------------------------------
    /** Guide-note queue: single consumer (audio thread), producers serialised by
        a spin flag (message/UI threads only). */
    struct GuideQueue
    {
        static constexpr int capacity = 256;
        std::array<std::array<juce::uint8, 3>, capacity> items {};
        std::atomic<int> writePos { 0 }, readPos { 0 };
        std::atomic_flag writing = ATOMIC_FLAG_INIT;
        bool push (juce::uint8 a, juce::uint8 b, juce::uint8 c) noexcept;
        bool isEmpty() const noexcept { return readPos.load (std::memory_order_relaxed) == writePos.load (std::memory_order_acquire); }
        template <typename Fn> void popAll (Fn&& fn) noexcept
        {
            auto r = readPos.load (std::memory_order_relaxed);
            auto w = writePos.load (std::memory_order_acquire);
            while (r != w) { auto& m = items[(size_t) r]; fn (m[0], m[1], m[2]); r = (r + 1) % capacity; }
            readPos.store (r, std::memory_order_release);
        }
    };
    GuideQueue guideQueue;
    std::atomic<juce::uint32> planDirtyCounter { 1 };

private:
    juce::String name;
    std::atomic<bool> muted { false }, soloed { false }, recordArmed { false };
    ModifierList modifierList;
    juce::ReferenceCountedArray<Clip> clips;
    std::shared_ptr<TrackInputSource> inputSource;
    std::array<bool, 128> guideSounding {};

    JUCE_DECLARE_NON_COPYABLE (AudioTrack)
};

using Track = AudioTrack;

} // namespace engine
