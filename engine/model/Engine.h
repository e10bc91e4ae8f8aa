#pragma once
// The engine: behaviour, plugin registry, known plug-in list and device manager.

#include "Plugin.h"

#include "AudioDevices.h"

// juce_audio_processors (and with it the GUI modules) is included only where
// the known plug-ins or the formats are used.
namespace juce
{
class KnownPluginList;
class AudioPluginFormatManager;
}

namespace engine
{
class EditPlayback;
class StretchService;
class TempoSequence;
struct EngineLive;

struct EditLimits
{
    int maxNumTracks = 400;
    int maxClipsInTrack = 1500;
    int maxPluginsOnClip = 5;
    int maxPluginsOnTrack = 16;
    int maxNumMasterPlugins = 16;
};

/** Engine behaviour: subclass to override. */
class EngineBehaviour
{
public:
    virtual ~EngineBehaviour() = default;
    /** Audio worker threads for rendering tracks (default: VESKDAW_AUDIO_THREADS, else 1). */
    virtual int getNumberOfCPUsToUseForAudio();
    virtual juce::File getDefaultFolderForAudioRecordings();
    virtual EditLimits getEditLimits() { return {}; }
    /** Sample rate and block size for offline renders and the null device. */
    virtual double getDefaultSampleRate() { return 44100.0; }
    virtual int getDefaultBlockSize() { return 512; }
    /** Where stretched clips' renders are cached (StretchService.h); an empty
        File keeps no cache. Default: $XDG_CACHE_HOME (or ~/.cache) / engine name / stretch. */
    virtual juce::File getStretchCacheFolder (const juce::String& engineName);
};

/** Reads VESKDAW_AUDIO_THREADS: unset gives `fallback`; set, a number <= 0 (or
    text that is no number) gives 1, otherwise min(value, CPU count). */
int audioThreadsFromEnvironment (int fallback);

//==============================================================================
class PluginManager
{
public:
    PluginManager();
    ~PluginManager();

    PluginTypeRegistry& getRegistry() noexcept { return registry; }
    template <typename T> void createBuiltInType() { registry.createBuiltInType<T>(); }

private:
    std::unique_ptr<juce::KnownPluginList> knownPlugins;
    std::unique_ptr<juce::AudioPluginFormatManager> formats;

public:
    /** The hosted plug-ins scanned so far and the formats that host them
        (complete types from juce_audio_processors). */
    juce::KnownPluginList& knownPluginList;
    juce::AudioPluginFormatManager& pluginFormatManager;

    PluginManager (const PluginManager&) = delete;
    PluginManager& operator= (const PluginManager&) = delete;

private:
    PluginTypeRegistry registry;
};

//==============================================================================
/** Told of every stretch of timeline an edit's playback has rendered (audio
    thread): MIDI clock and other followers of the transport. */
struct PlaybackFollower
{
    struct Segment
    {
        juce::int64 startSample = 0;   // timeline sample of the segment's start
        int numSamples = 0;
        int offsetInBlock = 0;         // where the segment starts in the device block
        double sampleRate = 44100.0;
        bool isPlaying = false, isRendering = false, contiguous = true;
        const TempoSequence* tempo = nullptr;
        const void* playback = nullptr;   // which edit's playback rendered it
    };
    virtual ~PlaybackFollower() = default;
    virtual void segmentRendered (const Segment&) noexcept = 0;
};

//==============================================================================
/** Wraps juce::AudioDeviceManager. When no output device can be opened (no sound
    card, CI) a null device renders in real time on a thread of its own, so
    playback runs the same way. Callbacks of the attached edits are invoked on
    the device thread. */
class DeviceManager : private juce::AudioIODeviceCallback
{
public:
    DeviceManager();
    ~DeviceManager() override;

    /** Opens the default device (or the null device); `allowRealDevice` false
        always uses the null device. */
    void initialise (bool allowRealDevice = true);
    void closeDevices();
    /** True once initialise has run (attaching an edit's playback initialises on demand). */
    bool isInitialised() const noexcept { return initialised; }

    juce::AudioDeviceManager deviceManager;

    /** Format of the null device (a real device reports its own). */
    void setPreferredFormat (double rate, int block) noexcept { setFormat (rate, block); }
    /** Tells its listeners (on the message thread) when the rate or block size changed. */
    juce::ChangeBroadcaster formatChanges;

    bool isUsingNullDevice() const noexcept { return nullDeviceRunning.load(); }
    /** Any thread: something may sound now (a transport move or seek, a new
        plan, a guide note, live input, a launched clip, a changed control).
        While every playback on it rests the null device sleeps until this is
        called (or a backstop passes); then it renders at once. Never waits on
        the device: the audio thread may call it (it does nothing there). */
    void wake() noexcept
    {
        wakeRequested.store (true);
        if (nullSleeping.load())
            nullWake.signal();
    }
    /** How long the resting null device sleeps when nothing wakes it, in ms
        (a wake that was missed is heard this late at the latest). */
    void setNullDeviceBackstop (int ms) noexcept { nullBackstopMs.store (juce::jmax (1, ms)); }
    static constexpr int defaultNullDeviceBackstopMs = 1000;
    /** Blocks rendered so far by the device (tests and benchmarks). */
    juce::uint64 getNumBlocksRendered() const noexcept { return callbackCount.load (std::memory_order_relaxed); }
    double getSampleRate() const noexcept { return sampleRate.load(); }
private:
    void setFormat (double rate, int block) noexcept
    {
        const bool changed = sampleRate.exchange (rate) != rate;
        if (blockSize.exchange (block) != block || changed)
            formatChanges.sendChangeMessage();
    }
public:
    int getBlockSize() const noexcept { return blockSize.load(); }

