#pragma once
// Helpers of the launcher, MIDI, recording and device tests.

#include "engine/processors/BuiltinPlugins.h"
#include "engine/model/Edit.h"
#include "engine/model/Engine.h"
#include "engine/playback/RenderPlan.h"

#include <cmath>
#include <map>
#include <set>
#include <vector>

namespace engine::livetest
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

class FixedBehaviour : public EngineBehaviour
{
public:
    explicit FixedBehaviour (juce::File recordings = {}) : folder (recordings) {}
    int getNumberOfCPUsToUseForAudio() override { return 1; }
    double getDefaultSampleRate() override { return rate; }
    int getDefaultBlockSize() override { return blockSize; }
    juce::File getDefaultFolderForAudioRecordings() override
    {
        return folder == juce::File() ? EngineBehaviour::getDefaultFolderForAudioRecordings() : folder;
    }
    juce::File folder;
};

/** Logs every MIDI event it receives with its edit sample. */
class MidiLogPlugin : public Plugin
{
public:
    static inline const char* xmlTypeName = "testMidiLog";
    explicit MidiLogPlugin (PluginCreationInfo i) : Plugin (i) {}
    juce::String getName() const override { return "MidiLog"; }
    juce::String getPluginType() override { return xmlTypeName; }
    void initialise (const PluginInitialisationInfo& info) override { sampleRate = info.sampleRate; }
    void deinitialise() override {}
    bool takesMidiInput() override { return true; }
    bool isSynth() override { return true; }
    void applyToBuffer (const PluginRenderContext& c) override
    {
        const auto blockStart = (juce::int64) std::llround (c.editTime.start * sampleRate);
        for (auto& e : c.bufferForMidiMessages)
            events.push_back ({ blockStart + e.sampleOffset, e.message });
    }

    struct Logged { juce::int64 sample; juce::MidiMessage message; };
    std::vector<Logged> events;
    double sampleRate = rate;

    std::vector<Logged> noteOns() const
    {
        std::vector<Logged> r;
        for (auto& e : events)
            if (e.message.isNoteOn())
                r.push_back (e);
        return r;
    }
    std::vector<Logged> noteOffs() const
    {
        std::vector<Logged> r;
        for (auto& e : events)
            if (e.message.isNoteOff())
                r.push_back (e);
        return r;
    }
};

/** An engine with the test behaviour and the MIDI log plugin registered. */
struct LiveFixture
{
    explicit LiveFixture (juce::File recordings = {})
        : engine ("live-test", std::make_unique<FixedBehaviour> (recordings))
    {
        engine.getPluginManager().createBuiltInType<MidiLogPlugin>();
    }

    /** A new edit with n tracks, each with a MIDI log at the front. */
    std::unique_ptr<Edit> newEdit (int n, double bpm = 120.0)
    {
        auto e = std::make_unique<Edit> (engine);
        e->ensureNumberOfAudioTracks (n);
        e->tempoSequence.setBpm (0, bpm);
        for (auto* t : e->getTracks())
            t->getPluginList().insertPlugin (e->getPluginCache().createNewPlugin (MidiLogPlugin::xmlTypeName), 0);
        return e;
    }

    static MidiLogPlugin& logOf (AudioTrack& t) { return *t.getPluginList().findFirstPluginOfType<MidiLogPlugin>(); }

    /** The test renders in place of the device: an edit that something
        attached to the device (arming a recording does) is taken off it, or
        two threads would render it at once. */
    static void renderHere (Edit& e)
    {
        if (e.getTransport().isPlayContextActive())
            e.getTransport().freePlaybackContext();
    }

    /** Renders on this thread as the device would: numSamples in blocks. */
    static void run (Edit& e, juce::int64 numSamples, int block = blockSize)
    {
        renderHere (e);
        juce::AudioBuffer<float> out (2, block);
        while (numSamples > 0)
        {
            e.flushPlan();
            const int n = (int) juce::jmin ((juce::int64) block, numSamples);
            out.clear();
            e.getPlayback().process (out.getArrayOfWritePointers(), 2, n);
            numSamples -= n;
        }
    }

    /** Renders numSamples in blocks and returns the output. */
    static juce::AudioBuffer<float> runCollect (Edit& e, int numSamples, int block = blockSize)
    {
        renderHere (e);
        juce::AudioBuffer<float> all (2, numSamples), out (2, block);
        all.clear();
        for (int done = 0; done < numSamples;)
        {
            e.flushPlan();
            const int n = juce::jmin (block, numSamples - done);
            out.clear();
            e.getPlayback().process (out.getArrayOfWritePointers(), 2, n);
            for (int ch = 0; ch < 2; ++ch)
                all.copyFrom (ch, done, out, ch, 0, n);
            done += n;
        }
        return all;
    }

