#include "Engine.h"
#include "NullDeviceClock.h"
#include "engine/processors/BuiltinPlugins.h"
#include "engine/playback/RenderPlan.h"
#include "engine/playback/WorkerPool.h"
#include "StretchService.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <mutex>
#include <thread>

namespace engine
{
//==============================================================================
PluginManager::PluginManager()
    : knownPlugins (std::make_unique<juce::KnownPluginList>()),
      formats (std::make_unique<juce::AudioPluginFormatManager>()),
      knownPluginList (*knownPlugins),
      pluginFormatManager (*formats)
{
}

PluginManager::~PluginManager() = default;

//==============================================================================
namespace
{
std::atomic<RealtimeWatchFn> watchFn { nullptr };
}

void setRealtimeWatch (RealtimeWatchFn f) noexcept { watchFn.store (f); }

RealtimeWatchScope::RealtimeWatchScope() noexcept : fn (watchFn.load (std::memory_order_relaxed))
{
    if (fn != nullptr)
        fn (true);
}

RealtimeWatchScope::~RealtimeWatchScope()
{
    if (fn != nullptr)
        fn (false);
}

//==============================================================================
int audioThreadsFromEnvironment (int fallback)
{
    const int cpus = juce::jmax (1, juce::SystemStats::getNumCpus());
    auto* v = std::getenv ("VESKDAW_AUDIO_THREADS");
    if (v == nullptr)
        return juce::jlimit (1, cpus, fallback);
    const int n = juce::String (v).trim().getIntValue();
    if (n <= 0)
        return 1;
    return juce::jmin (cpus, n);
}

int EngineBehaviour::getNumberOfCPUsToUseForAudio() { return audioThreadsFromEnvironment (1); }

juce::File EngineBehaviour::getDefaultFolderForAudioRecordings()
{
    auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("engine-recordings");
    f.createDirectory();
    return f;
}

juce::File EngineBehaviour::getStretchCacheFolder (const juce::String& engineName)
{
    return defaultStretchCacheFolder (engineName);
}

//==============================================================================
namespace
{
struct RealClock final : NullDeviceClock
{
    double nowMs() override { return juce::Time::getMillisecondCounterHiRes(); }
    void sleepMs (int ms) override { juce::Thread::sleep (ms); }
    void waitForWake (juce::WaitableEvent& wake, int backstopMs) override { wake.wait ((double) backstopMs); }
};

std::mutex clockLock;
std::shared_ptr<NullDeviceClock> clockForNewDevices;

std::shared_ptr<NullDeviceClock> nullDeviceClock()
{
    const std::lock_guard<std::mutex> hold (clockLock);
    return clockForNewDevices != nullptr ? clockForNewDevices : std::make_shared<RealClock>();
}
} // namespace

void setNullDeviceClock (std::shared_ptr<NullDeviceClock> c)
{
    const std::lock_guard<std::mutex> hold (clockLock);
    clockForNewDevices = std::move (c);
}

// The null device renders a block, then sleeps until the next is due; a
// block that ends more than a block late is an xrun. While every playback on
// it rests it sleeps until woken, and the blocks are due from the wake on.
// A block in which every playback rested is never counted late: it only kept
// the time (its output is the silence it is bound to be), and a device that
// woke late from its rest (a busy machine) has missed nothing anyone hears.
class DeviceManager::NullDeviceThread : public juce::Thread
{
public:
    explicit NullDeviceThread (DeviceManager& d)
        : juce::Thread ("null device"), dm (d), clock (nullDeviceClock())
    {
    }

    // Every playback on the device rested in its last block (or none is on it).
    bool everyPlaybackRested() noexcept
    {
        dm.callbackDepth.fetch_add (1);   // a playback being removed waits for this
        bool resting = true;
        for (auto& c : dm.contexts)
            if (auto* p = c.load())
                resting = resting && p->restedLastBlock();
        dm.callbackDepth.fetch_sub (1);
        return resting;
    }

