/*
 * Opens the audio device asked for, heals a dead output, applies a requested buffer size, and
 * reports the result. The order matters: the Result is filled last, from the device as it then
 * stands, since healing and the buffer change can both alter it.
 */
#include "AudioStart.h"
#include "RigAudioDevice.h"

#include <engine/bridge/TransportBridges.h>

namespace veskdaw
{

AudioStart::Result AudioStart::open (engine::DeviceManager& devices, const Options& o)
{
    Result r;
    devices.initialise (! o.nullDevice);
    auto& dm = devices.deviceManager;
    if (o.nullDevice && o.rigDevice)
    {
        r.rigError = openRigAudioDevice (dm);
        if (r.rigError.isEmpty())
            devices.useOpenedDevice();
    }
    if (! devices.isUsingNullDevice())
        r.healedTo = healAudioOutputIfDead (dm, o.lastGoodOut);

    // Sizes under 64, the default 0 included, leave the device's own setting alone: 32 is ignored,
    // 256 is applied.
    if (o.bufferSize >= 64 && dm.getCurrentAudioDevice() != nullptr)
    {
        auto setup = dm.getAudioDeviceSetup();
        setup.bufferSize = o.bufferSize;
        dm.setAudioDeviceSetup (setup, true);
    }

    auto* device = dm.getCurrentAudioDevice();
    r.open = device != nullptr;
    r.outputName = dm.getAudioDeviceSetup().outputDeviceName;
    r.rate = device != nullptr ? device->getCurrentSampleRate() : devices.getSampleRate();
    r.block = device != nullptr ? device->getCurrentBufferSizeSamples() : devices.getBlockSize();
    return r;
}

juce::String AudioStart::Result::probeLine() const
{
    return juce::String ("[audioprobe] {\"open\":") + (open ? "true" : "false") + ",\"output\":"
           + juce::JSON::toString (outputName) + "}";
}

} // namespace veskdaw
