#pragma once
// The audio device's commands of the Settings menu: the "Audio & MIDI
// Settings" dialog and the buffer size, on the engine's device manager.

#include "CommandTable.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>

namespace veskdaw
{

// devices: the engine's device manager, null without an engine; activity: a
// narration line.
void bindDeviceCommands (CommandTable&, std::function<juce::AudioDeviceManager*()> devices,
                         std::function<void (const juce::String&)> activity);

void showAudioSettingsDialog (juce::AudioDeviceManager&);

} // namespace veskdaw
