/*
 * Imitates a two-in, two-out sound card in software and installs it on a device manager.
 * openRigAudioDevice registers the device type if needed, selects it and applies a fixed setup;
 * the manager then gets its device from createDevice and drives it through open, start, stop and
 * close. Between start and stop a thread synthesises the input tone and hands the callback one
 * block at a time, paced by the millisecond clock. The callback pointer and the overrun count
 * cross threads, so both are atomic.
 */
#include "RigAudioDevice.h"

#include <cmath>

namespace veskdaw
{
namespace
{
class RigDevice final : public juce::AudioIODevice, private juce::Thread
{
public:
    RigDevice() : juce::AudioIODevice (RigAudioDeviceType::deviceName, RigAudioDeviceType::typeName), juce::Thread ("rig device") {}
    // The thread uses members of this object, so it has to be ended through close() and stop()
    // before they are destroyed.
    ~RigDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return { "Out 1", "Out 2" }; }
    juce::StringArray getInputChannelNames() override { return { "In 1", "In 2" }; }
    juce::Array<double> getAvailableSampleRates() override { return { RigAudioDeviceType::rate }; }
    juce::Array<int> getAvailableBufferSizes() override { return { RigAudioDeviceType::block }; }
    int getDefaultBufferSize() override { return RigAudioDeviceType::block; }
    // The requested rate and block size are ignored: the getters report the fixed ones. An empty
    // string means success.
    juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double, int) override
    {
        activeIns = ins;
        activeOuts = outs;
        opened = true;
        return {};
    }
    void close() override
    {
        stop();
        opened = false;
    }
    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback* cb) override
    {
        // A second start is ignored while a callback is set; the first one stays until stop().
        if (cb == nullptr || callback.load() != nullptr)
            return;
        // The callback is prepared before the thread exists, so no block can reach it earlier.
        cb->audioDeviceAboutToStart (this);
        callback.store (cb);
        startThread (juce::Thread::Priority::high);
    }
    void stop() override
    {
        // The thread ends first, so audioDeviceStopped() follows the last block. The exchange
        // makes a repeated stop, such as close() after stop(), notify nobody twice.
        stopThread (2000);
        if (auto* cb = callback.exchange (nullptr))
            cb->audioDeviceStopped();
    }
    bool isPlaying() override { return callback.load() != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return RigAudioDeviceType::block; }
    double getCurrentSampleRate() override { return RigAudioDeviceType::rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOuts; }
    juce::BigInteger getActiveInputChannels() const override { return activeIns; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }
    int getXRunCount() const noexcept override { return xruns.load(); }

private:
    void run() override
    {
        constexpr int n = RigAudioDeviceType::block;
        juce::AudioBuffer<float> in (2, n), out (2, n);
        const double blockMs = 1000.0 * n / RigAudioDeviceType::rate;
        const double step = juce::MathConstants<double>::twoPi * RigAudioDeviceType::toneHz / RigAudioDeviceType::rate;
        // `next` is the ideal time of each block and advances by the exact length (512 / 44100 s,
        // about 11.61 ms), so rounding in the sleep does not add up.
        double phase = 0.0, next = juce::Time::getMillisecondCounterHiRes();
        while (! threadShouldExit())
        {
            for (int i = 0; i < n; ++i)
            {
                const float v = RigAudioDeviceType::toneLevel * (float) std::sin (phase);
                in.setSample (0, i, v);
                in.setSample (1, i, v);
                phase = std::fmod (phase + step, juce::MathConstants<double>::twoPi);
            }
            out.clear();
            if (auto* cb = callback.load())
                cb->audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 2, out.getArrayOfWritePointers(), 2, n, {});
            next += blockMs;
            const double now = juce::Time::getMillisecondCounterHiRes();
            // More than one block late counts as one overrun, and the schedule restarts from now
            // instead of rushing out the missed blocks.
            if (now > next + blockMs)
            {
                xruns.fetch_add (1);
                next = now;
            }
            if (next - now > 0.5)
                juce::Thread::sleep ((int) (next - now));
        }
    }

    bool opened = false;
    juce::BigInteger activeIns, activeOuts;
    std::atomic<juce::AudioIODeviceCallback*> callback { nullptr };
    std::atomic<int> xruns { 0 };
};
} // namespace

juce::AudioIODevice* RigAudioDeviceType::createDevice (const juce::String&, const juce::String&)
{
    return new RigDevice();
}

juce::String openRigAudioDevice (juce::AudioDeviceManager& dm)
{
    // Looked up by name so that repeated calls do not register the type again.
    bool known = false;
    for (auto* t : dm.getAvailableDeviceTypes())
        known = known || t->getTypeName() == RigAudioDeviceType::typeName;
    if (! known)
        dm.addAudioDeviceType (std::make_unique<RigAudioDeviceType>());
    dm.setCurrentAudioDeviceType (RigAudioDeviceType::typeName, true);
    auto setup = dm.getAudioDeviceSetup();
    setup.outputDeviceName = setup.inputDeviceName = RigAudioDeviceType::deviceName;
    setup.sampleRate = RigAudioDeviceType::rate;
    setup.bufferSize = RigAudioDeviceType::block;
    // With the default flags off, the channel masks set below are the ones that apply.
    setup.useDefaultInputChannels = setup.useDefaultOutputChannels = false;
    setup.inputChannels.clear();
    setup.inputChannels.setRange (0, 2, true);
    setup.outputChannels.clear();
    setup.outputChannels.setRange (0, 2, true);
    auto err = dm.setAudioDeviceSetup (setup, true);
    // No error text but no device either is still reported as a failure.
    if (err.isEmpty() && dm.getCurrentAudioDevice() == nullptr)
        err = "the rig device did not open";
    return err;
}

} // namespace veskdaw