    // Sleeps until DeviceManager::wake (or the backstop). A wake that came
    // since the last block started keeps it awake: wake() sets the request
    // before it looks whether the thread sleeps, and the thread says it
    // sleeps before it looks at the request, so one of them sees the other.
    void sleepUntilWoken() noexcept
    {
        dm.nullWake.reset();
        dm.nullSleeping.store (true);
        if (! dm.wakeRequested.load() && ! threadShouldExit())
            clock->waitForWake (dm.nullWake, dm.nullBackstopMs.load());
        dm.nullSleeping.store (false);
    }

    void run() override
    {
        const int block = dm.blockSize.load();
        const double rate = dm.sampleRate.load();
        juce::AudioBuffer<float> buffer (2, block);
        const double blockMs = 1000.0 * block / rate;
        double next = clock->nowMs();
        double cpu = 0.0;

        while (! threadShouldExit())
        {
            dm.wakeRequested.store (false);   // what woke it is seen by this block
            const double t0 = clock->nowMs();
            dm.renderBlock (buffer.getArrayOfWritePointers(), 2, block);
            const double t1 = clock->nowMs();
            cpu = 0.9 * cpu + 0.1 * ((t1 - t0) / blockMs);
            dm.nullCpu.store (cpu);

            // with nothing that can sound the device sleeps until something can
            const bool rested = everyPlaybackRested();
            next += blockMs;
            const double now = clock->nowMs();
            if (now > next + blockMs)
            {
                if (! rested)
                    dm.nullXruns.fetch_add (1);   // missed a deadline
                next = now;
            }
            if (rested)
            {
                sleepUntilWoken();
                next = clock->nowMs();
                continue;
            }
            const double wait = next - now;
            if (wait > 0.5)
                clock->sleepMs ((int) wait);
        }
    }

    DeviceManager& dm;
    std::shared_ptr<NullDeviceClock> clock;
};

DeviceManager::DeviceManager() = default;

DeviceManager::~DeviceManager()
{
    closeDevices();
}

void DeviceManager::initialise (bool allowRealDevice)
{
    closeDevices();
    initialised = true;
    if (allowRealDevice)
    {
        auto err = deviceManager.initialiseWithDefaultDevices (0, 2);
        if (err.isEmpty() && deviceManager.getCurrentAudioDevice() != nullptr)
        {
            deviceManager.addAudioCallback (this);
            callbackAdded = true;
            return;
        }
    }
    nullThread = std::make_unique<NullDeviceThread> (*this);
    nullDeviceRunning.store (true);
    nullThread->startThread (juce::Thread::Priority::high);
}

void DeviceManager::closeDevices()
{
    if (nullThread != nullptr)
    {
        nullThread->signalThreadShouldExit();
        wake();
        nullThread->stopThread (2000);
        nullThread.reset();
        nullDeviceRunning.store (false);
    }
    if (callbackAdded)
    {
        deviceManager.removeAudioCallback (this);
        callbackAdded = false;
    }
    deviceManager.closeAudioDevice();
}

void DeviceManager::useOpenedDevice()
{
    if (deviceManager.getCurrentAudioDevice() == nullptr)
        return;
    if (nullThread != nullptr)
    {
        nullThread->signalThreadShouldExit();
        wake();
        nullThread->stopThread (2000);
        nullThread.reset();
        nullDeviceRunning.store (false);
    }
    if (! callbackAdded)
    {
        deviceManager.addAudioCallback (this);
        callbackAdded = true;
    }
    initialised = true;
}

int DeviceManager::getXRunCount() const
{
    if (nullDeviceRunning.load())
        return nullXruns.load();
    if (auto* d = deviceManager.getCurrentAudioDevice())
        return juce::jmax (0, d->getXRunCount());
    return 0;
}

double DeviceManager::getCpuUsage() const
{
    if (nullDeviceRunning.load())
        return nullCpu.load();
    return deviceManager.getCpuUsage();
}

bool DeviceManager::addContext (EditPlayback* p)
{
    for (auto& c : contexts)
        if (c.load() == p)
            return true;
    for (auto& c : contexts)
    {
        EditPlayback* expected = nullptr;
        if (c.compare_exchange_strong (expected, p))
        {
            wake();
            return true;
        }
    }
    return false;
}

void DeviceManager::removeContext (EditPlayback* p)
{
    bool found = false;
    for (auto& c : contexts)
    {
        EditPlayback* expected = p;
        found = c.compare_exchange_strong (expected, nullptr) || found;
    }
    if (! found)
        return;
    // wait until a callback that may have loaded the pointer has finished
    while (callbackDepth.load() != 0)
        std::this_thread::yield();
}

void DeviceManager::renderBlock (float* const* outputs, int numChannels, int numSamples)
{
    const RealtimeWatchScope watching;
    callbackDepth.fetch_add (1);
    for (int ch = 0; ch < numChannels; ++ch)
        if (outputs[ch] != nullptr)
            juce::FloatVectorOperations::clear (outputs[ch], numSamples);
    for (auto& c : contexts)
        if (auto* p = c.load())
            p->process (outputs, numChannels, numSamples);
    callbackDepth.fetch_sub (1);
    callbackCount.fetch_add (1, std::memory_order_relaxed);
}

void DeviceManager::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                                      int numOutputs, int numSamples,
                                                      const juce::AudioIODeviceCallbackContext& context)
{
    callbackDepth.fetch_add (1);
    for (auto& c : inputCaptures)
        if (auto* capture = c.load())
            capture->audioDeviceIOCallbackWithContext (inputs, numInputs, nullptr, 0, numSamples, context);
    callbackDepth.fetch_sub (1);
    renderBlock (outputs, numOutputs, numSamples);
}

