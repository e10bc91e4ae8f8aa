/*
 * Replaces a dead audio output: a liveness test gates the work, a ranked name list feeds a loop
 * that stops at the first device to open, and the engine overload then switches the engine over.
 */
#include "OutputWatchdog.h"
#include "engine/model/Engine.h"

namespace engine
{
bool OutputWatchdog::isOutputAlive (juce::AudioDeviceManager& dm)
{
    return dm.getCurrentAudioDevice() != nullptr && dm.getAudioDeviceSetup().outputDeviceName.isNotEmpty();
}

juce::StringArray OutputWatchdog::candidates (const juce::StringArray& available, const juce::String& lastGood)
{
    juce::StringArray r;
    auto add = [&r] (const juce::String& s)
    {
        // A repeated name keeps its earliest rank: HDMI, default, pipewire with HDMI last good
        // gives HDMI, pipewire, default.
        if (! r.contains (s))
            r.add (s);
    };
    if (lastGood.isNotEmpty())
        add (lastGood);
    for (auto& n : available)
        if (n.containsIgnoreCase ("pipewire"))
            add (n);
    for (auto& n : available)
        if (n.containsIgnoreCase ("default"))
            add (n);
    for (auto& n : available)
        add (n);
    return r;
}

juce::String OutputWatchdog::healIfDead (juce::AudioDeviceManager& dm, const juce::String& lastGood)
{
    if (isOutputAlive (dm))
        return {};
    auto* type = dm.getCurrentDeviceTypeObject();
    if (type == nullptr)
        return {};
    // Device names come from the latest scan, so scanning must precede the query.
    type->scanForDevices();
    const auto available = type->getDeviceNames (false);
    for (auto& name : candidates (available, lastGood))
    {
        // The last good name is listed without a check that it is still present, so an unplugged
        // one is skipped here.
        if (! available.contains (name))
            continue;
        auto setup = dm.getAudioDeviceSetup();
        setup.outputDeviceName = name;
        setup.useDefaultOutputChannels = true;
        const auto err = dm.setAudioDeviceSetup (setup, true);
        if (err.isEmpty() && dm.getCurrentAudioDevice() != nullptr)
            return name;
    }
    return {};
}

juce::String OutputWatchdog::healIfDead (DeviceManager& engineDevices, const juce::String& lastGood)
{
    const auto name = healIfDead (engineDevices.deviceManager, lastGood);
    // An empty name means nothing was opened, so the engine is left as it was.
    if (name.isNotEmpty())
        engineDevices.useOpenedDevice();
    return name;
}

} // namespace engine