    /** Renders until the play position reaches `sample`. */
    static void runTo (Edit& e, juce::int64 sample, int block = blockSize)
    {
        const auto now = (juce::int64) std::llround (e.getTransport().getPosition() * rate);
        run (e, sample - now, block);
    }

    Engine engine;
};

} // namespace engine::livetest

#include <juce_audio_devices/juce_audio_devices.h>

namespace engine::livetest
{
//==============================================================================
/** An audio device that runs only when pumped, with a test signal on its inputs. */
class FakeAudioDevice : public juce::AudioIODevice
{
public:
    FakeAudioDevice (const juce::String& name, bool& deadFlag)
        : AudioIODevice (name, "Fake"), dead (deadFlag) {}
    ~FakeAudioDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return { "Out 1", "Out 2" }; }
    juce::StringArray getInputChannelNames() override { return { "In 1", "In 2" }; }
    juce::Array<double> getAvailableSampleRates() override { return { rate }; }
    juce::Array<int> getAvailableBufferSizes() override { return { blockSize }; }
    int getDefaultBufferSize() override { return blockSize; }
    juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double, int) override
    {
        if (dead)
            return "device is gone";
        activeIns = ins;
        activeOuts = outs;
        opened = true;
        return {};
    }
    void close() override { stop(); opened = false; }
    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback* cb) override
    {
        if (cb != nullptr && callback == nullptr)
        {
            callback = cb;
            cb->audioDeviceAboutToStart (this);
        }
    }
    void stop() override
    {
        if (auto* cb = std::exchange (callback, nullptr))
            cb->audioDeviceStopped();
    }
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return blockSize; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOuts; }
    juce::BigInteger getActiveInputChannels() const override { return activeIns; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    /** Runs one callback of n samples; input channel c carries (c + 1) * 0.1 + i * 1e-5 at the i-th sample pumped. */
    void pump (int n)
    {
        juce::AudioBuffer<float> in (2, n), out (2, n);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 2; ++c)
                in.setSample (c, i, (float) ((c + 1) * 0.1 + (double) (pumped + i) * 1.0e-5));
        pumped += n;
        if (callback != nullptr)
            callback->audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 2, out.getArrayOfWritePointers(), 2, n, {});
    }

    juce::int64 pumped = 0;

private:
    bool& dead;
    bool opened = false;
    juce::BigInteger activeIns, activeOuts;
    juce::AudioIODeviceCallback* callback = nullptr;
};

/** A device type listing named fake devices; a device can be made to die. */
class FakeAudioDeviceType : public juce::AudioIODeviceType
{
public:
    explicit FakeAudioDeviceType (juce::StringArray outputNames) : AudioIODeviceType ("Fake"), names (outputNames) {}

    void scanForDevices() override { ++scans; }
    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        juce::StringArray r;
        for (auto& n : names)
            if (! wantInputNames || dead.count (n) == 0)
                r.add (n);
        return wantInputNames ? juce::StringArray ("Fake In") : r;
    }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* d, bool asInput) const override
    {
        return d == nullptr ? -1 : getDeviceNames (asInput).indexOf (asInput ? "Fake In" : d->getName());
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String&) override
    {
        auto name = outputName.isEmpty() ? names[0] : outputName;
        if (! names.contains (name))
            return nullptr;
        auto* d = new FakeAudioDevice (name, deadFlags[name]);
        deadFlags[name] = dead.count (name) > 0;
        last = d;
        return d;
    }

    /** The named device fails to open from now on. */
    void kill (const juce::String& name) { dead.insert (name); deadFlags[name] = true; }

    juce::StringArray names;
    std::set<juce::String> dead;
    std::map<juce::String, bool> deadFlags;
    FakeAudioDevice* last = nullptr;
    int scans = 0;
};

/** Opens a fake duplex device ("Fake Out" with two inputs on "Fake In") on the
    engine's device manager and makes it the engine's device, as the program
    does after opening one, so that a later attach keeps it instead of
    closing it for the null device. Returns the device, or null when it did
    not open. */
inline FakeAudioDevice* openFakeRecordingDevice (engine::DeviceManager& devices)
{
    auto& adm = devices.deviceManager;
    auto type = std::make_unique<FakeAudioDeviceType> (juce::StringArray { "Fake Out" });
    auto* fake = type.get();
    adm.addAudioDeviceType (std::move (type));
    adm.setCurrentAudioDeviceType ("Fake", true);
    auto setup = adm.getAudioDeviceSetup();
    setup.outputDeviceName = "Fake Out";
    setup.inputDeviceName = "Fake In";
    setup.useDefaultInputChannels = false;
    setup.inputChannels.clear();
    setup.inputChannels.setRange (0, 2, true);
    if (adm.setAudioDeviceSetup (setup, true).isNotEmpty() || fake->last == nullptr)
        return nullptr;
    devices.useOpenedDevice();
    return fake->last;
}
} // namespace engine::livetest