bool DeviceManager::addInputCapture (juce::AudioIODeviceCallback* c)
{
    for (auto& slot : inputCaptures)
        if (slot.load() == c)
            return true;
    for (auto& slot : inputCaptures)
    {
        juce::AudioIODeviceCallback* expected = nullptr;
        if (slot.compare_exchange_strong (expected, c))
            return true;
    }
    return false;
}

void DeviceManager::removeInputCapture (juce::AudioIODeviceCallback* c)
{
    bool found = false;
    for (auto& slot : inputCaptures)
    {
        juce::AudioIODeviceCallback* expected = c;
        found = slot.compare_exchange_strong (expected, nullptr) || found;
    }
    if (! found)
        return;
    while (callbackDepth.load() != 0)
        std::this_thread::yield();
}

void DeviceManager::audioDeviceAboutToStart (juce::AudioIODevice* d)
{
    setFormat (d->getCurrentSampleRate(), d->getCurrentBufferSizeSamples());
}

void DeviceManager::audioDeviceStopped() {}

//==============================================================================
Engine::Engine (const juce::String& n, std::unique_ptr<EngineBehaviour> b, void*)
    : name (n), behaviour (b != nullptr ? std::move (b) : std::make_unique<EngineBehaviour>())
{
    registerBuiltInPlugins (pluginManager.getRegistry());
    deviceManager.setPreferredFormat (behaviour->getDefaultSampleRate(), behaviour->getDefaultBlockSize());
    workers = std::make_unique<WorkerPool> (juce::jmax (1, behaviour->getNumberOfCPUsToUseForAudio()));
    stretch = std::make_unique<StretchService> (behaviour->getStretchCacheFolder (name));
}

Engine::~Engine()
{
    jassert (liveEdits.load() == 0);   // every Edit must be destroyed before its Engine
    deviceManager.closeDevices();
    stretch.reset();
    workers.reset();
}

int Engine::getNumAudioWorkers() const noexcept { return workers->getNumThreads(); }

} // namespace engine
