#pragma once
// The clip launcher: scenes, one clip slot per scene on every track, launch
// quantisation, and the per-track player that runs on the audio thread.
//
// A slot holds a MIDI or wave clip placed at time 0; launched, it loops over
// its length (the clip's end) from the launch point on, one slot per track at
// a time. Starts and stops happen at the next launch point of the edit's
// quantisation (the next bar by default), to the sample. After its
// follow-action duration (one pass by default) a clip takes one of its follow
// actions, chosen at run time by weight with the launcher's random generator
// (seedable so that tests are repeatable).

#include "engine/model/Clip.h"
#include "LauncherTypes.h"

#include <memory>
#include <vector>

namespace engine
{
class Edit;
class AudioTrack;
class WaveClip;
class TempoSequence;
struct TrackInputBlock;

//==============================================================================
/** Launch quantisation types; the number is the value callers store. */
enum class LaunchQType
{
    none = 0,
    eightBars = 1,
    fourBars = 2,
    twoBars = 3,
    bar = 4,
    half = 5,
    quarter = 6,
    eighth = 7,
    sixteenth = 8
};

/** Bars per launch step (0 for none): eightBars 8 ... bar 1, half 0.5, quarter
    0.25, eighth 0.125, sixteenth 0.0625. */
double launchQTypeToBarFraction (LaunchQType) noexcept;
LaunchQType launchQTypeFromInt (int) noexcept;   // out of range: bar

class LaunchQuantisation
{
public:
    void setType (LaunchQType t) noexcept { type.store ((int) t); }
    LaunchQType getType() const noexcept { return (LaunchQType) type.load(); }
    double getBarFraction() const noexcept { return launchQTypeToBarFraction (getType()); }

    /** The first launch point at or after `seconds` (the same time when it is
        within a microsecond past a launch point); `seconds` itself for none. */
    static double nextLaunchTime (const TempoSequence&, double seconds, double barFraction) noexcept;

private:
    std::atomic<int> type { (int) LaunchQType::bar };
};

//==============================================================================
class Scene
{
public:
    juce::String getName() const { return name; }
    void setName (const juce::String& n) { name = n; }

private:
    juce::String name;
};

/** The edit's scenes. Every track has one clip slot per scene. */
class SceneList
{
public:
    explicit SceneList (Edit& e) : edit (e) {}
    int getNumScenes() const noexcept { return (int) scenes.size(); }
    /** Adds scenes (and the tracks' slots) until there are n; never removes. */
    void ensureNumberOfScenes (int n);
    Scene* getScene (int i) const noexcept;
    std::vector<Scene*> getScenes() const;
    /** Starts slot `index` of every track (a track with an empty slot there stops). */
    void launchScene (int index);

private:
    Edit& edit;
    std::vector<std::unique_ptr<Scene>> scenes;
};

//==============================================================================
class ClipSlotList;

/** A slot of the clip launcher. Clips put into a slot are not on the track's
    timeline; they play only when launched. */
class ClipSlot
{
public:
    ClipSlot (AudioTrack& t, int i) : track (t), index (i) {}

    AudioTrack& getTrack() const noexcept { return track; }
    int getIndex() const noexcept { return index; }

    Clip* getClip() const noexcept { return clip.get(); }
    /** Puts a clip made for this slot's track into the slot (null empties it). */
    void setClip (Clip::Ptr);
    /** A MIDI clip over [start, end) seconds (the slot plays it from time 0). */
    MidiClip* insertMIDIClip (const juce::String& name, TimeRange);
    /** A wave clip playing `file` at a place (the slot plays it from time 0). */
    WaveClip* insertWaveClip (const juce::String& name, const juce::File&, ClipPosition);
    void clear() { setClip (nullptr); }

    /** The launch handle of the slot's clip (null when empty). */
    LaunchHandle* getLaunchHandle() const noexcept;

private:
    AudioTrack& track;
    int index;
    Clip::Ptr clip;
};

class ClipSlotList
{
public:
    explicit ClipSlotList (AudioTrack& t) : track (t) {}
    /** The slots, one per scene of the edit. */
    std::vector<ClipSlot*> getClipSlots();
    ClipSlot* getSlot (int i);
    int size();
    void ensureNumberOfSlots (int n);

private:
    AudioTrack& track;
    std::vector<std::unique_ptr<ClipSlot>> slots;
};

//==============================================================================
/** The edit-wide launcher settings. */
class ClipLauncher
{
public:
    explicit ClipLauncher (Edit& e) : scenes (e) {}
    SceneList scenes;
    LaunchQuantisation quantisation;

    /** Seeds the follow-action choices of every track (takes effect at the next block). */
    void setRandomSeed (juce::uint64 seed) noexcept { seedValue.store (seed); seedGeneration.fetch_add (1); }
    juce::uint64 getRandomSeed() const noexcept { return seedValue.load(); }
    std::atomic<juce::uint64> seedValue { 0x5eed5eedULL };
    std::atomic<juce::uint32> seedGeneration { 1 };
};

//==============================================================================
/** The audio-thread player of one track's slots (lives in the track's feed). */
class LauncherPlayer
{
public:
    LauncherPlayer();
    ~LauncherPlayer();

    /** Message thread: compiles the track's slots for playback (called when the
        track's part of the render plan is recompiled). */
    void compile (AudioTrack&, double sampleRate, int maxBlock);
    /** Message thread: frees compiled forms the audio thread has let go of. */
    void collectGarbage();

    /** Audio thread: adds the launched clip's MIDI and audio to the block. */
    void process (const TrackInputBlock&) noexcept;
    /** Audio thread: no clip playing, no note sounding, no request waiting. */
    bool isAtRest() noexcept;

    struct Compiled;

private:
    RealtimeExchange<Compiled> compiled;
    juce::uint64 nextSerial = 1;

    struct AudioState;
    std::unique_ptr<AudioState> state;   // touched by the audio thread only
};

} // namespace engine