    /** Message thread readers. */
    int getXRunCount() const;
    double getCpuUsage() const;   // 0..1

    /** Attach/detach an edit's playback (message thread). Detach waits until the
        device thread has left the playback. */
    bool addContext (EditPlayback*);
    void removeContext (EditPlayback*);

    /** Renders one device block for all attached contexts (the device thread;
        the null device and tests call it). */
    void renderBlock (float* const* outputs, int numChannels, int numSamples);

    /** Follows every edit's rendered timeline (set by the MIDI devices). */
    std::atomic<PlaybackFollower*> playbackFollower { nullptr };
    /** Waits until no device callback is running (message thread). */
    void waitForCallbacks() const;
    /** Renders on the juce device that is now open, leaving the null device
        (the output watchdog calls it after reopening an output). */
    void useOpenedDevice();

    /** Input captures that receive the device's inputs at the start of each
        device block, before the block is rendered, so that input recorded in
        a block is stamped with that block's position (message thread; removal
        waits until the device thread has left the capture). */
    bool addInputCapture (juce::AudioIODeviceCallback*);
    void removeInputCapture (juce::AudioIODeviceCallback*);

private:
    static constexpr int maxContexts = 8;
    static constexpr int maxInputCaptures = 32;
    std::array<std::atomic<juce::AudioIODeviceCallback*>, maxInputCaptures> inputCaptures {};
    std::array<std::atomic<EditPlayback*>, maxContexts> contexts {};
    std::atomic<int> callbackDepth { 0 };
    std::atomic<juce::uint64> callbackCount { 0 };
    std::atomic<double> sampleRate { 44100.0 };
    std::atomic<int> blockSize { 512 };
    std::atomic<bool> nullDeviceRunning { false };
    std::atomic<double> nullCpu { 0.0 };
    std::atomic<int> nullXruns { 0 };
    std::atomic<bool> wakeRequested { false }, nullSleeping { false };
    std::atomic<int> nullBackstopMs { defaultNullDeviceBackstopMs };
    juce::WaitableEvent nullWake;
    class NullDeviceThread;
    std::unique_ptr<NullDeviceThread> nullThread;
    bool callbackAdded = false, initialised = false;

    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const*, int, int,
                                           const juce::AudioIODeviceCallbackContext&) override;
    void audioDeviceAboutToStart (juce::AudioIODevice*) override;
    void audioDeviceStopped() override;
};

//==============================================================================
class Engine
{
public:
    Engine (const juce::String& name, std::unique_ptr<EngineBehaviour> behaviour = nullptr,
            void* uiBehaviour = nullptr);
    ~Engine();

    const juce::String name;
    EngineBehaviour& getEngineBehaviour() noexcept { return *behaviour; }
    PluginManager& getPluginManager() noexcept { return pluginManager; }
    DeviceManager& getDeviceManager() noexcept { return deviceManager; }

    /** Worker threads shared by the edits' render plans (count from the behaviour). */
    class WorkerPool;
    WorkerPool& getWorkerPool() noexcept { return *workers; }
    int getNumAudioWorkers() const noexcept;

    int getNumLiveEdits() const noexcept { return liveEdits.load(); }
    std::atomic<int> liveEdits { 0 };

    /** MIDI devices and other parts made on first use (MidiDevices.h). */
    EngineLive& getLive();

    /** Cache renders and stretcher priming of stretched wave clips. */
    StretchService& getStretchService() noexcept { return *stretch; }

private:
    std::unique_ptr<EngineBehaviour> behaviour;
    PluginManager pluginManager;
    DeviceManager deviceManager;
    std::unique_ptr<WorkerPool> workers;
    std::unique_ptr<EngineLive, void (*) (EngineLive*)> live { nullptr, nullptr };
    std::unique_ptr<StretchService> stretch;
};

//==============================================================================
/** Real-time watch: when set, called by every engine thread as it enters (true)
    and leaves (false) audio work. Tests use it to arm an allocation trap. */
using RealtimeWatchFn = void (*) (bool entering);
void setRealtimeWatch (RealtimeWatchFn) noexcept;

/** Marks a stretch of audio work: calls the watch set at entry with true, and
    the same watch with false on leaving, even when the watch was changed in
    between (so a thread is never left marked). */
class RealtimeWatchScope
{
public:
    RealtimeWatchScope() noexcept;
    ~RealtimeWatchScope();
    RealtimeWatchScope (const RealtimeWatchScope&) = delete;
    RealtimeWatchScope& operator= (const RealtimeWatchScope&) = delete;

private:
    RealtimeWatchFn fn;
};

} // namespace engine
