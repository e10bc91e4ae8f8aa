#pragma once
// The audio output watchdog: notices that the output device has died (no
// current device, or a device set-up naming no output) and opens a working
// one. Message thread.

#include "engine/model/AudioDevices.h"

namespace engine
{
class DeviceManager;

struct OutputWatchdog
{
    /** Alive: the manager has a current device and its set-up names an output device. */
    static bool isOutputAlive (juce::AudioDeviceManager&);

    /** The names to try, without repeats, in this order: `lastGood` when not
        empty; every available name containing "pipewire" (ignoring case); every
        one containing "default"; then every available name. */
    static juce::StringArray candidates (const juce::StringArray& available, const juce::String& lastGood);

    /** When the output is dead: rescans the current device type and opens the
        first candidate that is available and opens (default output channels).
        Returns the name opened, or empty when the output was alive or nothing
        could be opened (a later call tries again). Never touches a live output. */
    static juce::String healIfDead (juce::AudioDeviceManager&, const juce::String& lastGood);

    /** The same for the engine's device manager; an engine running on its null
        device moves its rendering onto the device that was opened. */
    static juce::String healIfDead (DeviceManager&, const juce::String& lastGood);
};

} // namespace engine
